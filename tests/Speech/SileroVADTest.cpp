// The voice-activity detector: the segmenter on scripted window probabilities (whole recordings
// and the live stream), the processor's speech state and forced end with a scripted model, and
// the real Silero model telling flite speech from silence.

#include "Platform/AudioFile.h"
#include "Speech/SileroVADProcessor.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
constexpr double W = VoiceActivity::windowSeconds;

/// Window probabilities from runs of (probability, seconds).
std::vector<float> script(std::initializer_list<std::pair<float, double>> runs)
{
    std::vector<float> out;
    for (const auto& [p, seconds] : runs)
        out.insert(out.end(), size_t(std::lround(seconds / W)), p);
    return out;
}

struct Scripted : VoiceActivityModel {
    std::vector<float>* next;
    explicit Scripted(std::vector<float>* queue) : next(queue) {}
    std::expected<float, QString> window(const float*, State&) override
    {
        if (next->empty())
            return std::unexpected(QStringLiteral("script ran out"));
        const float p = next->front();
        next->erase(next->begin());
        return p;
    }
};

std::vector<float> window() { return std::vector<float>(VoiceActivity::windowSamples, 0.0f); }

std::vector<float> flite(const QString& text)
{
    const QString wav = QDir(TestSupport::homeFolder()).filePath(QStringLiteral("vad-%1.wav").arg(qHash(text)));
    if (QProcess::execute(QStringLiteral("flite"), {"-voice", "kal16", "-t", text, "-o", wav}) != 0)
        return {};
    auto decoded = AudioFile::readMono(wav);
    return decoded ? decoded->samples : std::vector<float>{};
}
}

TEST(VoiceActivitySegmenter, WholeRecordingsSplitIntoPaddedSpans)
{
    struct Case {
        const char* name;
        std::vector<float> probabilities;
        VoiceActivitySettings settings;
        std::vector<SpeechSpan> expected;
    };
    VoiceActivitySettings whole;
    whole.threshold = 0.3f; // the whole-recording split threshold; speech-off at 0.15
    VoiceActivitySettings noPadding = whole;
    noPadding.padding = 0;
    VoiceActivitySettings shortMax = noPadding;
    shortMax.maxSpeech = 2.0;
    const std::vector<Case> cases = {
        {"silence only", script({{0.05f, 3.0}}), whole, {}},
        {"one phrase, padded", script({{0.0f, 1.024}, {0.9f, 1.024}, {0.0f, 1.024}}), whole, {{0.924, 2.148}}},
        {"a short pause does not split", script({{0.0f, 0.512}, {0.9f, 0.512}, {0.1f, 0.256}, {0.9f, 0.512}, {0.0f, 1.024}}), noPadding,
         {{0.512, 1.792}}},
        {"a long pause splits", script({{0.0f, 0.512}, {0.9f, 0.512}, {0.1f, 0.768}, {0.9f, 0.512}, {0.0f, 1.024}}), noPadding,
         {{0.512, 1.024}, {1.792, 2.304}}},
        {"between the thresholds speech goes on", script({{0.9f, 0.512}, {0.2f, 1.024}, {0.0f, 1.024}}), noPadding, {{0.0, 1.536}}},
        {"a blip shorter than the least speech is dropped", script({{0.0f, 0.512}, {0.9f, 0.064}, {0.0f, 1.024}}), noPadding, {}},
        {"speech to the end closes at the end", script({{0.0f, 0.512}, {0.9f, 1.024}}), noPadding, {{0.512, 1.536}}},
        {"too long: cut at the longest pause", script({{0.9f, 0.512}, {0.1f, 0.128}, {0.9f, 0.512}, {0.1f, 0.256}, {0.9f, 1.536}, {0.0f, 1.024}}),
         shortMax, {{0.0, 1.152}, {1.408, 2.944}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double total = double(c.probabilities.size()) * W;
        const auto spans = VoiceActivity::segment(c.probabilities, c.settings, total);
        ASSERT_EQ(spans.size(), c.expected.size());
        for (size_t i = 0; i < spans.size(); ++i) {
            EXPECT_NEAR(spans[i].start, c.expected[i].start, 0.0011);
            EXPECT_NEAR(spans[i].end, c.expected[i].end, 0.0011);
        }
    }
}

TEST(VoiceActivitySegmenter, TheStreamReportsStartsAndEnds)
{
    VoiceActivitySettings live;
    live.negativeThreshold = 0.35f;
    VoiceActivityStream stream(live);
    std::vector<std::pair<VoiceActivityStream::EventKind, double>> events;
    for (float p : script({{0.1f, 0.992}, {0.8f, 1.024}, {0.4f, 0.512}, {0.2f, 0.96}, {0.5f, 0.032}}))
        if (auto e = stream.feed(p))
            events.emplace_back(e->kind, e->time);
    // Speech from 0.992 (padded back to 0.892); 0.4 sits between the thresholds and keeps it
    // going; half a second below 0.35 ends it (at the first quiet window, padded); exactly the
    // threshold starts it again.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].first, VoiceActivityStream::EventKind::speechStart);
    EXPECT_NEAR(events[0].second, 0.892, 0.001);
    EXPECT_EQ(events[1].first, VoiceActivityStream::EventKind::speechEnd);
    EXPECT_NEAR(events[1].second, 2.528 + 0.1, 0.001);
    EXPECT_EQ(events[2].first, VoiceActivityStream::EventKind::speechStart);
}

TEST(SileroVADProcessor, FollowsSpeechAcrossChunksAndForcesLongSegmentsToEnd)
{
    std::vector<float> queue;
    SileroVADProcessor vad({}, [&queue] { return std::expected<std::unique_ptr<VoiceActivityModel>, QString>(std::make_unique<Scripted>(&queue)); });
    EXPECT_EQ(vad.process(window(), 0).state, QStringLiteral("not_loaded"));
    ASSERT_TRUE(vad.loadModel().has_value());
    ASSERT_TRUE(vad.loadModel().has_value()); // only logs
    QList<QPair<double, double>> finished;
    vad.setOnSpeechSegment([&](double s, double e) { finished.append({s, e}); });

    queue = {0.5f}; // exactly the threshold is speech
    auto r = vad.process(window(), 2.0);
    EXPECT_TRUE(r.isSpeech);
    EXPECT_FLOAT_EQ(r.probability, 0.5f);
    EXPECT_EQ(r.state, QStringLiteral("speech"));
    ASSERT_TRUE(r.segmentStartTime.has_value());
    const double start = *r.segmentStartTime;

    queue = {0.9f};
    r = vad.process(window(), start + 30.0); // 30 s is not more than the 30 s limit
    EXPECT_EQ(r.state, QStringLiteral("speech"));
    EXPECT_TRUE(finished.isEmpty());

    queue = {0.9f};
    r = vad.process(window(), start + 30.5);
    EXPECT_EQ(r.state, QStringLiteral("silence"));
    EXPECT_TRUE(r.isSpeech); // the chunk's own probability decides isSpeech
    ASSERT_EQ(finished.size(), 1);
    EXPECT_DOUBLE_EQ(finished[0].first, start);
    EXPECT_DOUBLE_EQ(finished[0].second, start + 30.5);

    // A model failure on a chunk: "error", the state unchanged.
    queue.clear();
    r = vad.process(window(), 40);
    EXPECT_EQ(r.state, QStringLiteral("error"));
    EXPECT_FLOAT_EQ(r.probability, 0.0f);
    EXPECT_EQ(vad.state().kind, SileroVADProcessor::State::Kind::silence);
}

TEST(SileroVADProcessor, ALoadFailureIsKeptAndRetried)
{
    int attempts = 0;
    SileroVADProcessor vad({}, [&attempts]() -> std::expected<std::unique_ptr<VoiceActivityModel>, QString> {
        ++attempts;
        return std::unexpected(QStringLiteral("no such model"));
    });
    EXPECT_FALSE(vad.loadModel().has_value());
    EXPECT_FALSE(vad.isLoaded());
    EXPECT_EQ(vad.error(), std::optional<QString>(QStringLiteral("no such model")));
    EXPECT_FALSE(vad.segmentAudio(std::vector<float>(16000)).has_value());
    EXPECT_EQ(attempts, 2);
}

TEST(SileroVADProcessor, TheRealModelHearsFliteSpeechAndNotSilence)
{
    SileroVADProcessor vad;
    ASSERT_TRUE(vad.loadModel().has_value()) << vad.error().value_or(QString()).toStdString();
    const std::vector<float> speech = flite(QStringLiteral("Subtitles appear while the speaker talks about the weather."));
    ASSERT_GT(speech.size(), 16000u);
    std::vector<float> recording(16000 * 2, 0.0f); // 2 s of silence, the speech, 2 s of silence
    recording.insert(recording.end(), speech.begin(), speech.end());
    recording.insert(recording.end(), 16000 * 2, 0.0f);

    const auto spans = vad.segmentAudio(recording);
    ASSERT_TRUE(spans.has_value());
    ASSERT_FALSE(spans->isEmpty());
    const double speechEnd = 2.0 + double(speech.size()) / 16000.0;
    EXPECT_GE(spans->first().first, 1.5);
    EXPECT_LE(spans->first().first, 2.6);
    EXPECT_LE(spans->last().second, speechEnd + 0.7);
    EXPECT_GE(spans->last().second, speechEnd - 1.0);

    EXPECT_TRUE(vad.segmentAudio(std::vector<float>(16000 * 3, 0.0f))->isEmpty());

    const std::vector<float> chunk(speech.begin(), speech.begin() + std::min<size_t>(speech.size(), 48000));
    EXPECT_GE(vad.process(chunk, 3.0).probability, 0.5f);
    EXPECT_LT(vad.process(std::vector<float>(48000, 0.0f), 6.0).probability, 0.5f);
}
