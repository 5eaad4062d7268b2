// A long recording heard by Parakeet window by window: where the windows are cut, what the
// runtime makes of them, and the memory a recognition holds as the recording grows.

#include <QDir>
#include <gtest/gtest.h>

#include "Dictation/ParakeetRuntime.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechAudio.h"
#include "Dictation/SpeechToolkitModels.h"
#include "Dictation/SpeechWindows.h"
#include "PeakMemory.h"
#include "SpeechTestModels.h"
#include "TestSupport.h"

using Window = SpeechWindows::Window;

namespace {
constexpr size_t rate = SpeechAudio::sampleRate;

/// flite sentences one after the other, each followed by a pause of `pause` seconds, until
/// `seconds` are filled; with `floor` > 0 a room's noise of that amplitude lies under it all.
std::vector<float> meeting(double seconds, double pause, float floor)
{
    static const char* sentences[] = {
        "Good morning everyone, shall we start with the budget.",
        "The numbers came in last night and they look better than we feared.",
        "Who is talking to the supplier about the delivery date?",
        "I called them on Monday and they promised an answer by Friday.",
        "We have three open positions and two candidates in the last round.",
    };
    std::vector<std::vector<float>> spoken;
    for (const char* s : sentences) {
        auto decoded = SpeechAudio::readFile(SpeechTestModels::speak(QString::fromUtf8(s)));
        EXPECT_TRUE(decoded.has_value());
        spoken.push_back(decoded ? decoded->samples : std::vector<float>{});
    }
    std::vector<float> out;
    const size_t target = size_t(seconds * rate);
    for (size_t i = 0; out.size() < target; ++i) {
        out.insert(out.end(), spoken[i % spoken.size()].begin(), spoken[i % spoken.size()].end());
        out.insert(out.end(), size_t(pause * rate), 0.0f);
    }
    out.resize(target);
    uint32_t seed = 7;
    for (float& s : out) {
        seed = seed * 1664525u + 1013904223u;
        s += floor * (float(seed >> 8) / float(1u << 24) - 0.5f);
    }
    return out;
}

/// The windows follow each other from the first sample to the last, each at most `max` long.
void expectExactCover(const std::vector<Window>& windows, size_t n, size_t max)
{
    ASSERT_FALSE(windows.empty());
    EXPECT_EQ(windows.front().begin, 0u);
    EXPECT_EQ(windows.back().end, n);
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_LT(windows[i].begin, windows[i].end) << i;
        EXPECT_LE(windows[i].end - windows[i].begin, max) << i;
        if (i > 0)
            EXPECT_EQ(windows[i].begin, windows[i - 1].end) << i;
    }
}

std::shared_ptr<ParakeetRuntime> testRuntime()
{
    SpeechTestModels::installParakeet("parakeet-tdt-0.6b-v3");
    auto runtime = ParakeetRuntime::load(
        QDir(SpeechToolkitModels::root()).filePath("parakeet-tdt-0.6b-v3/ggml-parakeet-tdt-0.6b-v3-q8_0.bin"));
    EXPECT_TRUE(runtime.has_value()) << (runtime ? "" : runtime.error().toStdString());
    return runtime ? *runtime : nullptr;
}

QString withoutSpaces(QString s)
{
    return s.remove(QLatin1Char(' '));
}

}

// Speech with pauses is cut in the pauses: the 100 ms either side of every cut are as quiet as
// the room, whatever the longest window, with or without a noise floor; the windows cover the
// recording exactly. Audio without any pause is still cut within the bound.
TEST(ParakeetWindows, CutsLieInPausesAndTheWindowsCoverTheRecordingExactly)
{
    struct Case {
        double maxSeconds;
        float floor;
    };
    const Case cases[] = {{10, 0}, {30, 0}, {ParakeetRuntime::maxWindowSeconds, 0}, {10, 0.004f}, {ParakeetRuntime::maxWindowSeconds, 0.004f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at most " << c.maxSeconds << " s, noise " << c.floor);
        const std::vector<float> audio = meeting(180, 0.6, c.floor);
        const size_t max = size_t(c.maxSeconds * rate);
        const std::vector<Window> windows = SpeechWindows::cut(audio, max);
        expectExactCover(windows, audio.size(), max);
        EXPECT_GE(windows.size(), size_t(180 / c.maxSeconds));
        for (size_t i = 1; i < windows.size(); ++i) {
            const size_t at = windows[i].begin;
            float loudest = 0;
            for (size_t k = at - rate / 10; k < at + rate / 10; ++k)
                loudest = std::max(loudest, std::abs(audio[k]));
            EXPECT_LE(loudest, c.floor / 2 + 1e-6f) << "the cut at " << double(at) / rate << " s is not in a pause";
        }
    }

    const std::vector<float> tone = SpeechTestModels::signal(100);
    expectExactCover(SpeechWindows::cut(tone, 30 * rate), tone.size(), 30 * rate);

    EXPECT_TRUE(SpeechWindows::cut({}, 30 * rate).empty());
    const std::vector<float> short_(30 * rate, 0.1f);
    EXPECT_EQ(SpeechWindows::cut(short_, 30 * rate), (std::vector<Window>{{0, 30 * rate}}));
    const std::vector<float> longer(30 * rate + 1, 0.1f);
    expectExactCover(SpeechWindows::cut(longer, 30 * rate), longer.size(), 30 * rate);
    EXPECT_EQ(SpeechWindows::cut(longer, 30 * rate).size(), 2u);
}

// The runtime hears a long recording as it hears each of its windows alone: the same tokens in
// the same order, their times moved by the window's start, the texts joined; every window's
// first piece begins a word, so no word runs across a cut.
TEST(ParakeetWindows, TheRuntimeHearsEachWindowAndPlacesItsTokensInTheRecording)
{
    const std::shared_ptr<ParakeetRuntime> runtime = testRuntime();
    ASSERT_TRUE(runtime);
    const std::vector<float> audio = meeting(130, 0.6, 0.004f);
    const std::vector<Window> windows = ParakeetRuntime::windows(audio);
    ASSERT_GE(windows.size(), 3u);
    auto whole = runtime->transcribe(audio, 1);
    ASSERT_TRUE(whole.has_value()) << whole.error().toStdString();
    EXPECT_DOUBLE_EQ(whole->duration, double(audio.size()) / rate);

    QList<ParakeetRuntime::TokenTiming> expected;
    QString texts;
    for (const Window& w : windows) {
        auto alone = runtime->transcribe(std::vector<float>(audio.begin() + qsizetype(w.begin), audio.begin() + qsizetype(w.end)), 1);
        ASSERT_TRUE(alone.has_value()) << alone.error().toStdString();
        ASSERT_FALSE(alone->tokenTimings.isEmpty());
        for (ParakeetRuntime::TokenTiming t : alone->tokenTimings) {
            t.start += double(w.begin) / rate;
            t.end += double(w.begin) / rate;
            expected.append(t);
        }
        texts += alone->text;
    }
    ASSERT_EQ(whole->tokenTimings.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const auto& got = whole->tokenTimings[i];
        EXPECT_EQ(got.tokenId, expected[i].tokenId) << i;
        EXPECT_EQ(got.token.trimmed(), expected[i].token.trimmed()) << i;
        EXPECT_NEAR(got.start, expected[i].start, 1e-9) << i;
        EXPECT_NEAR(got.end, expected[i].end, 1e-9) << i;
    }
    EXPECT_EQ(withoutSpaces(whole->text), withoutSpaces(texts));
    EXPECT_EQ(whole->text, whole->text.trimmed());
    EXPECT_GT(whole->tokenTimings.last().start, ParakeetRuntime::maxWindowSeconds * 2);
    EXPECT_LE(whole->tokenTimings.last().end, whole->duration);

    // Each window's words stay its own: the whole recording's words are the windows' words.
    qsizetype windowWords = 0;
    for (const Window& w : windows) {
        QList<ParakeetRuntime::TokenTiming> inside;
        for (const auto& t : whole->tokenTimings)
            if (t.start >= double(w.begin) / rate && t.start < double(w.end) / rate)
                inside.append(t);
        ASSERT_FALSE(inside.isEmpty());
        EXPECT_TRUE(inside.front().token.startsWith(QLatin1Char(' ')) || w.begin == 0);
        for (const auto& s : ParakeetSTTEngine::segmentsFromTokens(inside))
            windowWords += s.words.size();
    }
    qsizetype wholeWords = 0;
    for (const auto& s : ParakeetSTTEngine::segmentsFromTokens(whole->tokenTimings))
        wholeWords += s.words.size();
    EXPECT_EQ(wholeWords, windowWords);

    // A 16 kHz mono file read as it is heard gives the same; a file at another rate is not read
    // that way (it is converted whole).
    const QString wav = QDir(TestSupport::homeFolder()).filePath("long.wav");
    ASSERT_TRUE(SpeechAudio::writeWav(wav, audio));
    const auto decoded = SpeechAudio::readFile(wav);
    ASSERT_TRUE(decoded.has_value());
    auto stream = SpeechAudio::openMono(wav);
    ASSERT_TRUE(stream.has_value());
    auto streamed = runtime->transcribe(*stream, 1);
    auto read = runtime->transcribe(decoded->samples, 1);
    ASSERT_TRUE(streamed && read);
    EXPECT_EQ(streamed->text, read->text);
    EXPECT_DOUBLE_EQ(streamed->duration, read->duration);
    ASSERT_EQ(streamed->tokenTimings.size(), read->tokenTimings.size());
    for (qsizetype i = 0; i < read->tokenTimings.size(); ++i) {
        EXPECT_EQ(streamed->tokenTimings[i].tokenId, read->tokenTimings[i].tokenId) << i;
        EXPECT_EQ(streamed->tokenTimings[i].start, read->tokenTimings[i].start) << i;
    }
    const QString other = QDir(TestSupport::homeFolder()).filePath("22k.wav");
    ASSERT_TRUE(SpeechAudio::writeWav(other, std::vector<float>(22050, 0.1f), 22050));
    EXPECT_FALSE(SpeechAudio::openMono(other).has_value());
}

// The memory a recognition takes on top of the recording it hears is that of a window: a
// recording several times as long takes no more (where one graph over the whole recording grew
// with the square of its length). A file the engine hears (a meeting, a file transcription,
// subtitles) is read as it is heard, so not even the recording is held whole.
TEST(ParakeetWindows, TheMemoryOfARecognitionDoesNotGrowWithTheRecording)
{
    // One thread: the runtime's threads wait for each other by spinning, and beside another busy
    // process on a two-core machine half an hour of audio took minutes rather than seconds.
    const std::shared_ptr<ParakeetRuntime> runtime = testRuntime();
    ASSERT_TRUE(runtime);
    auto peakOf = [&](double seconds) {
        const std::vector<float> audio = SpeechTestModels::signal(seconds);
        const qint64 before = PeakMemory::restart();
        auto heard = runtime->transcribe(audio, 1);
        EXPECT_TRUE(heard.has_value());
        EXPECT_FALSE(heard && heard->tokenTimings.isEmpty());
        return PeakMemory::statusBytes("VmHWM:") - before;
    };
    peakOf(60); // the first recognition of a window's length sets up what every later one reuses
    const qint64 two = peakOf(120), eight = peakOf(480);
    std::printf("peak above the recording: %.1f MB at 2 minutes, %.1f MB at 8 minutes\n", double(two) / 1e6, double(eight) / 1e6);
    EXPECT_LE(double(eight), 1.2 * double(two) + 16e6) << "peak MB " << two / 1e6 << " at 2 minutes, " << eight / 1e6 << " at 8";

    ParakeetSTTEngine engine;
    engine.setThreads(1);
    auto filePeak = [&](double seconds) {
        const QString wav = QDir(TestSupport::homeFolder()).filePath(QStringLiteral("tone-%1.wav").arg(seconds));
        EXPECT_TRUE(SpeechAudio::writeWav(wav, SpeechTestModels::signal(seconds)));
        const qint64 before = PeakMemory::restart();
        auto segments = SpeechTestModels::await<ParakeetSTTEngine::Result<QList<TimedSegment>>>(
            [&](auto done) { engine.transcribeWithSegments(wav, done); }, std::chrono::minutes(5));
        EXPECT_TRUE(segments && segments->has_value());
        EXPECT_TRUE(segments && *segments && (*segments)->last().end > seconds - ParakeetRuntime::maxWindowSeconds);
        return PeakMemory::statusBytes("VmHWM:") - before;
    };
    filePeak(60);
    const qint64 fileTwo = filePeak(120), fileSixteen = filePeak(960);
    std::printf("peak of a file's recognition: %.1f MB at 2 minutes, %.1f MB at 16 minutes\n", double(fileTwo) / 1e6, double(fileSixteen) / 1e6);
    EXPECT_LE(double(fileSixteen), 1.2 * double(fileTwo) + 16e6)
        << "peak MB " << fileTwo / 1e6 << " at 2 minutes, " << fileSixteen / 1e6 << " at 16";
}
