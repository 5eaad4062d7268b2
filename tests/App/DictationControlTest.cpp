// The app state's dictation control: start and stop through a recording engine seam whose
// completions the test releases by hand, so every interleaving of the state table is reachable.

#include "AppStateFixture.h"

#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

#include "Platform/SharedRegistry.h"
#include "State/AppWiring.h"
#include "System/PermissionsManager.h"

using namespace std::chrono_literals;

namespace {

struct FakeDictationEngine {
    QList<AppState::DictationAccess::Done> pendingStarts;
    QList<AppState::DictationAccess::Done> pendingStops;
    QList<std::function<void(bool)>> permissionRequests;
    QList<bool> diarization;
    int readAloudStops = 0;

    AppState::DictationAccess access()
    {
        AppState::DictationAccess a;
        a.startListening = [this](AppState::DictationAccess::Done done) { pendingStarts.append(std::move(done)); };
        a.stopListening = [this](AppState::DictationAccess::Done done) { pendingStops.append(std::move(done)); };
        a.setEnableDiarization = [this](bool on) { diarization.append(on); };
        a.requestMicrophonePermission = [this](std::function<void(bool)> done) { permissionRequests.append(std::move(done)); };
        a.stopReadAloud = [this](AppState::DictationAccess::Done done) {
            ++readAloudStops;
            done();
        };
        return a;
    }
    void finishStart() { pendingStarts.takeFirst()(); }
    void finishStop() { pendingStops.takeFirst()(); }
};

class DictationControlTest : public ::testing::Test {
protected:
    AppState& make(bool microphone = true)
    {
        AppState::Dependencies d;
        d.settings = world.settings.get();
        d.clock = &world.clock;
        d.debug = &world.debug;
        d.workspace = &world.workspace;
        d.physicalMemoryBytes = [] { return quint64(32) << 30; };
        d.models = world.models.access();
        d.speech = world.speech.access();
        d.dictation = engine.access();
        if (permissionsService)
            d.dictation->requestMicrophonePermission = nullptr; // the app's own permissions service asks
        d.dataFolder = TestSupport::homeFolder() + QStringLiteral("/data/Halcyra");
        world.state = std::make_unique<AppState>(d);
        world.state->permissionStatus().setHasMicrophonePermission(microphone);
        world.models.downloaded = {world.state->modelSelection().selectedSTTModel()};
        return *world.state;
    }
    bool logged(const QString& message)
    {
        for (const auto& entry : world.logs())
            if (entry.message == message)
                return true;
        return false;
    }

    AppStateWorld world;
    FakeDictationEngine engine;
    bool permissionsService = false;
};

using Kind = DictationState::Kind;

TEST_F(DictationControlTest, StateTableOfStartsAndStops)
{
    AppState& s = make();
    // idle --stop--> idle, warning only
    s.stopDictation();
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::idle);
    EXPECT_TRUE(engine.pendingStops.isEmpty());
    EXPECT_TRUE(logged("Already idle, nothing to stop"));

    // idle --start--> listening
    s.startDictation();
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::listening);
    EXPECT_TRUE(s.dictationStatus().isListening());
    ASSERT_EQ(engine.pendingStarts.size(), 1);
    engine.finishStart();

    // listening --start--> listening, duplicate line only
    s.startDictation();
    EXPECT_EQ(engine.pendingStarts.size(), 0);
    EXPECT_TRUE(logged("Already listening, ignoring duplicate start"));

    // listening --stop--> processing --engine done--> idle
    s.stopDictation();
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::processing);
    EXPECT_FALSE(s.dictationStatus().isListening());
    engine.finishStop();
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::idle);

    // processing --start--> listening: the next dictation records while the last one is still
    // recognised; the last one's late completion leaves the new one listening, and the new
    // one's own ends it.
    s.startDictation();
    engine.finishStart();
    s.stopDictation();
    s.startDictation();
    EXPECT_TRUE(logged("The last dictation is still in delivery; this one is recorded and goes in after it"));
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::listening);
    ASSERT_EQ(engine.pendingStarts.size(), 1);
    engine.finishStart();
    engine.finishStop();
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::listening);
    s.stopDictation();
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::processing);
    engine.finishStop();
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::idle);

    // error --stop--> idle; error --start--> listening
    s.dictationStatus().setDictationState(DictationState::error("broken"));
    s.stopDictation();
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::idle);
    s.dictationStatus().setDictationState(DictationState::error("broken"));
    s.startDictation();
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::listening);
}

TEST_F(DictationControlTest, MicrophoneRefusedGivesErrorAndGrantRestarts)
{
    AppState& s = make(false);
    s.startDictation();
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::idle);
    ASSERT_EQ(engine.permissionRequests.size(), 1);
    engine.permissionRequests.takeFirst()(false);
    EXPECT_EQ(s.dictationStatus().dictationState(), DictationState::error(AppState::microphoneDeniedMessage()));
    EXPECT_FALSE(s.dictationStatus().isListening());
    EXPECT_TRUE(engine.pendingStarts.isEmpty());

    s.startDictation();
    ASSERT_EQ(engine.permissionRequests.size(), 1);
    engine.permissionRequests.takeFirst()(true);
    EXPECT_TRUE(s.permissionStatus().hasMicrophonePermission());
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::listening);
    EXPECT_EQ(engine.pendingStarts.size(), 1);
}

TEST_F(DictationControlTest, MicrophoneRequestGoesToThePermissionsService)
{
    permissionsService = true;
    AppState& s = make(false);
    QString microphoneProblem = QStringLiteral("No microphone could be opened (test)");
    const auto granted = [] { return QString(); };
    // The sound server may be slow to answer: a dictation's start never probes on the main thread.
    std::atomic<bool> started{false};
    std::atomic<int> probesOnMainThread{0};
    QThread* main = QThread::currentThread();
    auto microphone = [&] {
        if (started && QThread::currentThread() == main)
            ++probesOnMainThread;
        return microphoneProblem;
    };
    auto& permissions = SharedRegistry::install<PermissionsManager>(std::make_unique<PermissionsManager>(
        PermissionsManager::Dependencies{microphone, granted, granted, granted}));
    started = true;
    wirePermissions(s, permissions);
    QSignalSpy help(&permissions, &PermissionsManager::helpRequested);

    // No microphone opens: the error state, the help for the microphone, no recording.
    s.startDictation();
    TestSupport::waitFor([&] { return s.dictationStatus().dictationState().kind() == Kind::error; }, 2s);
    EXPECT_EQ(s.dictationStatus().dictationState(), DictationState::error(AppState::microphoneDeniedMessage()));
    EXPECT_FALSE(s.permissionStatus().hasMicrophonePermission());
    EXPECT_EQ(help.count(), 1);
    EXPECT_TRUE(engine.pendingStarts.isEmpty());

    // Once one opens, the same start records.
    microphoneProblem.clear();
    s.startDictation();
    TestSupport::waitFor([&] { return s.dictationStatus().dictationState().kind() == Kind::listening; }, 2s);
    EXPECT_TRUE(s.permissionStatus().hasMicrophonePermission());
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::listening);
    EXPECT_EQ(engine.pendingStarts.size(), 1);
    EXPECT_EQ(probesOnMainThread.load(), 0);
}

TEST_F(DictationControlTest, SecondStopForcesIdleAfterHalfASecond)
{
    AppState& s = make();
    s.startDictation();
    engine.finishStart();
    s.stopDictation();
    s.stopDictation();
    world.clock.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::processing);
    world.clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::idle);
    EXPECT_TRUE(logged("Forcing state to idle after timeout"));
}

TEST_F(DictationControlTest, LateStopCompletionLeavesANewerDictationRunning)
{
    AppState& s = make();
    s.startDictation();
    engine.finishStart();
    s.stopDictation();          // the engine's stop hangs
    s.stopDictation();          // arms the time-out
    world.clock.advance(std::chrono::milliseconds(500));
    ASSERT_EQ(s.dictationStatus().dictationState().kind(), Kind::idle);

    s.startDictation();         // a new dictation begins
    engine.finishStart();
    ASSERT_EQ(s.dictationStatus().dictationState().kind(), Kind::listening);
    engine.finishStop();        // the old stop finally returns
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::listening);

    // The new dictation can still be stopped, so the recorder is not left running.
    s.stopDictation();
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::processing);
    ASSERT_EQ(engine.pendingStops.size(), 1);
    engine.finishStop();
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::idle);
}

TEST_F(DictationControlTest, LoadingStatusUntilEngineStartReturns)
{
    struct Case {
        QString model;
        FakeSpeech::Engine loadedEngine;
        bool showsLoading;
    };
    const QList<Case> cases = {
        {"parakeet-tdt-v3", FakeSpeech::Engine::whisper, true},
        {"parakeet-tdt-v3", FakeSpeech::Engine::parakeet, false},
        {"nemotron-streaming-en-560", FakeSpeech::Engine::parakeet, true},
        {"whisper-small-mlx", FakeSpeech::Engine::whisper, false},
        {"other-model", FakeSpeech::Engine::parakeet, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model.toStdString());
        world.speech.loaded = {c.loadedEngine};
        AppState& s = make();
        s.modelSelection().setSelectedSTTModel(c.model);
        s.startDictation();
        EXPECT_EQ(s.dictationStatus().processingStatus().has_value(), c.showsLoading);
        engine.finishStart();
        EXPECT_FALSE(s.dictationStatus().processingStatus().has_value());
        s.stopDictation();
        engine.finishStop();
    }
}

TEST_F(DictationControlTest, TranscriptKeptOnlyWhenStartedFromTheApp)
{
    AppState& s = make();
    s.meetingState().setEnableDiarization(true);
    for (bool inApp : {true, false}) {
        SCOPED_TRACE(inApp);
        world.workspace.front = inApp ? FakeWorkspace::thisApp() : FakeWorkspace::app(4242, "org.example.editor");
        s.startDictation();
        EXPECT_EQ(s.dictationStatus().dictationStartedFromApp(), inApp);
        EXPECT_EQ(engine.diarization.last(), inApp);
        engine.finishStart();
        s.dictationStatus().setCurrentTranscript("hello there");
        s.stopDictation();
        engine.finishStop();
        EXPECT_EQ(s.dictationStatus().currentTranscript(), inApp ? QString("hello there") : QString());
        EXPECT_FALSE(s.dictationStatus().dictationStartedFromApp());
    }
}

TEST_F(DictationControlTest, AgentModeWaitsForOnboardingThenStarts)
{
    AppState& s = make();
    s.startDictation(TranscriptionMode::agent);
    EXPECT_TRUE(s.windowState().showAgentOnboarding());
    EXPECT_TRUE(s.pendingAgentModeActivation);
    EXPECT_EQ(s.dictationStatus().transcriptionMode(), TranscriptionMode::direct);
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::idle);

    world.store().setBool("hasShownAgentOnboarding", true);
    s.agentOnboardingFinished();
    EXPECT_FALSE(s.pendingAgentModeActivation);
    EXPECT_EQ(s.dictationStatus().transcriptionMode(), TranscriptionMode::agent);
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::listening);

    engine.finishStart();
    s.stopDictation();
    engine.finishStop();
    s.startDictation(TranscriptionMode::agent);
    EXPECT_TRUE(logged("Starting dictation in Agent mode"));
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::listening);
}

// The first agent press while another app has the focus records at once (the sheet would take
// the focus from that app while the user speaks); the setup is offered by a focus-free hint once
// the dictation is over, and once a run.
TEST_F(DictationControlTest, FirstAgentPressInAnotherAppRecordsAtOnceAndOffersTheSetupAfter)
{
    AppState& s = make();
    world.workspace.front = FakeWorkspace::app(4242, "org.example.editor");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        s.startDictation(TranscriptionMode::agent);
        EXPECT_FALSE(s.windowState().showAgentOnboarding());
        EXPECT_FALSE(s.pendingAgentModeActivation);
        EXPECT_EQ(s.dictationStatus().transcriptionMode(), TranscriptionMode::agent);
        EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::listening);
        engine.finishStart();
        EXPECT_FALSE(s.notices().showAgentSetupHint()) << "no hint while the user speaks";
        s.stopDictation();
        EXPECT_FALSE(s.notices().showAgentSetupHint()) << "no hint before the text has landed";
        engine.finishStop();
        EXPECT_EQ(s.notices().showAgentSetupHint(), round == 0);
        EXPECT_FALSE(s.windowState().showAgentOnboarding());
        s.notices().setShowAgentSetupHint(false);
    }
}

TEST_F(DictationControlTest, StopAllClearsEverythingAndStopsBothEngines)
{
    AppState& s = make();
    s.startDictation();
    engine.finishStart();
    s.readAloudStatus().setIsReading(true);
    s.readAloudStatus().setTtsChunkInfo("2/5");
    s.dictationStatus().setCurrentTranscript("partial");
    s.stopAll();
    EXPECT_EQ(s.dictationStatus().dictationState().kind(), Kind::idle);
    EXPECT_FALSE(s.dictationStatus().isListening());
    EXPECT_FALSE(s.readAloudStatus().isReading());
    EXPECT_TRUE(s.readAloudStatus().ttsChunkInfo().isEmpty());
    EXPECT_TRUE(s.dictationStatus().currentTranscript().isEmpty());
    ASSERT_EQ(engine.pendingStops.size(), 1);
    EXPECT_EQ(engine.readAloudStops, 0);
    engine.finishStop();
    EXPECT_EQ(engine.readAloudStops, 1);
}

} // namespace

#include "App/DictationOverlayBinder.h"

namespace {
TEST_F(DictationControlTest, OverlayFollowsTheDictationState)
{
    AppState& s = make();
    DictationOverlayView view;
    DictationOverlayBinder binder(s, &view);
    s.dictationStatus().setDictationState(DictationState::error("No microphone"));
    auto v = DictationOverlayBinder::stateFrom(s);
    EXPECT_EQ(v.phase, DictationOverlayView::Phase::error);
    EXPECT_EQ(v.errorMessage, "No microphone");
    s.startDictation(TranscriptionMode::direct);
    s.dictationStatus().setCurrentTranscript("twelve apples");
    v = DictationOverlayBinder::stateFrom(s);
    EXPECT_EQ(v.phase, DictationOverlayView::Phase::listening);
    EXPECT_EQ(v.currentTranscript, "twelve apples");
    EXPECT_FALSE(v.agentMode);
}
} // namespace
