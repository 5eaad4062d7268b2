// A long recording heard by Whisper window by window: the windows it is cut in, and that each
// window is heard as it would be alone, its times placed in the whole recording.

#include <QDir>
#include <gtest/gtest.h>

#include "Dictation/SpeechAudio.h"
#include "Dictation/WhisperRuntime.h"
#include "PeakMemory.h"
#include "SpeechTestModels.h"

namespace {
constexpr size_t samplesPerSecond = SpeechAudio::sampleRate;

/// Bursts of 4 s of the test signal, each followed by 0.7 s of silence, for `seconds`.
std::vector<float> signalBursts(double seconds)
{
    const std::vector<float> burst = SpeechTestModels::signal(4.0);
    std::vector<float> out;
    while (out.size() < size_t(seconds * samplesPerSecond)) {
        out.insert(out.end(), burst.begin(), burst.end());
        out.insert(out.end(), size_t(0.7 * samplesPerSecond), 0.0f);
    }
    out.resize(size_t(seconds * samplesPerSecond));
    return out;
}

/// Reads `samples` as a file would be read, failing with `error` once `failAt` samples are read.
SpeechWindows::Reader readingOf(const std::vector<float>& samples, size_t failAt = SIZE_MAX, QString error = {})
{
    auto at = std::make_shared<size_t>(0);
    return [&samples, at, failAt, error](std::vector<float>& into, size_t count) -> std::expected<size_t, QString> {
        if (*at >= failAt)
            return std::unexpected(error);
        const size_t n = std::min(count, samples.size() - *at);
        into.insert(into.end(), samples.begin() + qsizetype(*at), samples.begin() + qsizetype(*at + n));
        *at += n;
        return n;
    };
}

WhisperRuntime::Options windowedOptions()
{
    WhisperRuntime::Options o;
    o.suppressEndOfText = true; // the random model: tokens in every window
    o.threads = 1;
    o.temperatureIncrement = 0; // greedy: a window's text does not depend on the state's past
    o.language = QStringLiteral("en");
    o.wordTimestamps = true;
    return o;
}
}

// A recording longer than the model's window is heard in windows of at most 30 s cut in its
// pauses, covering it exactly; each window's text is what the window alone gives, with its
// segments' and words' times moved by the window's start; progress runs to the end.
// A recording that fits in one window is heard in one call, as the samples' own recognition.
TEST(WhisperWindows, ALongRecordingIsHeardWindowByWindowAtItsOwnTimes)
{
    auto loaded = WhisperRuntime::load(SpeechTestModels::path(QStringLiteral("whisper")));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().toStdString();
    const WhisperRuntime& runtime = **loaded;
    const WhisperRuntime::Options options = windowedOptions();

    const std::vector<float> audio = signalBursts(75);
    const auto windows = WhisperRuntime::windows(audio);
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows.front().begin, 0u);
    EXPECT_EQ(windows.back().end, audio.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_LE(windows[i].end - windows[i].begin, size_t(WhisperRuntime::maxWindowSeconds * samplesPerSecond)) << i;
        if (i > 0) {
            EXPECT_EQ(windows[i].begin, windows[i - 1].end) << i;
            EXPECT_EQ(audio[windows[i].begin], 0.0f) << "the cut before window " << i << " is not in a pause";
        }
    }

    QList<double> heardTo;
    const auto whole = runtime.transcribe(readingOf(audio), options, [&](double seconds) {
        heardTo << seconds;
        return true;
    });
    ASSERT_TRUE(whole.has_value()) << whole.error().toStdString();
    QList<TimedSegment> expected;
    QString expectedText;
    for (const SpeechWindows::Window& w : windows) {
        const std::vector<float> alone(audio.begin() + qsizetype(w.begin), audio.begin() + qsizetype(w.end));
        const auto heard = runtime.transcribe(alone, options);
        ASSERT_TRUE(heard.has_value()) << heard.error().toStdString();
        ASSERT_FALSE(heard->segments.isEmpty());
        const double offset = double(w.begin) / samplesPerSecond;
        for (TimedSegment s : heard->segments) {
            s.start += offset;
            s.end += offset;
            for (TimedWord& word : s.words)
                word.startTime += offset, word.endTime += offset;
            expected << s;
        }
        expectedText += heard->text;
    }
    EXPECT_EQ(whole->text, expectedText);
    ASSERT_EQ(whole->segments.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "segment " << i);
        EXPECT_EQ(whole->segments[i].text, expected[i].text);
        EXPECT_NEAR(whole->segments[i].start, expected[i].start, 1e-9);
        EXPECT_NEAR(whole->segments[i].end, expected[i].end, 1e-9);
        ASSERT_EQ(whole->segments[i].words.size(), expected[i].words.size());
        for (qsizetype k = 0; k < expected[i].words.size(); ++k)
            EXPECT_NEAR(whole->segments[i].words[k].startTime, expected[i].words[k].startTime, 1e-9);
    }
    EXPECT_GT(whole->segments.last().start, 2 * WhisperRuntime::maxWindowSeconds);
    EXPECT_GT(whole->runtimeMs, 0.0);
    ASSERT_FALSE(heardTo.isEmpty());
    EXPECT_TRUE(std::is_sorted(heardTo.begin(), heardTo.end()));
    EXPECT_NEAR(heardTo.last(), 75.0, 1e-6);

    // One window: the same as hearing the samples in one call.
    const std::vector<float> shortOne = signalBursts(12);
    ASSERT_EQ(WhisperRuntime::windows(shortOne).size(), 1u);
    const auto streamed = runtime.transcribe(readingOf(shortOne), options);
    const auto inOneCall = runtime.transcribe(shortOne, options);
    ASSERT_TRUE(streamed && inOneCall);
    EXPECT_EQ(streamed->text, inOneCall->text);
    EXPECT_EQ(streamed->segments.size(), inOneCall->segments.size());
}

// A read that fails part way ends the recognition with the reader's error; a progress that says
// stop ends it as stopped; nothing is left held (the runtime hears the next recording).
TEST(WhisperWindows, AFailedReadOrAStopEndsTheRecognition)
{
    auto loaded = WhisperRuntime::load(SpeechTestModels::path(QStringLiteral("whisper")));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().toStdString();
    const WhisperRuntime& runtime = **loaded;
    const std::vector<float> audio = signalBursts(70);

    const auto failed = runtime.transcribe(readingOf(audio, 40 * samplesPerSecond, QStringLiteral("Cannot read audio file a.wav: truncated")), windowedOptions());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), QStringLiteral("Cannot read audio file a.wav: truncated"));

    const auto stopped = runtime.transcribe(readingOf(audio), windowedOptions(), [](double seconds) { return seconds < 35; });
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), QStringLiteral("recognition stopped"));

    const auto next = runtime.transcribe(readingOf(signalBursts(8)), windowedOptions());
    ASSERT_TRUE(next.has_value()) << next.error().toStdString();
    EXPECT_FALSE(next->text.isEmpty());
}

// A file read as it is heard takes the memory of a window whatever its length: neither its
// samples nor its whole spectrogram are held (they grew by about 6 MB a minute).
TEST(WhisperWindows, TheMemoryOfAFileRecognitionDoesNotGrowWithTheFile)
{
    auto loaded = WhisperRuntime::load(SpeechTestModels::path(QStringLiteral("whisper")));
    ASSERT_TRUE(loaded.has_value()) << loaded.error().toStdString();
    const WhisperRuntime& runtime = **loaded;
    auto peakOf = [&](double seconds) {
        const QString wav = QDir(TestSupport::homeFolder()).filePath(QStringLiteral("bursts-%1.wav").arg(seconds));
        EXPECT_TRUE(SpeechAudio::writeWav(wav, signalBursts(seconds)));
        auto stream = SpeechAudio::openMono(wav);
        EXPECT_TRUE(stream.has_value());
        const qint64 before = PeakMemory::restart();
        const auto heard = stream ? runtime.transcribe(*stream, windowedOptions()) : std::unexpected(QStringLiteral("no file"));
        EXPECT_TRUE(heard.has_value());
        EXPECT_TRUE(heard && !heard->segments.isEmpty() && heard->segments.last().start > seconds - 2 * WhisperRuntime::maxWindowSeconds);
        return PeakMemory::statusBytes("VmHWM:") - before;
    };
    peakOf(60); // the first recognition sets up what every later one reuses
    const qint64 two = peakOf(120), eight = peakOf(480);
    std::printf("peak of a file's recognition: %.1f MB at 2 minutes, %.1f MB at 8 minutes\n", double(two) / 1e6, double(eight) / 1e6);
    EXPECT_LE(double(eight), 1.2 * double(two) + 8e6) << "peak MB " << two / 1e6 << " at 2 minutes, " << eight / 1e6 << " at 8";
}
