// Agent mode wired to the app state: the agent's cards reach the result overlay, its model picker
// request opens the picker, and a command waiting for Run is dropped by a newer card from the
// dictation or by closing the overlay.

#include "State/AppState.h"
#include "State/AppWiringAgent.h"
#include "Assistant/AgentService.h"
#include "Platform/SettingsStore.h"

#include "AppStateFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {
AgentService::Dependencies quietAgent()
{
    AgentService::Dependencies env;
    env.shellFolder = TestSupport::homeFolder();
    env.localModelID = [] { return std::nullopt; };
    env.isSystemCommand = [](const QString&) { return false; };
    return env;
}
}

TEST(AgentWiring, CardsPickerAndDroppedCommands)
{
    AppStateWorld world;
    AppState& state = world.make();
    SettingsStore::shared().setBool("agentEnableShellCommands", true);
    AgentService agent(quietAgent());
    const auto connections = wireAgent(state, agent);

    agent.handleAgentMode("run touch x", [](bool) {});
    ASSERT_TRUE(agent.pendingCommand());
    ASSERT_TRUE(state.windowState().resultOverlayContent());
    EXPECT_EQ(state.windowState().resultOverlayContent()->title, "Run This Command?");
    EXPECT_TRUE(state.windowState().showResultOverlay());
    EXPECT_TRUE(agent.pendingCommand()) << "its own card must not drop it";

    // Closing the overlay drops it.
    state.windowState().setShowResultOverlay(false);
    EXPECT_FALSE(agent.pendingCommand());

    // A card of the dictation's own (a newer result) drops it as well.
    agent.handleAgentMode("run touch x", [](bool) {});
    ASSERT_TRUE(agent.pendingCommand());
    state.windowState().setResultOverlayContent(AppState::AgentResultContent{"I didn't understand", "I heard: \"x\"", std::nullopt, "help"});
    EXPECT_FALSE(agent.pendingCommand());

    // No model: the picker opens.
    EXPECT_FALSE(state.windowState().showLLMModelSelector());
    agent.handleAgentMode("book a table for two tonight somewhere", [](bool) {});
    EXPECT_TRUE(state.windowState().showLLMModelSelector());
    EXPECT_EQ(state.windowState().resultOverlayContent()->title, "No AI Model Selected");
    for (const auto& c : connections)
        QObject::disconnect(c);
}
