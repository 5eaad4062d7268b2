// The system speech recognizer (pocketsphinx with Debian's English model) on real speech:
// flite's kal16 voice and the jfk.wav recording.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <atomic>
#include <sched.h>
#include <iostream>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>

#include "Dictation/SpeechAudio.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "Platform/WorkPool.h"
#include "SpeechTestModels.h"
#include "SpokenPhrases.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {
/// The processor time the app's work pool threads have had so far.
std::chrono::milliseconds workPoolTime()
{
    long ticks = 0;
    for (const QFileInfo& task : QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task.filePath() + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "Quorvel work")
            continue;
        QFile stat(task.filePath() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // After the name in parentheses: state is the 3rd field, utime the 14th, stime the 15th.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            ticks += fields[11].toLong() + fields[12].toLong();
    }
    return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

/// Waits for `done` while the work pool has had less than `budget` of processor time since the
/// wait began. Recognition computes: a loaded machine stretches the wall time it takes (the
/// recording below takes 11 s of a core, and had 1/15 of one in a loaded run: over 120 s), not
/// the processor time; a wall limit stands only for work that waits on something forever.
bool waitForRecognition(const std::function<bool()>& done, std::chrono::milliseconds budget)
{
    const auto start = workPoolTime();
    return TestSupport::waitFor([&] { return done() || workPoolTime() - start > budget; }, 15min) && done();
}

std::expected<QString, SystemSpeechRecognizer::Error> recognise(SystemSpeechRecognizer& r, const QString& path)
{
    std::optional<std::expected<QString, SystemSpeechRecognizer::Error>> out;
    r.transcribe(path, [&](auto v) { out = v; });
    waitForRecognition([&] { return out.has_value(); }, 120s);
    return out.value_or(std::unexpected(SystemSpeechRecognizer::Error::recognitionFailed));
}
}

TEST(SystemSpeechRecognizer, RecognisesFliteSpeechWordForWord)
{
    SystemSpeechRecognizer recognizer;
    ASSERT_TRUE(recognizer.isAvailable()) << recognizer.modelFolder().toStdString();
    const QStringList sentences = {
        "please open the window",
        "the weather is nice today",
        "i would like a cup of coffee",
    };
    for (const QString& s : sentences) {
        const auto text = recognise(recognizer, SpeechTestModels::speak(s));
        ASSERT_TRUE(text.has_value()) << SystemSpeechRecognizer::description(text.error()).toStdString();
        EXPECT_EQ(text->toStdString(), s.toStdString());
    }
}

TEST(SystemSpeechRecognizer, RecognisesARealRecording)
{
    SystemSpeechRecognizer recognizer;
    const auto text = recognise(recognizer, QStringLiteral(QUORVEL_JFK_WAV));
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->contains("country")) << text->toStdString();
    EXPECT_TRUE(text->contains("can do for you")) << text->toStdString();
}

// The recognizer may go while a transcription runs on a worker (the app quitting mid-way): the
// work finishes on the decoder it started with, and its answer goes nowhere.
TEST(SystemSpeechRecognizer, ARecognizerDestroyedWhileItTranscribesLeavesTheWorkItsDecoder)
{
    auto recognizer = std::make_unique<SystemSpeechRecognizer>();
    ASSERT_TRUE(recognizer->isAvailable());
    const QString speech = SpeechTestModels::speak("the weather is nice today");
    // The first transcription makes the decoder; the second is under way on it when the
    // recognizer goes.
    ASSERT_TRUE(recognise(*recognizer, speech).has_value());
    bool answered = false;
    recognizer->transcribe(speech, [&](auto) { answered = true; });
    ASSERT_TRUE(TestSupport::waitFor([] { return WorkPool::instance()->activeThreadCount() > 0; }, 10s));
    recognizer.reset();
    WorkPool::instance()->waitForDone();
    TestSupport::pump(50ms);
    EXPECT_FALSE(answered);
}

// As above, let go at another point of the work in each round, from the making of its decoder
// (each round's recognizer makes its own) into the decoding: none of them reports.
TEST(SystemSpeechRecognizer, LetGoAtAnyPointOfATranscriptionTheWorkEndsAndReportsNothing)
{
    auto decoded = SpeechAudio::readFile(SpeechTestModels::speak("the weather is nice today"));
    ASSERT_TRUE(decoded.has_value());
    const std::vector<float> speech = decoded->samples;
    int beforeLetGo = 0, afterLetGo = 0;
    constexpr int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        auto recognizer = std::make_unique<SystemSpeechRecognizer>();
        auto gone = std::make_shared<bool>(false);
        bool reported = false;
        const auto start = workPoolTime();
        recognizer->transcribeSamples(speech, SpeechAudio::sampleRate, [&, gone](auto) {
            ++(*gone ? afterLetGo : beforeLetGo);
            reported = true;
        });
        const auto into = std::chrono::milliseconds(150 * round);
        ASSERT_TRUE(TestSupport::waitFor([&] { return reported || workPoolTime() - start >= into; }, 15min));
        *gone = true;
        recognizer.reset();
    }
    // Every recognition ends; none reports to its recognizer once it is gone.
    ASSERT_TRUE(TestSupport::waitFor([] { return WorkPool::instance()->activeThreadCount() == 0; }, 15min));
    QCoreApplication::processEvents();
    EXPECT_EQ(afterLetGo, 0);
    EXPECT_LT(beforeLetGo, rounds) << "every recognition ended before its recognizer went";
}

TEST(SystemSpeechRecognizer, SamplesAtAnotherRateAndErrors)
{
    SystemSpeechRecognizer recognizer;
    auto decoded = SpeechAudio::readFile(SpeechTestModels::speak("the weather is nice today"));
    ASSERT_TRUE(decoded.has_value());
    // 16 kHz -> 32 kHz by repeating samples; the recognizer converts back.
    std::vector<float> doubled;
    for (float s : decoded->samples) {
        doubled.push_back(s);
        doubled.push_back(s);
    }
    std::optional<std::expected<QString, SystemSpeechRecognizer::Error>> out;
    recognizer.transcribeSamples(doubled, 32000, [&](auto v) { out = v; });
    ASSERT_TRUE(waitForRecognition([&] { return out.has_value(); }, 120s));
    ASSERT_TRUE(out->has_value());
    EXPECT_EQ((*out)->toStdString(), "the weather is nice today");

    const auto missing = recognise(recognizer, QDir(TestSupport::homeFolder()).filePath("none.wav"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), SystemSpeechRecognizer::Error::audioLoadFailed);

    SystemSpeechRecognizer noModel(QDir(TestSupport::homeFolder()).filePath("no-model"));
    EXPECT_FALSE(noModel.isAvailable());
    const auto unavailable = noModel.recognize(std::vector<float>(16000));
    ASSERT_FALSE(unavailable.has_value());
    EXPECT_EQ(unavailable.error(), SystemSpeechRecognizer::Error::notAvailable);
}

namespace {
// How a recording holds a spoken sentence: the silence before the player started (about half a
// second, at any sample), the speech, and the silence until the recording stopped.
constexpr int kLeadIn = 7600; // QUORVEL_SPHINX_LEAD_IN may set another
constexpr int kFrame = 160; // 10 ms at 16 kHz
constexpr int kTail = 6400;

struct Readings {
    QString expected;
    std::vector<std::pair<int, QString>> misread; ///< offset into the frame, what was heard
};

/// A recognizer for each core the test may run on (each makes its decoders when first asked).
std::vector<std::unique_ptr<SystemSpeechRecognizer>> recognizersPerCore()
{
    cpu_set_t cores;
    const int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? std::clamp(CPU_COUNT(&cores), 1, 4) : 1;
    std::vector<std::unique_ptr<SystemSpeechRecognizer>> recognizers;
    for (int t = 0; t < count; ++t)
        recognizers.push_back(std::make_unique<SystemSpeechRecognizer>());
    return recognizers;
}

/// Reads `speech` (16 kHz) after kLeadIn + offset samples of silence, for `offsets` offsets
/// spread evenly over one frame, a thread on each recognizer. A reading is right when it is
/// `phrase` word for word, or holds `word` when that is given.
Readings readAtOffsets(const std::vector<std::unique_ptr<SystemSpeechRecognizer>>& recognizers, const std::vector<float>& speech,
                       const QString& phrase, const QString& word, int offsets)
{
    Readings out{word.isEmpty() ? phrase : word, {}};
    const int leadIn = qEnvironmentVariableIntValue("QUORVEL_SPHINX_LEAD_IN") > 0 ? qEnvironmentVariableIntValue("QUORVEL_SPHINX_LEAD_IN") : kLeadIn;
    std::vector<QString> heard(static_cast<size_t>(offsets));
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (size_t t = 0; t < recognizers.size(); ++t)
        workers.emplace_back([&, t] {
            SystemSpeechRecognizer& recognizer = *recognizers[t];
            for (int i = next++; i < offsets; i = next++) {
                std::vector<float> recording(size_t(leadIn + i * kFrame / offsets), 0.0f);
                recording.insert(recording.end(), speech.begin(), speech.end());
                recording.resize(recording.size() + kTail, 0.0f);
                const auto text = recognizer.recognize(recording);
                heard[size_t(i)] = text ? *text : QStringLiteral("<%1>").arg(SystemSpeechRecognizer::description(text.error()));
            }
        });
    for (std::thread& w : workers)
        w.join();
    for (int i = 0; i < offsets; ++i) {
        const bool right = word.isEmpty() ? heard[size_t(i)] == phrase : heard[size_t(i)].split(u' ').contains(word);
        if (!right)
            out.misread.emplace_back(i * kFrame / offsets, heard[size_t(i)]);
    }
    return out;
}

std::string describe(const Readings& r, int offsets)
{
    std::string text = std::to_string(r.misread.size()) + " of " + std::to_string(offsets) + " offsets misread \"" + r.expected.toStdString() + "\"";
    for (const auto& [offset, heard] : r.misread)
        text += "\n  +" + std::to_string(offset) + " samples: \"" + heard.toStdString() + "\"";
    return text;
}

int offsetsToRead()
{
    // Eight offsets 20 samples apart keep the run short (a decoding takes a good part of a
    // second); QUORVEL_SPHINX_OFFSETS=80 reads every second sample of the frame.
    const int asked = qEnvironmentVariableIntValue("QUORVEL_SPHINX_OFFSETS");
    return asked > 0 ? std::min(asked, kFrame) : 8;
}
}

// Each recognizer makes its decoders when first asked, on the asking thread: many made at once
// on as many threads must not corrupt pocketsphinx's process-wide set-up (they once did), and
// each reads silence the same.
TEST(SystemSpeechRecognizer, DecodersMadeOnManyThreadsAtOnce)
{
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<SystemSpeechRecognizer>> recognizers;
        for (int t = 0; t < 5; ++t)
            recognizers.push_back(std::make_unique<SystemSpeechRecognizer>());
        ASSERT_TRUE(recognizers.front()->isAvailable());
        std::atomic<bool> go{false};
        std::vector<QString> heard(recognizers.size() * 2);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < recognizers.size(); ++t)
            threads.emplace_back([&, t] {
                while (!go)
                    std::this_thread::yield();
                const std::vector<float> silence(16000 / 4, 0.0f);
                // The plain decoder and the timed one: two creations per recognizer.
                const auto text = recognizers[t]->recognize(silence);
                heard[2 * t] = text ? *text : QStringLiteral("<failed>");
                const auto words = recognizers[t]->recognizeWords(silence);
                heard[2 * t + 1] = words ? QString::number(words->size()) : QStringLiteral("<failed>");
            });
        go = true;
        for (std::thread& t : threads)
            t.join();
        for (size_t i = 0; i < heard.size(); ++i) // the same answers from every recognizer
            EXPECT_EQ(heard[i], heard[i % 2]) << "round " << round << ", call " << i;
        EXPECT_EQ(heard[0], QString());
    }
}

// A sentence the tests play into the microphone must read the same wherever in a 10 ms frame
// the recording happens to start (it changes from run to run): else its test fails now and
// then. QUORVEL_SPHINX_PHRASES ("first|second") reads other sentences the same way, to choose one.
TEST(SystemSpeechRecognizer, EveryPhraseTheTestsHearReadsTheSameAtEveryFrameOffset)
{
    SystemSpeechRecognizer probe;
    ASSERT_TRUE(probe.isAvailable()) << probe.modelFolder().toStdString();
    const int offsets = offsetsToRead();
    std::vector<std::pair<QString, QString>> phrases;
    for (const SpokenPhrases::Phrase& p : SpokenPhrases::all)
        phrases.emplace_back(QString::fromUtf8(p.spoken), QString::fromUtf8(p.heard));
    const QString asked = qEnvironmentVariable("QUORVEL_SPHINX_PHRASES");
    if (!asked.isEmpty()) {
        phrases.clear();
        for (const QString& p : asked.split(u'|', Qt::SkipEmptyParts))
            phrases.emplace_back(p.trimmed(), QString());
    }
    const auto recognizers = recognizersPerCore();
    for (const auto& [phrase, word] : phrases) {
        const auto speech = SpeechAudio::readFile(SpeechTestModels::speak(phrase));
        ASSERT_TRUE(speech.has_value()) << phrase.toStdString();
        const Readings r = readAtOffsets(recognizers, speech->samples, phrase, word, offsets);
        if (!asked.isEmpty())
            std::cout << describe(r, offsets) << std::endl;
        else
            EXPECT_TRUE(r.misread.empty()) << describe(r, offsets);
    }
}
