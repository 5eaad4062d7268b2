// What the user dictates never reaches a log. A known sentence spoken by flite goes through
// every real recognizer (random-weight Whisper, Parakeet and Nemotron models, pocketsphinx for
// real words) and through command mode; then neither the Debug Console ring nor what the
// process wrote to standard output and standard error holds any word of the sentence or of
// what the recognizers heard.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "Base/DebugConsole.h"
#include "Dictation/NemotronSTTEngine.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "Dictation/WhisperSTTEngine.h"
#include "SpeechTestModels.h"
#include "StdoutCapture.h"
#include "System/CommandModeHandler.h"
#include "TestSupport.h"

using namespace std::chrono_literals;
using SpeechTestModels::await;

namespace {

// The words of a text that could only come from it: short words ("the", "is", "of") and plain
// numbers are part of ordinary log lines, so words of four characters or more with a letter in
// them are looked for (the random models hear words like "the26330").
QStringList tellingWords(const QString& text)
{
    QStringList out;
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}']{4,}"));
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured().toLower();
        if (w.contains(letter))
            out << w;
    }
    return out;
}

template <class T>
QString textOf(const std::optional<T>& r)
{
    if (!r) {
        ADD_FAILURE() << "no answer";
        return {};
    }
    if (!r->has_value()) {
        ADD_FAILURE() << "recognition failed";
        return {};
    }
    return **r;
}

} // namespace

TEST(TranscriptPrivacy, NoWordOfADictationReachesTheLogsOrTheOutput)
{
    const QString sentence = QStringLiteral("the weather is nice today");
    const QString wav = SpeechTestModels::speak(sentence);
    SpeechTestModels::installParakeet(QStringLiteral("parakeet-tdt-0.6b-v3"));
    SpeechTestModels::installNemotron(QStringLiteral("nemotron-streaming/560ms"));
    DebugConsole::shared().clear();
    QStringList heard; // what each recognizer returned

    StdoutCapture capture(StdoutCapture::Streams::standardOutputAndError);
    {
        SystemSpeechRecognizer system;
        std::optional<std::expected<QString, SystemSpeechRecognizer::Error>> out;
        system.transcribe(wav, [&](auto r) { out = r; });
        TestSupport::waitFor([&] { return out.has_value(); }, 120s);
        heard << textOf(out);
    }
    {
        WhisperSTTEngine whisper;
        SpeechTestModels::useWhisperTestModel(whisper);
        auto loaded = await<WhisperSTTEngine::Result<void>>([&](auto done) { whisper.loadModel("whisper-small-mlx", done); });
        EXPECT_TRUE(loaded && loaded->has_value());
        heard << textOf(await<WhisperSTTEngine::Result<QString>>([&](auto done) { whisper.transcribe(wav, done); }));
        auto segments = await<std::expected<QList<TimedSegment>, WhisperSTTEngine::WhisperError>>(
            [&](auto done) { whisper.transcribeWithSegments(wav, done); });
        if (segments && segments->has_value())
            for (const TimedSegment& s : **segments)
                heard << s.text;
    }
    {
        ParakeetSTTEngine parakeet;
        parakeet.setThreads(1);
        auto loaded = await<ParakeetSTTEngine::Result<void>>(
            [&](auto done) { parakeet.loadModel(ParakeetSTTEngine::ParakeetModelVersion::v3, {}, done); });
        EXPECT_TRUE(loaded && loaded->has_value());
        heard << textOf(await<ParakeetSTTEngine::Result<QString>>([&](auto done) { parakeet.transcribe(wav, done); }));
    }
    {
        NemotronSTTEngine nemotron;
        nemotron.setOtherEnginesUnloader([] {});
        auto loaded = await<NemotronSTTEngine::Result<void>>(
            [&](auto done) { nemotron.loadModel(NemotronSTTEngine::ChunkSize::ms560, false, {}, done); });
        EXPECT_TRUE(loaded && loaded->has_value());
        heard << textOf(await<NemotronSTTEngine::Result<QString>>([&](auto done) { nemotron.transcribe(wav, done); }));
        // Streaming logs its partials and its final text.
        QStringList partials;
        auto started = await<NemotronSTTEngine::Result<void>>(
            [&](auto done) { nemotron.startStreaming([&](const QString& t) { partials << t; }, 16000, done); });
        EXPECT_TRUE(started && started->has_value());
        nemotron.appendStreamingSamples(SpeechTestModels::signal(3.0));
        auto streamed = await<QString>([&](auto done) { nemotron.finishStreaming(done); });
        TestSupport::pump(50ms);
        heard << partials << streamed.value_or(QString());
    }
    {
        // Command mode hears the whole dictation; the app-name forms carry it as a name.
        CommandModeHandler handler;
        for (const QString& prefix : {QString(), QStringLiteral("open "), QStringLiteral("switch to "), QStringLiteral("close ")})
            await<bool>([&](auto done) { handler.processCommand(prefix + sentence, done); }, 30s);
    }
    TestSupport::waitFor([] { return !DebugConsole::shared().hasPendingPublication(); }, 2s);
    const QString output = capture.text();

    // The recognizers heard something, so the search below can find it.
    EXPECT_EQ(heard.first(), sentence);
    QStringList words = tellingWords(sentence);
    for (const QString& h : heard)
        words << tellingWords(h);
    words.removeDuplicates();
    ASSERT_GE(words.size(), 4) << heard.join(" | ").toStdString();

    const auto& ring = DebugConsole::shared().logs();
    ASSERT_FALSE(ring.isEmpty());
    for (const QString& w : words) {
        for (const auto& e : ring)
            EXPECT_FALSE(e.message.contains(w, Qt::CaseInsensitive)) << "[" << e.category.toStdString() << "] " << e.message.toStdString();
        EXPECT_FALSE(output.contains(w, Qt::CaseInsensitive)) << "\"" << w.toStdString() << "\" in the output:\n" << output.toStdString();
    }
}
