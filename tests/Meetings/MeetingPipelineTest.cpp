// Processing a meeting end to end on real speech (two flite voices) with the system recognizer:
// a recording's own live speaker segments are transcribed one by one; an imported file goes
// through speech-only diarization (tiny random models, the real Silero model) and never feeds
// the speaker database; a failed summary keeps the transcript and fails the meeting.

#include "DiarizationTestModels.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "Meetings/MeetingProcessor.h"
#include "Meetings/MeetingStorage.h"
#include "Meetings/SpeakerDatabase.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>

using namespace DiarizationTestModels;

namespace {

void recognizeWithPocketsphinx(std::vector<float> samples, std::function<void(std::expected<QString, QString>)> done)
{
    SystemSpeechRecognizer::shared().transcribeSamples(std::move(samples), 16000, [done](std::expected<QString, SystemSpeechRecognizer::Error> r) {
        r ? done(*r) : done(std::unexpected(SystemSpeechRecognizer::description(r.error())));
    });
}

class MeetingPipelineTest : public testing::Test {
protected:
    MeetingPipelineTest()
    {
        MeetingRecorder::Dependencies c;
        c.outputFolder = TestSupport::homeFolder() + "/Recordings";
        c.sources.microphone = "no_such_source_for_this_test";
        c.sources.systemAudio = "no_such_monitor_for_this_test";
        c.appDetector = std::make_shared<MeetingAppDetector>([] { return QList<MeetingAppDetector::Process>(); },
                                                             [] { return std::optional<MeetingAppDetector::Frontmost>(); });
        recorder = std::make_unique<MeetingRecorder>(c);
        storage = std::make_unique<MeetingStorage>(TestSupport::homeFolder() + "/Data");
        database = std::make_unique<SpeakerDatabase>(TestSupport::homeFolder() + "/Data");
        processor = std::make_unique<MeetingProcessor>(*recorder, *storage);
    }

    MeetingProcessor::Dependencies services(DiarizationEngine& engine)
    {
        MeetingProcessor::Dependencies s;
        s.diarization = &engine;
        s.speakers = database.get();
        s.recognize = recognizeWithPocketsphinx;
        s.transcribeFile = [](const QString& path, MeetingProcessor::TextDone done) {
            SystemSpeechRecognizer::shared().transcribe(path, [done](std::expected<QString, SystemSpeechRecognizer::Error> r) {
                r ? done(*r) : done(std::unexpected(SystemSpeechRecognizer::description(r.error())));
            });
        };
        s.summarize = [this](const DiarizedTranscript& t, std::function<void(std::expected<MeetingSummary, QString>)> done) {
            summarized = t;
            if (holdSummary) {
                heldSummary = done;
                return;
            }
            if (summaryFailure) {
                done(std::unexpected(*summaryFailure));
                return;
            }
            MeetingSummary summary;
            summary.overview = QStringLiteral("Weather and a report");
            done(summary);
        };
        s.corrections = [](const QString& t) { return t; };
        s.removeFillerWords = [] { return true; };
        return s;
    }

    /// An engine on the scripted models, each model window waiting at `gate` first.
    static DiarizationEngine::Dependencies gated(std::shared_ptr<Gate> gate, VoiceActivityDetector& vad)
    {
        DiarizationEngine::Dependencies env;
        env.models = [gate]() -> std::expected<std::unique_ptr<SpeakerModels>, QString> { return std::make_unique<GatedModels>(gate); };
        env.voiceActivity = [&vad] { return &vad; };
        return env;
    }

    std::expected<MeetingRecording, MeetingProcessor::Failure> process(const MeetingRecording& meeting)
    {
        std::optional<std::expected<MeetingRecording, MeetingProcessor::Failure>> out;
        processor->processMeeting(meeting, [&](auto r) { out = std::move(r); });
        EXPECT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(180)));
        return out.value_or(std::unexpected(MeetingProcessor::Failure(MeetingProcessor::ProcessorError::processingFailed)));
    }

    std::unique_ptr<MeetingRecorder> recorder;
    std::unique_ptr<MeetingStorage> storage;
    std::unique_ptr<SpeakerDatabase> database;
    std::unique_ptr<MeetingProcessor> processor;
    std::optional<DiarizedTranscript> summarized;
    std::optional<QString> summaryFailure;
    bool holdSummary = false; ///< the summary answers only when the test calls `heldSummary`
    std::function<void(std::expected<MeetingSummary, QString>)> heldSummary;
};
}

TEST_F(MeetingPipelineTest, LiveSpeakerSegmentsAreTranscribedIntoTurns)
{
    std::vector<double> borders;
    const QString path = twoVoiceSpeech({"the weather is nice today", "i will bring the report tomorrow", "thank you very much"}, &borders);
    ASSERT_FALSE(path.isEmpty());
    // An engine that cannot diarize: the live segments must be enough.
    DiarizationEngine::Dependencies env;
    env.models = DiarizationEngine::onnxModels(TestSupport::homeFolder() + "/none");
    DiarizationEngine engine(std::move(env));
    processor->setServices(services(engine));

    MeetingRecording meeting;
    meeting.audioURL = QUrl::fromLocalFile(path);
    meeting.duration = borders.back();
    auto live = [](const char* id, double a, double b) {
        SpeakerSegment s;
        s.speakerId = id;
        s.startTime = a;
        s.endTime = b;
        return s;
    };
    meeting.streamingSpeakerSegments = QList<SpeakerSegment>{live("speaker_0", 0, borders[0]), live("speaker_1", borders[0], borders[1]),
                                                             live("speaker_0", borders[1], borders[2])};
    storage->addMeeting(meeting);
    const auto done = process(meeting);
    ASSERT_TRUE(done) << MeetingProcessor::description(done.error()).toStdString();
    EXPECT_EQ(done->processingState, MeetingRecording::ProcessingState::completed);
    EXPECT_EQ(done->processingStatus, "Complete");
    ASSERT_TRUE(done->transcript);
    ASSERT_EQ(done->transcript->segments.size(), 3);
    EXPECT_EQ(done->transcript->segments[0].speaker.id, "speaker_0");
    EXPECT_EQ(done->transcript->segments[1].speaker.id, "speaker_1");
    EXPECT_TRUE(done->transcript->segments[0].text.toLower().contains("weather")) << done->transcript->segments[0].text.toStdString();
    ASSERT_TRUE(done->summary);
    EXPECT_EQ(done->summaryVersions.value_or(QList<MeetingSummaryVersion>{}).size(), 1);
    EXPECT_FALSE(processor->isProcessing());
    const auto stored = storage->meetings();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().processingState, MeetingRecording::ProcessingState::completed);
}

TEST_F(MeetingPipelineTest, ImportedFileIsDiarizedAndNeverFeedsTheSpeakerDatabase)
{
    std::vector<double> borders;
    const QString path = twoVoiceSpeech({"the weather is nice today", "i will bring the report tomorrow"}, &borders);
    ASSERT_FALSE(path.isEmpty());
    const QString folder = TestSupport::homeFolder() + "/diarization-models";
    QString error;
    ASSERT_TRUE(writeRandomModels(folder, &error)) << error.toStdString();
    SileroActivity vad;
    DiarizationEngine::Dependencies env;
    env.models = DiarizationEngine::onnxModels(folder);
    env.voiceActivity = [&vad] { return &vad; };
    DiarizationEngine engine(std::move(env));
    // Live voices of some earlier recording are still in the streaming diarizer.
    ASSERT_TRUE(engine.loadStreamingModelNow());
    engine.initializeStreamingWithKnownSpeakers({{"old", "Earlier voice", std::vector<float>(256, 0.1f)}});
    processor->setServices(services(engine));

    std::optional<std::expected<MeetingRecording, MeetingProcessor::Failure>> out;
    processor->processAudioFile(path, std::nullopt, [&](auto r) { out = std::move(r); });
    ASSERT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(180)));
    ASSERT_TRUE(*out) << MeetingProcessor::description(out->error()).toStdString();
    const MeetingRecording& done = **out;
    EXPECT_EQ(done.title, "conversation");
    EXPECT_EQ(done.processingState, MeetingRecording::ProcessingState::completed);
    ASSERT_TRUE(done.transcript);
    EXPECT_FALSE(done.transcript->plainText().trimmed().isEmpty());
    EXPECT_TRUE(summarized.has_value());
    EXPECT_TRUE(database->knownSpeakers().isEmpty());
}

TEST_F(MeetingPipelineTest, OnAFreshProfileTheMeetingIsTranscribedWithoutSpeakerLabelsAndSaysWhy)
{
    // No speech model and no speaker models on disk, and the model hub refuses connections: the
    // app's own recognizers hear the meeting with the system recognizer, the speakers cannot be
    // told apart, and the meeting still gets its transcript and summary.
    SettingsStore::shared().setString("modelHubBaseURL", TestSupport::closedLoopbackUrl());
    std::vector<double> borders;
    const QString path = twoVoiceSpeech({"the weather is nice today", "i will bring the report tomorrow"}, &borders);
    ASSERT_FALSE(path.isEmpty());
    SileroActivity vad;
    DiarizationEngine::Dependencies env;
    env.voiceActivity = [&vad] { return &vad; }; // the models: the app's own, fetched when missing
    DiarizationEngine engine(std::move(env));
    MeetingProcessor::Dependencies s = services(engine);
    s.recognize = {};
    s.transcribeFile = {};
    processor->setServices(s);

    std::optional<std::expected<MeetingRecording, MeetingProcessor::Failure>> out;
    processor->processAudioFile(path, std::nullopt, [&](auto r) { out = std::move(r); });
    ASSERT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(180)));
    ASSERT_TRUE(*out) << MeetingProcessor::description(out->error()).toStdString();
    const MeetingRecording& done = **out;
    EXPECT_EQ(done.processingState, MeetingRecording::ProcessingState::completed);
    ASSERT_TRUE(done.transcript);
    EXPECT_EQ(done.transcript->speakers.size(), 1) << "no speaker labels";
    EXPECT_TRUE(done.transcript->plainText().contains("weather")) << done.transcript->plainText().toStdString();
    EXPECT_TRUE(summarized.has_value());

    // Said once each, with what a download adds.
    using Kind = MeetingProcessor::Notice::Kind;
    const QList<MeetingProcessor::Notice>& notices = processor->notices();
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0].kind, Kind::basicRecognizer);
    EXPECT_EQ(notices[0].text, MeetingProcessor::noticeText(Kind::basicRecognizer));
    // The speaker models are not fetched unasked: the notice says they are not downloaded yet.
    EXPECT_EQ(notices[1].kind, Kind::noSpeakerLabels);
    EXPECT_EQ(notices[1].text, MeetingProcessor::noticeText(Kind::noSpeakerLabels));
    EXPECT_TRUE(engine.needsModelDownload()) << "nothing was downloaded";
    for (const auto& n : notices)
        EXPECT_EQ(n.meeting, done.id);
}

TEST_F(MeetingPipelineTest, FailedSummaryKeepsTheTranscriptAndFailsTheMeeting)
{
    std::vector<double> borders;
    const QString path = twoVoiceSpeech({"the weather is nice today"}, &borders);
    DiarizationEngine::Dependencies env;
    env.models = DiarizationEngine::onnxModels(TestSupport::homeFolder() + "/none");
    DiarizationEngine engine(std::move(env));
    processor->setServices(services(engine));
    summaryFailure = QStringLiteral("No AI model configured.");

    MeetingRecording meeting;
    meeting.audioURL = QUrl::fromLocalFile(path);
    SpeakerSegment s;
    s.speakerId = "speaker_0";
    s.endTime = borders[0];
    meeting.streamingSpeakerSegments = QList<SpeakerSegment>{s};
    storage->addMeeting(meeting);
    const auto failed = process(meeting);
    ASSERT_FALSE(failed);
    EXPECT_EQ(MeetingProcessor::description(failed.error()), "No AI model configured.");
    const auto stored = storage->meetings().first();
    EXPECT_EQ(stored.processingState, MeetingRecording::ProcessingState::failed);
    EXPECT_EQ(stored.processingStatus, "No AI model configured.");
    ASSERT_TRUE(stored.transcript);
    EXPECT_EQ(stored.transcript->segments.size(), 1);
    EXPECT_EQ(processor->error(), QStringLiteral("No AI model configured."));

    // Without audio nothing starts.
    MeetingRecording silent;
    const auto noAudio = process(silent);
    ASSERT_FALSE(noAudio);
    EXPECT_EQ(MeetingProcessor::description(noAudio.error()), "No audio file available for processing");

    // Diarization that cannot run leaves the transcript without speaker labels and says why.
    summaryFailure.reset();
    MeetingRecording imported;
    imported.audioURL = QUrl::fromLocalFile(path);
    storage->addMeeting(imported);
    const auto noModels = process(imported);
    ASSERT_TRUE(noModels) << MeetingProcessor::description(noModels.error()).toStdString();
    ASSERT_TRUE(noModels->transcript);
    EXPECT_EQ(noModels->transcript->speakers.size(), 1);
    ASSERT_EQ(processor->notices().size(), 1);
    EXPECT_EQ(processor->notices()[0].kind, MeetingProcessor::Notice::Kind::noSpeakerLabels);
    EXPECT_TRUE(processor->notices()[0].text.contains("segmentation.onnx")) << processor->notices()[0].text.toStdString();
}

TEST_F(MeetingPipelineTest, ReRunsChangeACopyAndSaveItOnlyOnSuccess)
{
    std::vector<double> borders;
    const QString path = twoVoiceSpeech({"the weather is nice today", "i will bring the report tomorrow"}, &borders);
    const QString folder = TestSupport::homeFolder() + "/diarization-models";
    QString error;
    ASSERT_TRUE(writeRandomModels(folder, &error)) << error.toStdString();
    DiarizationEngine::Dependencies env;
    env.models = DiarizationEngine::onnxModels(folder);
    DiarizationEngine engine(std::move(env));
    auto s = services(engine);
    s.customSummarize = [](const DiarizedTranscript&, const QString& instructions, std::function<void(std::expected<MeetingSummary, QString>)> done) {
        MeetingSummary summary;
        summary.overview = instructions;
        done(summary);
    };
    s.answer = [](const DiarizedTranscript& t, const QString& question, MeetingProcessor::TextDone done) {
        done(QStringLiteral("%1 segments, asked: %2").arg(t.segments.size()).arg(question));
    };
    processor->setServices(s);

    MeetingRecording meeting;
    meeting.audioURL = QUrl::fromLocalFile(path);
    meeting.duration = borders.back();
    DiarizedTranscript t;
    t.speakers = {Speaker("speaker_0", std::nullopt, 0)};
    DiarizedSegment one;
    one.speaker = t.speakers[0];
    one.text = "the weather is nice today";
    one.endTime = borders[0];
    t.segments = {one};
    meeting.transcript = t;
    storage->addMeeting(meeting);

    const auto wait = [](auto& out) { return TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(180)); };
    std::optional<std::expected<MeetingRecording, MeetingProcessor::Failure>> regenerated, custom, failed, retranscribed, counted, missing;
    processor->regenerateSummary(meeting, [&](auto r) { regenerated = r; });
    ASSERT_TRUE(wait(regenerated));
    ASSERT_TRUE(*regenerated);
    EXPECT_EQ((*regenerated)->summaryVersions->first().sourceLabel, "Regenerated");

    processor->generateCustomSummary(**regenerated, "Only the weather", [&](auto r) { custom = r; });
    ASSERT_TRUE(wait(custom) && *custom);
    EXPECT_EQ((*custom)->summary->overview, "Only the weather");
    EXPECT_EQ((*custom)->summaryVersions->first().sourceLabel, "Custom lens");
    EXPECT_EQ((*custom)->summaryVersions->size(), 2);

    std::optional<std::expected<QString, MeetingProcessor::Failure>> answer;
    processor->askQuestion(**custom, "Rain?", [&](auto r) { answer = r; });
    ASSERT_TRUE(wait(answer) && *answer);
    EXPECT_EQ(**answer, "1 segments, asked: Rain?");

    summaryFailure = QStringLiteral("The model is busy.");
    processor->regenerateSummary(**custom, [&](auto r) { failed = r; });
    ASSERT_TRUE(wait(failed));
    ASSERT_FALSE(*failed);
    EXPECT_EQ(processor->error(), QStringLiteral("The model is busy."));
    EXPECT_EQ(storage->meetings().first().summaryVersions->size(), 2); // the stored record is as it was

    processor->retranscribe(**custom, [&](auto r) { retranscribed = r; });
    ASSERT_TRUE(wait(retranscribed));
    ASSERT_TRUE(*retranscribed) << MeetingProcessor::description(retranscribed->error()).toStdString();
    EXPECT_TRUE((*retranscribed)->transcriptEditedSinceLastSummary);
    EXPECT_FALSE((*retranscribed)->transcript->plainText().trimmed().isEmpty());

    processor->reidentifySpeakersWithCount(**custom, 2, [&](auto r) { counted = r; });
    ASSERT_TRUE(wait(counted));
    ASSERT_TRUE(*counted) << MeetingProcessor::description(counted->error()).toStdString();
    EXPECT_LE((*counted)->transcript->speakers.size(), 2);
    EXPECT_FALSE(processor->isProcessing());

    MeetingRecording bare;
    processor->reidentifySpeakers(bare, [&](auto r) { missing = r; });
    ASSERT_TRUE(missing && !*missing);
    EXPECT_EQ(MeetingProcessor::description(missing->error()), "No audio file available for processing");
}

TEST_F(MeetingPipelineTest, CancellingStopsTheRunAtItsNextStepAndFailsTheMeeting)
{
    enum class When { duringDiarization, duringSummary };
    struct Case {
        const char* name;
        When when;
        bool transcriptKept;
    };
    const std::vector<Case> cases = {
        {"while speakers are identified", When::duringDiarization, false},
        {"while the summary is written", When::duringSummary, true},
    };
    const QString path = writeScript({{1, 4.0}, {2, 4.0}, {1, 2.0}}, "cancelled.wav"); // five model windows
    ASSERT_FALSE(path.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gate = std::make_shared<Gate>();
        ScriptedVoiceActivity vad;
        DiarizationEngine engine(gated(gate, vad));
        auto s = services(engine);
        int recognized = 0;
        s.recognize = [&recognized](std::vector<float>, std::function<void(std::expected<QString, QString>)> done) {
            ++recognized;
            done(QStringLiteral("we agreed"));
        };
        processor->setServices(s);
        summarized.reset();
        holdSummary = c.when == When::duringSummary;
        heldSummary = nullptr;
        if (holdSummary)
            gate->release(); // else the gate holds the run in its first window

        MeetingRecording meeting;
        meeting.audioURL = QUrl::fromLocalFile(path);
        meeting.duration = 10;
        storage->addMeeting(meeting);
        std::optional<std::expected<MeetingRecording, MeetingProcessor::Failure>> out;
        processor->processMeeting(meeting, [&](auto r) { out = std::move(r); });
        if (c.when == When::duringDiarization) {
            ASSERT_TRUE(TestSupport::waitFor([&] { return gate->entered() == 1; }, std::chrono::seconds(60)));
            // The ticker shows the run is alive while the worker diarizes.
            EXPECT_TRUE(processor->processingStatus().startsWith("Identifying speakers...")) << processor->processingStatus().toStdString();
        } else {
            ASSERT_TRUE(TestSupport::waitFor([&] { return bool(heldSummary); }, std::chrono::seconds(60)));
        }
        EXPECT_TRUE(processor->isProcessing());

        processor->cancelProcessing();
        // At once: the published state is reset and the meeting says it was cancelled.
        EXPECT_FALSE(processor->isProcessing());
        EXPECT_EQ(processor->processingProgress(), 0);
        EXPECT_TRUE(processor->processingStatus().isEmpty());
        EXPECT_EQ(processor->error(), QStringLiteral("Processing cancelled"));
        ASSERT_TRUE(processor->currentMeeting());
        EXPECT_EQ(processor->currentMeeting()->processingState, MeetingRecording::ProcessingState::failed);
        EXPECT_EQ(processor->currentMeeting()->processingStatus, "Processing cancelled by user");

        // The run then ends at its next step, through the failure path.
        if (c.when == When::duringDiarization) {
            gate->release();
        } else {
            MeetingSummary late;
            late.overview = QStringLiteral("Too late");
            heldSummary(late);
        }
        ASSERT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(60)));
        ASSERT_FALSE(*out);
        EXPECT_EQ(MeetingProcessor::description(out->error()), "Processing cancelled");
        if (c.when == When::duringDiarization) {
            EXPECT_EQ(gate->entered(), 1); // no window after the stop
            EXPECT_EQ(recognized, 0);
            EXPECT_FALSE(summarized);
        }
        const auto stored = storage->meetings();
        const auto it = std::find_if(stored.begin(), stored.end(), [&](const MeetingRecording& m) { return m.id == meeting.id; });
        ASSERT_NE(it, stored.end());
        EXPECT_EQ(it->processingState, MeetingRecording::ProcessingState::failed);
        EXPECT_EQ(it->processingStatus, "Processing cancelled by user");
        EXPECT_FALSE(it->summary); // a late summary is dropped
        EXPECT_EQ(it->transcript.has_value(), c.transcriptKept);
        EXPECT_FALSE(processor->isProcessing());
        EXPECT_EQ(processor->error(), QStringLiteral("Processing cancelled"));
    }

    // Nothing running and no meeting: only the published state changes.
    MeetingProcessor idle(*recorder, *storage);
    const int before = int(storage->meetings().size());
    idle.cancelProcessing();
    EXPECT_EQ(idle.error(), QStringLiteral("Processing cancelled"));
    EXPECT_FALSE(idle.isProcessing());
    EXPECT_FALSE(idle.currentMeeting());
    EXPECT_EQ(int(storage->meetings().size()), before);
}

TEST_F(MeetingPipelineTest, DiscardingNeverDeletesAProcessedMeeting)
{
    const QString path = writeScript({{1, 2.0}}, "discard.wav");
    ScriptedVoiceActivity vad;
    DiarizationEngine::Dependencies env;
    env.models = []() -> std::expected<std::unique_ptr<SpeakerModels>, QString> { return std::make_unique<ScriptedModels>(); };
    env.voiceActivity = [&vad] { return &vad; };
    DiarizationEngine engine(std::move(env));
    auto s = services(engine);
    s.recognize = [](std::vector<float>, std::function<void(std::expected<QString, QString>)> done) { done(QStringLiteral("hello")); };
    processor->setServices(s);

    // Discarding with nothing recorded deletes nothing.
    processor->cancelRecording();
    EXPECT_TRUE(storage->meetings().isEmpty());

    std::optional<std::expected<MeetingRecording, MeetingProcessor::Failure>> out;
    processor->processAudioFile(path, QStringLiteral("Kept"), [&](auto r) { out = std::move(r); });
    ASSERT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(*out) << MeetingProcessor::description(out->error()).toStdString();
    ASSERT_TRUE(processor->currentMeeting());
    const QString audio = (*out)->audioURL->toLocalFile();

    // The processed meeting is still the one shown; a discard lets go of it but keeps it.
    processor->cancelRecording();
    EXPECT_FALSE(processor->currentMeeting());
    ASSERT_EQ(storage->meetings().size(), 1);
    EXPECT_EQ(storage->meetings().first().processingState, MeetingRecording::ProcessingState::completed);
    EXPECT_TRUE(QFileInfo::exists(audio));
}

// The status names the step; the one percentage the screens show is the progress's, which only
// goes forward.
TEST_F(MeetingPipelineTest, ProgressTickerMovesOverThirtySecondsAndStopsWhenTold)
{
    FakeClock clock;
    MeetingProcessor::Dependencies s;
    s.clock = &clock;
    processor->setServices(s);
    MeetingRecording meeting;
    meeting.processingState = MeetingRecording::ProcessingState::processing;
    storage->addMeeting(meeting);

    struct Step {
        double seconds; ///< the clock moves on by this much first
        double progress;
        const char* status;
    };
    const std::vector<Step> steps = {
        {0, 0.05, "Identifying speakers..."},
        {15, 0.175, "Identifying speakers..."},
        {14.85, 0.29875, "Identifying speakers..."},
        {0.15, 0.3, "Identifying speakers..."},
        {60, 0.3, "Identifying speakers..."},
    };
    Clock::TimerId ticker = processor->startProgressTicker(0.05, 0.3, QStringLiteral("Identifying speakers"), meeting);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seconds);
        clock.advanceSeconds(step.seconds);
        EXPECT_NEAR(processor->processingProgress(), step.progress, 1e-3);
        EXPECT_EQ(processor->processingStatus(), step.status);
        // Each tick goes into the stored meeting too.
        EXPECT_EQ(storage->meetings().first().processingStatus, step.status);
        EXPECT_NEAR(processor->currentMeeting()->processingProgress, step.progress, 1e-3);
    }
    processor->stopProgressTicker(ticker);
    EXPECT_EQ(ticker, 0u);
    EXPECT_EQ(clock.pendingCount(), 0);

    // Without a meeting only the published values move; a ticker from below where the work is
    // holds the progress there until it passes it.
    Clock::TimerId bare = processor->startProgressTicker(0.2, 0.5, QStringLiteral("Re-identifying speakers"), std::nullopt);
    EXPECT_NEAR(processor->processingProgress(), 0.3, 1e-9);
    clock.advanceSeconds(6);
    EXPECT_NEAR(processor->processingProgress(), 0.3, 1e-9);
    clock.advanceSeconds(24);
    EXPECT_NEAR(processor->processingProgress(), 0.5, 1e-9);
    EXPECT_EQ(storage->meetings().first().processingStatus, "Identifying speakers...");
    processor->stopProgressTicker(bare);
}

TEST_F(MeetingPipelineTest, ProgressTicksLeaveEditsMadeMeanwhile)
{
    FakeClock clock;
    MeetingProcessor::Dependencies s;
    s.clock = &clock;
    processor->setServices(s);
    MeetingRecording meeting;
    meeting.title = QStringLiteral("Before");
    meeting.processingState = MeetingRecording::ProcessingState::processing;
    storage->addMeeting(meeting);
    Clock::TimerId ticker = processor->startProgressTicker(0.05, 0.3, QStringLiteral("Identifying speakers"), meeting);

    // The user renames the meeting and tags it while the ticker runs on its copy.
    MeetingRecording edited = *storage->meeting(meeting.id);
    edited.title = QStringLiteral("Renamed while processing");
    edited.tags = {QStringLiteral("kept")};
    storage->updateMeeting(edited);
    clock.advanceSeconds(3);

    const MeetingRecording stored = *storage->meeting(meeting.id);
    EXPECT_EQ(stored.title, QStringLiteral("Renamed while processing"));
    EXPECT_EQ(stored.tags, QStringList{QStringLiteral("kept")});
    EXPECT_EQ(stored.processingStatus, QStringLiteral("Identifying speakers..."));
    EXPECT_GT(stored.processingProgress, 0.05);
    processor->stopProgressTicker(ticker);
}

TEST_F(MeetingPipelineTest, TheWholeFileIsTranscribedWhileSpeakersAreIdentified)
{
    // One voice, then another; diarization held in its first model window until released.
    const QString path = writeScript({{1, 3.0}, {2, 3.0}}, "parallel.wav");
    ASSERT_FALSE(path.isEmpty());
    auto gate = std::make_shared<Gate>();
    ScriptedVoiceActivity vad;
    DiarizationEngine engine(gated(gate, vad));
    auto s = services(engine);
    bool diarizingWhenTranscribed = false;
    std::optional<MeetingProcessor::TextDone> wholeFile;
    s.transcribeFile = [&](const QString&, MeetingProcessor::TextDone done) {
        diarizingWhenTranscribed = gate->entered() <= 1 && engine.isDiarizing();
        wholeFile = std::move(done);
    };
    s.recognize = [](std::vector<float>, std::function<void(std::expected<QString, QString>)> done) { done(QStringLiteral("each stretch")); };
    processor->setServices(s);

    MeetingRecording meeting;
    meeting.audioURL = QUrl::fromLocalFile(path);
    meeting.duration = 6;
    storage->addMeeting(meeting);
    std::optional<std::expected<MeetingRecording, MeetingProcessor::Failure>> out;
    processor->processMeeting(meeting, [&](auto r) { out = std::move(r); });
    ASSERT_TRUE(TestSupport::waitFor([&] { return gate->entered() == 1 && wholeFile.has_value(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(diarizingWhenTranscribed) << "both halves run at the same time";
    EXPECT_FALSE(out.has_value());

    // The transcription fails, but the speakers found make the transcript: no failure.
    (*wholeFile)(std::unexpected(QStringLiteral("the whole-file model is not loaded")));
    TestSupport::pump(std::chrono::milliseconds(50));
    EXPECT_FALSE(out.has_value()) << "the run waits for the diarization too";
    gate->release();
    ASSERT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(*out) << MeetingProcessor::description(out->error()).toStdString();
    ASSERT_TRUE((*out)->transcript);
    EXPECT_EQ((*out)->transcript->speakers.size(), 2);
    EXPECT_TRUE((*out)->transcript->plainText().contains("each stretch", Qt::CaseInsensitive)) << (*out)->transcript->plainText().toStdString();
}

TEST_F(MeetingPipelineTest, SpeakersFoundTakeTheirWordsFromTheWholeFileHeardOnce)
{
    // Voice A for 3 s, a second's pause, voice B for 3 s. The whole file is recognised once, in
    // timed segments; the speakers found give them their speakers, no stretch is heard again,
    // and a segment running over the change of voice is cut between its words.
    const QString path = writeScript({{1, 3.0}, {0, 1.0}, {2, 3.0}}, "heard-once.wav");
    ASSERT_FALSE(path.isEmpty());
    ScriptedVoiceActivity vad;
    DiarizationEngine::Dependencies env;
    env.models = []() -> std::expected<std::unique_ptr<SpeakerModels>, QString> { return std::make_unique<ScriptedModels>(); };
    env.voiceActivity = [&vad] { return &vad; };
    DiarizationEngine engine(std::move(env));
    auto s = services(engine);
    s.transcribeFile = {};
    s.removeFillerWords = [] { return false; };
    int wholeFileRuns = 0, stretchRuns = 0;
    s.transcribeFileTimed = [&](const QString&, MeetingTranscription::WholeFileDone done) {
        ++wholeFileRuns;
        MeetingTranscription::WholeFileText text;
        text.timed = true;
        text.segments = {{QStringLiteral("Good morning."), 0.2, 1.8, {}},
                         {QStringLiteral("So, yes indeed."), 2.0, 5.0, {{"So,", 2.0, 2.5}, {"yes", 4.2, 4.5}, {"indeed.", 4.5, 5.0}}},
                         {QStringLiteral("The numbers."), 5.2, 6.8, {}}};
        done(text);
    };
    s.recognize = [&](std::vector<float>, std::function<void(std::expected<QString, QString>)> done) {
        ++stretchRuns;
        done(QStringLiteral("a stretch heard again"));
    };
    processor->setServices(s);

    MeetingRecording meeting;
    meeting.audioURL = QUrl::fromLocalFile(path);
    meeting.duration = 7;
    storage->addMeeting(meeting);
    const auto out = process(meeting);
    ASSERT_TRUE(out) << MeetingProcessor::description(out.error()).toStdString();
    EXPECT_EQ(wholeFileRuns, 1);
    EXPECT_EQ(stretchRuns, 0) << "the audio is recognised once";
    ASSERT_TRUE(out->transcript);
    const auto& turns = out->transcript->segments;
    ASSERT_EQ(turns.size(), 2) << out->transcript->plainText().toStdString();
    EXPECT_EQ(turns[0].text.toStdString(), "Good morning. So,");
    EXPECT_EQ(turns[1].text.toStdString(), "yes indeed. The numbers.");
    EXPECT_NE(turns[0].speaker.id, turns[1].speaker.id);
    EXPECT_EQ(out->transcript->speakers.size(), 2);
}
