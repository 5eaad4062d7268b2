// The capture maths without audio devices: the system-audio queue and splitter, levels, the
// mix with its clip guard, the 16 kHz ring buffer, live-diarization chunk placement and the
// meeting-app table.

#include "Meetings/LiveDiarizationFeed.h"
#include "Meetings/MeetingAppDetector.h"
#include "Meetings/MeetingAudioPath.h"
#include "Platform/AudioRingBuffer.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

TEST(SystemAudioPath, StreamOutputMetersAndSplitsBlocks)
{
    struct Case {
        const char* name;
        std::vector<float> samples;
        int channels;
        bool expectCallback;
        float level;
        std::vector<size_t> lengths; // per returned array
        int reportedChannels;
    };
    const std::vector<Case> cases = {
        {"no channels", {0.5f}, 0, false, 0, {}, 0},
        {"empty block", {}, 2, false, 0, {}, 0},
        {"one sample", {0.1f}, 1, true, 0.5f, {1}, 1},
        {"mono", {0.1f, -0.1f, 0.1f}, 1, true, 0.5f, {3}, 1},
        {"square wave at full scale", {1, -1, 1, -1}, 2, true, 1.0f, {2, 2}, 2},
        {"four channels keep the first two", std::vector<float>(16, 0.1f), 4, true, 0.5f, {4, 4, 0, 0}, 2},
        {"a partial last frame is dropped", {0.1f, 0.1f, 0.1f}, 2, true, 0.5f, {1, 1}, 2},
    };
    for (const Case& c : cases) {
        bool called = false;
        float level = -1;
        std::vector<std::vector<float>> arrays;
        int reported = -1;
        MeetingStreamOutput output([&](float l) { called = true; level = l; },
                                   [&](const std::vector<std::vector<float>>& a, int n) { arrays = a; reported = n; });
        output.handleBlock(c.samples.data(), c.samples.size(), c.channels);
        EXPECT_EQ(called, c.expectCallback) << c.name;
        if (!c.expectCallback)
            continue;
        EXPECT_NEAR(level, c.level, 1e-5) << c.name;
        ASSERT_EQ(arrays.size(), c.lengths.size()) << c.name;
        for (size_t i = 0; i < arrays.size(); ++i)
            EXPECT_EQ(arrays[i].size(), c.lengths[i]) << c.name << " array " << i;
        EXPECT_EQ(reported, c.reportedChannels) << c.name;
    }
    // Interleaving: left and right stay apart.
    std::vector<std::vector<float>> split;
    MeetingStreamOutput stereo(nullptr, [&](const auto& a, int) { split = a; });
    const std::vector<float> lr = {1, 2, 3, 4, 5, 6};
    stereo.handleBlock(lr.data(), lr.size(), 2);
    EXPECT_EQ(split[0], (std::vector<float>{1, 3, 5}));
    EXPECT_EQ(split[1], (std::vector<float>{2, 4, 6}));
}

TEST(SystemAudioPath, QueueIsBoundedPerChannelAndDequeuesWhatItHas)
{
    AudioSampleQueue queue;
    std::vector<float> many(100000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = float(i);
    queue.enqueue({many}, 1);
    ASSERT_EQ(queue.buffers()[0].size(), AudioSampleQueue::kMaxBufferSize);
    EXPECT_EQ(queue.buffers()[0].front(), 4000.0f) << "the newest 96000 remain";
    EXPECT_TRUE(queue.buffers()[1].empty()) << "mono fills the first channel only";

    AudioSampleQueue exact;
    exact.enqueue({std::vector<float>(96000, 1.0f), std::vector<float>(1000, 2.0f)}, 2);
    EXPECT_EQ(exact.buffers()[0].size(), 96000u);
    const auto out = exact.dequeue(4096, 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size(), 4096u);
    EXPECT_EQ(out[1].size(), 1000u);
    EXPECT_TRUE(exact.buffers()[1].empty());
    EXPECT_TRUE(exact.dequeue(10, 0).empty()) << "no channels asked, nothing taken";
    EXPECT_EQ(exact.buffers()[0].size(), 96000u - 4096u);

    AudioSampleQueue empty;
    const auto none = empty.dequeue(4096, 2);
    ASSERT_EQ(none.size(), 2u);
    EXPECT_TRUE(none[0].empty() && none[1].empty());
}

TEST(MeetingMixing, SystemAudioIsAddedAtSevenTenthsAndClipped)
{
    std::vector<std::vector<float>> mic = {{0.5f, 0.5f, 0.5f, -0.9f}, {0.0f, 0.0f, 0.0f, 0.0f}};
    // Fewer system samples than frames: only the first frames receive system audio.
    MeetingMix::mixInto(mic, {{1.0f, 0.0f, -0.5f}});
    EXPECT_FLOAT_EQ(mic[0][0], 1.0f) << "0.5 + 0.7 is clipped to 1";
    EXPECT_FLOAT_EQ(mic[0][1], 0.5f);
    EXPECT_FLOAT_EQ(mic[0][2], 0.15f);
    EXPECT_FLOAT_EQ(mic[0][3], -0.9f) << "untouched beyond the queued samples";
    EXPECT_EQ(mic[1], std::vector<float>(4, 0.0f)) << "mono system audio reaches the left channel only";

    std::vector<std::vector<float>> low = {{-0.8f}, {0.2f}};
    MeetingMix::mixInto(low, {{-0.8f}, {0.1f}});
    EXPECT_FLOAT_EQ(low[0][0], -1.0f);
    EXPECT_FLOAT_EQ(low[1][0], 0.27f);

    const std::vector<float> quiet(4096, 0.01f);
    EXPECT_NEAR(MeetingMix::microphoneLevel(quiet.data(), quiet.size()), 0.1f, 1e-5);
    const std::vector<float> loud(4096, 0.5f);
    EXPECT_FLOAT_EQ(MeetingMix::microphoneLevel(loud.data(), loud.size()), 1.0f);
    EXPECT_EQ(MeetingMix::monoMix({{1.0f, 0.0f}, {0.0f, -1.0f}}), (std::vector<float>{0.5f, -0.5f}));
    EXPECT_EQ(MeetingMix::monoMix({{0.25f}}), (std::vector<float>{0.25f}));
}

TEST(RingBuffer, ResamplesKeepsTheNewestAndCountsEverySample)
{
    AudioRingBuffer ring(2.0, 16000); // 32000 samples
    EXPECT_TRUE(ring.readLast(100).empty());
    // 1.5 s at 48 kHz in uneven blocks: a ramp so the resampled values can be checked.
    std::vector<float> source(72000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = float(i) / 72000.0f;
    for (size_t at = 0; at < source.size();) {
        const size_t n = std::min<size_t>(4093, source.size() - at);
        ring.write(source.data() + at, n, 48000);
        at += n;
    }
    EXPECT_NEAR(double(ring.totalWritten()), 24000.0, 1.0);
    const auto tail = ring.readLast(3);
    ASSERT_EQ(tail.size(), 3u);
    for (size_t i = 1; i < tail.size(); ++i)
        EXPECT_NEAR(tail[i] - tail[i - 1], 3.0f / 72000.0f, 1e-6) << "every third source sample, across block edges";

    std::vector<float> more(16000 * 2, 0.5f);
    ring.write(more.data(), more.size(), 16000);
    EXPECT_EQ(ring.readLast(1000000).size(), ring.capacity());
    EXPECT_EQ(ring.readLast(5), std::vector<float>(5, 0.5f));
}

TEST(RingBuffer, DownsamplingKeepsSpeechAndDropsWhatWouldFoldBack)
{
    struct Case {
        double hertz;
        double minGain;
        double maxGain;
    };
    // 12 kHz would fold back to 4 kHz at 16 kHz without the low-pass filter.
    for (const Case& c : {Case{1000, 0.95, 1.05}, Case{3000, 0.9, 1.05}, Case{12000, 0.0, 0.01}, Case{20000, 0.0, 0.01}}) {
        AudioRingBuffer ring(2.0, 16000);
        std::vector<float> tone(48000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.5f * float(std::sin(2 * M_PI * c.hertz * double(i) / 48000.0));
        for (size_t at = 0; at < tone.size(); at += 4096)
            ring.write(tone.data() + at, std::min<size_t>(4096, tone.size() - at), 48000);
        const auto out = ring.readLast(8000); // the last half second, past the filter's start
        double sum = 0;
        for (float v : out)
            sum += double(v) * v;
        const double gain = std::sqrt(sum / double(out.size())) / (0.5 / std::sqrt(2.0));
        EXPECT_GE(gain, c.minGain) << c.hertz;
        EXPECT_LE(gain, c.maxGain) << c.hertz;
    }
}

namespace {
class ScriptedDiarizer : public StreamingDiarizer {
public:
    bool isStreamingLoaded() const override { return true; }
    void loadStreamingModel(std::function<void(std::expected<void, QString>)> done) override { done({}); }
    void resetStreamingState() override {}
    std::expected<QList<SpeakerSegment>, QString> processStreamingChunk(const std::vector<float>& samples, double startTime) override
    {
        calls.push_back({samples.size(), startTime});
        if (failNext) {
            failNext = false;
            return std::unexpected(QStringLiteral("model error"));
        }
        SpeakerSegment s;
        s.speakerId = QStringLiteral("speaker_0");
        s.startTime = startTime;
        s.endTime = startTime + double(samples.size()) / 16000.0;
        return QList<SpeakerSegment>{s};
    }
    std::vector<std::pair<size_t, double>> calls;
    bool failNext = false;
};

void feedSeconds(AudioRingBuffer& ring, double seconds)
{
    const std::vector<float> block(size_t(seconds * 16000), 0.1f);
    ring.write(block.data(), block.size(), 16000);
}
}

TEST(LiveDiarization, ChunksArePlacedByTheSamplesWritten)
{
    AudioRingBuffer ring(120, 16000);
    ScriptedDiarizer diarizer;

    feedSeconds(ring, 1.0);
    EXPECT_TRUE(LiveDiarizationFeed::process(ring, diarizer)->isEmpty()) << "one second or less is not diarized";
    EXPECT_TRUE(diarizer.calls.empty());

    // The first chunk came late (a slow model load): 13 s are buffered, the newest 10 start at 3.
    feedSeconds(ring, 12.0);
    auto first = LiveDiarizationFeed::process(ring, diarizer);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(diarizer.calls.back().second, 3.0);
    EXPECT_EQ(diarizer.calls.back().first, 160000u);

    // A failed chunk does not shift the next one.
    feedSeconds(ring, 10.0);
    diarizer.failNext = true;
    EXPECT_FALSE(LiveDiarizationFeed::process(ring, diarizer));
    feedSeconds(ring, 10.0);
    ASSERT_TRUE(LiveDiarizationFeed::process(ring, diarizer));
    EXPECT_DOUBLE_EQ(diarizer.calls.back().second, 23.0);

    // Past the ring's capacity the times keep counting from the start of the recording.
    feedSeconds(ring, 115.0);
    ASSERT_TRUE(LiveDiarizationFeed::process(ring, diarizer));
    EXPECT_DOUBLE_EQ(diarizer.calls.back().second, 138.0);
}

TEST(MeetingApps, DetectionTable)
{
    using D = MeetingAppDetector;
    struct Case {
        const char* name;
        QList<D::Process> processes;
        std::optional<D::Frontmost> frontmost;
        std::optional<D::Detection> expected;
    };
    const QList<D::Process> running = {{500, {QStringLiteral("zoom"), QStringLiteral("zoom")}},
                                       {120, {QStringLiteral("bash")}},
                                       {900, {QStringLiteral("firefox-esr")}},
                                       {950, {QStringLiteral("Discord")}}};
    const std::vector<Case> cases = {
        {"zoom in the background, firefox in front", running, D::Frontmost{900, {QStringLiteral("firefox-esr")}},
         D::Detection{QStringLiteral("Firefox"), false}},
        {"the active process by its name", running, D::Frontmost{950, {}}, D::Detection{QStringLiteral("Discord"), false}},
        {"a browser known only by its window class", running, D::Frontmost{4242, {QStringLiteral("Google-chrome")}},
         D::Detection{QStringLiteral("Google Meet (Chrome)"), true}},
        {"a desktop id", {}, D::Frontmost{0, {QStringLiteral("com.slack.Slack.desktop")}}, D::Detection{QStringLiteral("Slack"), true}},
        {"teams for linux", {{7, {QStringLiteral("teams-for-linux")}}}, D::Frontmost{7, {}},
         D::Detection{QStringLiteral("Microsoft Teams"), false}},
        {"nothing known in front", running, D::Frontmost{120, {QStringLiteral("xterm")}}, std::nullopt},
        {"no window manager", running, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(D::detect(c.processes, c.frontmost), c.expected) << c.name;
}

TEST(MeetingApps, RunningProcessesAreReadFromProc)
{
    const auto processes = MeetingAppDetector::runningProcesses();
    const qint64 self = QCoreApplication::applicationPid();
    const auto it = std::find_if(processes.begin(), processes.end(), [&](const auto& p) { return p.pid == self; });
    ASSERT_NE(it, processes.end());
    EXPECT_TRUE(it->names.contains(QStringLiteral("test_meetings")));
    EXPECT_FALSE(MeetingAppDetector::detect(processes, MeetingAppDetector::Frontmost{self, {}})) << "not a meeting app";
}
