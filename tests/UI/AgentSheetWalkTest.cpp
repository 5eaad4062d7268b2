// The Agent Mode question with the real model downloads against a loopback model hub serving a
// tiny GGUF: the first agent start raises the sheet, the local model is fetched and chosen, and
// agent dictation starts; "Cancel" while the model downloads starts nothing, even when the
// download then succeeds.
// Runs in its own ctest entry (UIAgentSheetWalk: a sound server of its own).

#include "State/AppState.h"
#include "Dictation/DictationEngine.h"
#include "Platform/SettingsStore.h"
#include "Platform/Workspace.h"
#include "UI/MainWindow/MainView.h"
#include "UI/MainWindow/MainWindow.h"
#include "UI/Onboarding/AgentModeOnboardingView.h"
#include "UI/Onboarding/OnboardingLogic.h"

#include "Models/HubTestServer.h"
#include "Models/LlamaTestModels.h"
#include "UITestSupport.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
constexpr quint64 kMemory = quint64(32) << 30;

class UIAgentSheetWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_UI_AGENT_WALK"))
            GTEST_SKIP() << "runs in the UIAgentSheetWalk ctest entry (a sound server of its own)";
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
        ASSERT_TRUE(hub.listen());
        settings().setString("modelHubBaseURL", hub.baseUrl());
        const auto m = Onboarding::recommendedAgentModel(ModelDefinition::models(ModelCategory::llm, &settings()), Onboarding::wholeGiB(kMemory));
        ASSERT_TRUE(m.has_value());
        model = *m;
        QFile gguf(LlamaTestModels::gemma());
        ASSERT_TRUE(gguf.open(QIODevice::ReadOnly));
        hub.addFile(QUrl(model.huggingFaceURL).path().mid(1), *model.ggufFilename, gguf.readAll());

        state = &AppState::shared();
        state->permissionStatus().setHasMicrophonePermission(true);
        ScreenServices services = ScreenServices::system();
        services.physicalMemoryBytes = [] { return kMemory; };
        window = std::make_unique<MainWindow>(*state, mainWindowContent(), services);
    }
    void TearDown() override
    {
        AgentModeOnboardingView::resumeDelayMs = 300;
        AgentModeOnboardingView::settleDelayMs = 500;
    }
    static SettingsStore& settings() { return SettingsStore::shared(); }
    AgentModeOnboardingView* raiseSheet()
    {
        // The sheet is asked for from inside this app: while another app has the X focus the
        // first agent press records at once instead. The test holds the X input lock, so no
        // other test's window takes the focus meanwhile; one left from before must be gone.
        const bool noOtherApp = TestSupport::waitFor([] {
            const auto front = Workspace::shared().frontmostApplication();
            return !front || Workspace::isThisApp(*front);
        }, 30s);
        EXPECT_TRUE(noOtherApp) << "another app holds the X focus";
        if (!noOtherApp)
            return nullptr;
        state->startDictation(TranscriptionMode::agent);
        settle();
        return qobject_cast<AgentModeOnboardingView*>(window->mainView()->presentedSheet(3));
    }

    HubTestServer hub;
    ModelDefinition model;
    AppState* state = nullptr;
    std::unique_ptr<MainWindow> window;
};
}

TEST_F(UIAgentSheetWalk, TheFirstAgentStartAsksFetchesTheModelAndDictates)
{
    AgentModeOnboardingView* sheet = raiseSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(state->dictationEngine()->isListening());
    EXPECT_EQ(sheet->recommendedAgentModel()->id, model.id);
    EXPECT_EQ(sheet->primaryButtonTitle(), QString("Download & Enable"));
    sheet->continueWithSelection();
    EXPECT_TRUE(sheet->isDownloading());
    ASSERT_TRUE(TestSupport::waitFor([&] { return state->dictationEngine()->isListening(); }, 60s));
    EXPECT_EQ(state->dictationStatus().transcriptionMode(), TranscriptionMode::agent);
    EXPECT_TRUE(state->modelSelection().downloadedModels().contains(model.id));
    EXPECT_EQ(state->modelSelection().selectedLLMModel(), model.id);
    EXPECT_FALSE(settings().boolOr("useAppleIntelligenceForAgent", true));
    EXPECT_TRUE(settings().boolOr("hasShownAgentOnboarding", false));
    EXPECT_FALSE(state->windowState().showAgentOnboarding());
    EXPECT_EQ(hub.requestCount(*model.ggufFilename), 1);
    state->stopDictation();
    TestSupport::waitFor([&] { return state->dictationStatus().dictationState().kind() == DictationState::Kind::idle; }, 60s);
}

TEST_F(UIAgentSheetWalk, CancelWhileTheModelDownloadsStartsNothing)
{
    AgentModeOnboardingView::resumeDelayMs = 0;
    AgentModeOnboardingView::settleDelayMs = 0;
    const QString before = state->modelSelection().selectedLLMModel();
    AgentModeOnboardingView* sheet = raiseSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->continueWithSelection();
    sheet->cancelAgentOnboarding();
    // The download goes on and succeeds; nothing is chosen and nothing records.
    ASSERT_TRUE(TestSupport::waitFor([&] { return state->modelSelection().downloadedModels().contains(model.id); }, 60s));
    settle();
    settle();
    EXPECT_FALSE(state->dictationEngine()->isListening());
    EXPECT_FALSE(state->pendingAgentModeActivation);
    EXPECT_EQ(state->modelSelection().selectedLLMModel(), before);
    EXPECT_TRUE(settings().boolOr("hasShownAgentOnboarding", false));
    EXPECT_FALSE(state->windowState().showAgentOnboarding());
}
