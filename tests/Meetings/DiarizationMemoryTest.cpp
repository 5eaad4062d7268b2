// A recording's diarization holds a model window of audio at a time, whatever its length: the
// file is read in blocks for its level, for the voice activity and for the speech-only windows,
// and only each window's voices (their runs and embeddings) are kept for the clustering. A stop
// request also ends the reading of a long recording's voice activity.

#include "DiarizationTestModels.h"
#include "Meetings/DiarizationEngine.h"
#include "PeakMemory.h"
#include "TestSupport.h"

#include <QSet>
#include <cstdio>
#include <gtest/gtest.h>

using namespace DiarizationTestModels;

namespace {
/// Three voices taking turns with pauses, repeated for `minutes`.
QString meeting(int minutes)
{
    const std::vector<Turn> round = {{1, 3.0}, {0, 1.0}, {2, 4.0}, {0, 0.5}, {3, 2.0}, {0, 1.5}}; // 12 s
    std::vector<Turn> turns;
    for (int i = 0; i < minutes * 5; ++i)
        turns.insert(turns.end(), round.begin(), round.end());
    return writeScript(turns, QStringLiteral("meeting-%1.wav").arg(minutes));
}
}

TEST(DiarizationMemoryTest, ALongRecordingIsDiarizedInTheMemoryOfAShortOne)
{
    ScriptedVoiceActivity vad;
    DiarizationEngine::Dependencies env;
    env.models = []() -> std::expected<std::unique_ptr<SpeakerModels>, QString> { return std::make_unique<ScriptedModels>(); };
    env.voiceActivity = [&vad] { return &vad; };
    DiarizationEngine engine(std::move(env));
    struct Kind {
        const char* name;
        std::function<DiarizationEngine::Result(const QString&)> run;
    };
    const std::vector<Kind> kinds = {
        {"speech only", [&](const QString& path) { return engine.diarizeWithVAD(path); }},
        {"whole recording", [&](const QString& path) { return engine.diarize(path); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto peakOf = [&](int minutes) {
            const QString path = meeting(minutes);
            const qint64 before = PeakMemory::restart();
            const auto segments = kind.run(path);
            const qint64 peak = PeakMemory::statusBytes("VmHWM:") - before;
            EXPECT_TRUE(segments.has_value());
            if (segments) {
                // The three voices keep their ids from the first minute to the last.
                QSet<QString> ids;
                for (const auto& s : *segments)
                    ids.insert(s.speakerId);
                EXPECT_EQ(ids.size(), 3);
                EXPECT_GT(segments->last().endTime, minutes * 60.0 - 2.0);
                EXPECT_EQ(segments->first().speakerId, segments->at(segments->size() - 3).speakerId);
            }
            return peak;
        };
        peakOf(1);
        const qint64 two = peakOf(2), sixteen = peakOf(16);
        std::printf("%s: peak %.1f MB at 2 minutes, %.1f MB at 16 minutes\n", kind.name, double(two) / 1e6, double(sixteen) / 1e6);
        // The recording alone would be 61 MB at 16 minutes (its speech-only join 51 MB more).
        EXPECT_LE(double(sixteen), 1.2 * double(two) + 16e6) << "peak MB " << two / 1e6 << " at 2 minutes, " << sixteen / 1e6 << " at 16";
    }
}

TEST(DiarizationMemoryTest, AStopEndsTheReadingOfTheVoiceActivity)
{
    // A detector that asks for the stop after its first block and counts what it reads after.
    struct Stopping : VoiceActivityDetector {
        std::stop_source* stop = nullptr;
        size_t afterStop = 0;
        std::expected<QList<SpeechRegion>, QString> segmentStream(const SampleReader& read) override
        {
            std::vector<float> block(16000);
            read(block.data(), block.size());
            stop->request_stop();
            while (const size_t n = read(block.data(), block.size()))
                afterStop += n;
            return QList<SpeechRegion>{{0.0, 2.0}};
        }
    } vad;
    std::stop_source stop;
    vad.stop = &stop;
    DiarizationEngine::Dependencies env;
    env.models = []() -> std::expected<std::unique_ptr<SpeakerModels>, QString> { return std::make_unique<ScriptedModels>(); };
    env.voiceActivity = [&vad] { return &vad; };
    DiarizationEngine engine(std::move(env));
    const auto result = engine.diarizeWithVAD(meeting(1), stop.get_token());
    ASSERT_FALSE(result);
    EXPECT_EQ(DiarizationEngine::description(result.error()), "Failed to diarize audio: Diarization cancelled");
    EXPECT_EQ(vad.afterStop, 0u);
}
