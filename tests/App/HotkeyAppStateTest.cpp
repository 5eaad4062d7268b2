// The hotkeys follow the real AppState: the stop key's condition and the end of a dictation.

#include "AppStateFixture.h"
#include "HotkeyTestSupport.h"

#include "State/AppWiring.h"

TEST_F(HotkeyFixture, FollowsAppStateForTheStopKeyAndDictationEnd)
{
    AppStateWorld world;
    AppState& appState = world.make();
    manager->setupHotkeys();
    wireHotkeys(appState, *manager);
    EXPECT_TRUE(logged("Subscribed to AppState for ESC key handling"));
    EXPECT_FALSE(manager->processActive());

    struct Case {
        std::function<void()> change;
        bool active;
    } cases[] = {
        {[&] { appState.readAloudStatus().setIsReading(true); }, true},
        {[&] { appState.readAloudStatus().setIsReading(false); }, false},
        {[&] { appState.readAloudStatus().setIsGeneratingAudio(true); }, true},
        {[&] { appState.readAloudStatus().setIsGeneratingAudio(false); }, false},
        {[&] { appState.dictationStatus().setDictationState(DictationState::error("no microphone")); }, true},
        {[&] { appState.dictationStatus().setDictationState(DictationState::idle()); }, false},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(manager->processActive(), c.active);
        EXPECT_EQ(source->grabbed(KeyCodes::escapeKey, 0), c.active);
    }

    // A toggled dictation that the app ends itself ends the hotkey session too.
    appFollows = false;
    tapGlobe();
    after(250);
    tapGlobe();
    ASSERT_EQ(calls, QStringList({"start"}));
    appState.dictationStatus().setDictationState(DictationState::listening());
    EXPECT_TRUE(manager->isHotkeyActive());
    appState.dictationStatus().setDictationState(DictationState::idle());
    EXPECT_FALSE(manager->isHotkeyActive());
}
