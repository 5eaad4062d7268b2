// A long text read aloud with the system voice through the read-aloud engine into the test
// services' null sink: the speech is made only a few seconds ahead of what is heard, a pause
// holds the making too, and the words reported across the whole text are the text's own.

#include "Platform/AudioOutput.h"
#include "Speech/ReadAloudEngine.h"
#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

constexpr qint64 kVoiceRate = 22050; // espeak-ng's output rate

TEST(LongReading, SpeechStaysAFewSecondsAheadOfPlaybackThroughAPause)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    // Sentences, then a run of words with no sentence end at all, over 200,000 characters.
    QString text;
    while (text.size() < 100000)
        text += QStringLiteral("Reading goes on at its own pace, one sentence after the other. ");
    while (text.size() < 210000)
        text += QStringLiteral("and on ");
    ReadAloudEngine engine;
    ASSERT_TRUE(engine.unavailableReason().isEmpty()) << engine.unavailableReason().toStdString();
    engine.setSpeechRate(2.5f);
    QStringList words;
    QObject::connect(&engine, &ReadAloudEngine::currentWordChanged, [&] {
        if (!engine.currentWord().isEmpty())
            words << engine.currentWord();
    });
    AudioOutput& output = AudioOutput::shared();
    const qint64 residentBefore = residentBytes();
    qint64 mostAhead = 0;
    auto watch = [&] {
        mostAhead = std::max(mostAhead, output.queuedFrames() - output.playedFrames());
        return false;
    };
    auto playedSeconds = [&] { return double(output.playedFrames()) / kVoiceRate; };

    engine.speak(text, std::nullopt, false);
    ASSERT_TRUE(TestSupport::waitFor([&] { watch(); return playedSeconds() > 1.0; }, 30s)) << "nothing was heard";
    // Past the first few pieces the text is made in.
    ASSERT_TRUE(TestSupport::waitFor([&] { watch(); return playedSeconds() > 8.0; }, 60s));

    engine.pause();
    ASSERT_TRUE(TestSupport::waitFor([&] { return output.isPaused(); }, 5s));
    const qint64 queuedAtPause = output.queuedFrames();
    const qint64 heardAtPause = output.playedFrames();
    // While paused, at most the piece being made when the pause came is added.
    TestSupport::waitFor(watch, 2s);
    EXPECT_LE(output.queuedFrames() - queuedAtPause, 20 * kVoiceRate);
    EXPECT_LE(output.playedFrames() - heardAtPause, kVoiceRate / 2) << "the pause did not hold playback";
    engine.resume();
    ASSERT_TRUE(TestSupport::waitFor([&] { watch(); return playedSeconds() > 12.0; }, 60s));
    const qint64 residentGrowth = residentBytes() - residentBefore;
    engine.stop();

    // A few seconds ahead and at most one piece more, never minutes of speech.
    EXPECT_LE(mostAhead, 25 * kVoiceRate) << "queued " << double(mostAhead) / kVoiceRate << " s ahead of playback";
    EXPECT_LT(residentGrowth, 60ll << 20) << "resident memory grew " << (residentGrowth >> 20) << " MB";
    // The words heard come from the text, in its order, across the pieces it is made in.
    const QStringList expected = QStringLiteral("Reading goes on at its own pace one sentence after the other").split(' ');
    ASSERT_GT(words.size(), 40) << "too few words were reported";
    for (qsizetype i = 0; i < words.size(); ++i)
        ASSERT_EQ(words[i].toStdString(), expected[i % expected.size()].toStdString()) << "word " << i;
}

}
