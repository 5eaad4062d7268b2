// Hold, double press, toggle, shortcut abort and agent cool-down of the dictation and agent
// keys, on a fake clock.

#include "HotkeyTestSupport.h"

using namespace std::chrono_literals;

// ---- hold --------------------------------------------------------------------------------------

struct HoldCase {
    int heldMs;
    bool starts;
};

class HotkeyHold : public HotkeyFixture, public testing::WithParamInterface<HoldCase> {};

TEST_P(HotkeyHold, StartsAfterTheThresholdAndStopsAtRelease)
{
    const HoldCase c = GetParam();
    globeDown();
    after(c.heldMs);
    EXPECT_EQ(manager->isHotkeyActive(), c.starts);
    EXPECT_EQ(manager->dictationHotkeyPressed(), c.starts);
    globeUp();
    after(500);
    if (c.starts) {
        EXPECT_EQ(calls, QStringList({"start", "stop"}));
        EXPECT_TRUE(logged("HOLD DETECTED - Starting dictation!"));
        EXPECT_TRUE(logged("Hold mode - stopping dictation on release"));
    } else {
        EXPECT_TRUE(calls.isEmpty()) << calls.join(',').toStdString();
    }
    EXPECT_FALSE(manager->isHotkeyActive());
}

INSTANTIATE_TEST_SUITE_P(Durations, HotkeyHold,
                         testing::Values(HoldCase{100, false}, HoldCase{149, false}, HoldCase{150, true}, HoldCase{300, true}));

// A busy machine can hand a press and its release over together, after the key is up: the
// events' own times (the X server's) tell whether it was a hold, not when they arrived.
struct LateHoldCase {
    const char* key;
    int heldMs; // between the press's and the release's server times
    QStringList calls;
};

class HotkeyLateHold : public HotkeyFixture, public testing::WithParamInterface<LateHoldCase> {};

TEST_P(HotkeyLateHold, PressAndReleaseArrivingTogetherCountByTheirTimes)
{
    const LateHoldCase c = GetParam();
    const quint32 pressedAt = 4294967000u; // the server's clock wraps in between
    auto at = [](KeyEvent e, quint32 time) {
        e.time = time;
        return e;
    };
    if (QString::fromLatin1(c.key) == u"caps") {
        manager->setupHotkeys();
        manager->updateDictationHotkey(KeyCodes::capsLockKey, 0, Style::hold);
        manager->handleKeyEvent(at(KeyEvent::flagsChanged(KeyCodes::capsLockKey, 0, true), pressedAt));
        manager->handleKeyEvent(at(KeyEvent::flagsChanged(KeyCodes::capsLockKey, 0, false), pressedAt + quint32(c.heldMs)));
    } else if (QString::fromLatin1(c.key) == u"agent") {
        manager->handleKeyEvent(at(KeyEvent::flagsChanged(58, KeyCodes::shiftFlag | KeyCodes::optionFlag, true), pressedAt));
        manager->handleKeyEvent(at(KeyEvent::flagsChanged(58, KeyCodes::shiftFlag, false), pressedAt + quint32(c.heldMs)));
        manager->handleKeyEvent(at(KeyEvent::flagsChanged(56, 0, false), pressedAt + quint32(c.heldMs)));
    } else {
        manager->handleKeyEvent(at(KeyEvent::flagsChanged(63, KeyCodes::globeFlag, true), pressedAt));
        manager->handleKeyEvent(at(KeyEvent::flagsChanged(63, 0, false), pressedAt + quint32(c.heldMs)));
    }
    after(500);
    EXPECT_EQ(calls, c.calls);
    EXPECT_FALSE(manager->isHotkeyActive());
}

INSTANTIATE_TEST_SUITE_P(Keys, HotkeyLateHold,
                         testing::Values(LateHoldCase{"globe", 300, {"start", "stop"}}, LateHoldCase{"globe", 150, {"start", "stop"}},
                                         LateHoldCase{"globe", 149, {}}, LateHoldCase{"caps", 300, {"start", "stop"}},
                                         LateHoldCase{"caps", 60, {}}, LateHoldCase{"agent", 300, {"startAgent", "stop"}},
                                         LateHoldCase{"agent", 100, {}}));

TEST_F(HotkeyFixture, HoldOfGlobeWithAnotherModifierIsNoDictationPress)
{
    // Globe plus Shift is not the binding exactly: nothing is pressed, nothing starts.
    globeDown(KeyCodes::shiftFlag);
    after(300);
    globeUp();
    EXPECT_TRUE(calls.isEmpty());
}

// ---- double press -------------------------------------------------------------------------------

struct DoubleCase {
    int pressToPressMs;
    bool toggles;
};

class HotkeyDoublePress : public HotkeyFixture, public testing::WithParamInterface<DoubleCase> {};

TEST_P(HotkeyDoublePress, TogglesOnlyInsideTheWindow)
{
    const DoubleCase c = GetParam();
    tapGlobe(50);
    after(c.pressToPressMs - 50);
    tapGlobe(50);
    after(1000);
    if (c.toggles) {
        EXPECT_EQ(calls, QStringList({"start"})); // keeps running after both releases
        EXPECT_TRUE(logged("Double-press detected - toggling dictation"));
        EXPECT_TRUE(manager->isHotkeyActive());
    } else {
        EXPECT_TRUE(calls.isEmpty()) << calls.join(',').toStdString();
        EXPECT_FALSE(logged("Double-press detected - toggling dictation"));
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, HotkeyDoublePress,
                         testing::Values(DoubleCase{300, true}, DoubleCase{399, true}, DoubleCase{400, false}, DoubleCase{450, false}));

TEST_F(HotkeyFixture, SecondDoublePressStopsAToggledDictation)
{
    tapGlobe();
    after(250);
    tapGlobe();
    after(2000);
    // A single press in toggle mode: the hold timer fires and changes nothing.
    globeDown();
    after(300);
    globeUp();
    EXPECT_EQ(calls, QStringList({"start"}));
    after(1000);
    tapGlobe();
    after(250);
    tapGlobe();
    EXPECT_EQ(calls, QStringList({"start", "stop"}));
    EXPECT_TRUE(logged("Toggle: Stopping dictation"));
    EXPECT_FALSE(manager->isHotkeyActive());
}

TEST_F(HotkeyFixture, DoubleTapStyleNeverHoldsButToggles)
{
    manager->updateDictationHotkey(63, KeyCodes::globeFlag, Style::doubleTap);
    globeDown();
    after(1000);
    globeUp();
    EXPECT_TRUE(calls.isEmpty());
    after(1000);
    tapGlobe();
    after(200);
    tapGlobe();
    EXPECT_EQ(calls, QStringList({"start"}));
}

// ---- shortcut abort -------------------------------------------------------------------------------

TEST_F(HotkeyFixture, LetterDuringPendingHoldCancelsItAndIsNotConsumed)
{
    globeDown();
    after(100);
    EXPECT_FALSE(key(0, KeyCodes::globeFlag)); // Globe-A reaches the focused app
    after(300);
    globeUp();
    EXPECT_TRUE(calls.isEmpty());
    // The press record was cleared too: a press right after is no double press.
    globeDown();
    EXPECT_FALSE(logged("Double-press detected - toggling dictation"));
}

struct AbortCase {
    int afterStartMs;
    bool aborts;
};

class HotkeyShortcutAbort : public HotkeyFixture, public testing::WithParamInterface<AbortCase> {};

TEST_P(HotkeyShortcutAbort, KeySoonAfterHoldStartAbortsDictation)
{
    globeDown();
    after(150); // dictation starts
    after(GetParam().afterStartMs);
    key(0, KeyCodes::globeFlag);
    const QStringList expected = GetParam().aborts ? QStringList{"start", "stop"} : QStringList{"start"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(logged("Key pressed right after hold start - treating as a shortcut, aborting dictation"), GetParam().aborts);
}

INSTANTIATE_TEST_SUITE_P(Delays, HotkeyShortcutAbort,
                         testing::Values(AbortCase{300, true}, AbortCase{499, true}, AbortCase{500, false}, AbortCase{600, false}));

// ---- agent key and cool-down -------------------------------------------------------------------

TEST_F(HotkeyFixture, AgentHoldStartsAgentDictationAndReleaseStopsIt)
{
    agentDown();
    after(300);
    EXPECT_EQ(calls, QStringList({"startAgent"}));
    EXPECT_TRUE(manager->isHotkeyActive());
    EXPECT_TRUE(manager->dictationHotkeyPressed());
    agentUp();
    EXPECT_EQ(calls, QStringList({"startAgent", "stop"}));
    EXPECT_FALSE(manager->isHotkeyActive());
}

struct CooldownCase {
    int afterReleaseMs;
    bool skipped;
};

class HotkeyAgentCooldown : public HotkeyFixture, public testing::WithParamInterface<CooldownCase> {};

TEST_P(HotkeyAgentCooldown, GlobeRightAfterAgentReleaseIsSkipped)
{
    agentDown();
    after(50);
    agentUp();
    after(GetParam().afterReleaseMs);
    globeDown();
    EXPECT_EQ(logged("Skipping Direct mode - in Agent cooldown period"), GetParam().skipped);
    EXPECT_EQ(logged("Dictation modifier pressed - starting hold timer (0.15s)"), !GetParam().skipped);
}

INSTANTIATE_TEST_SUITE_P(Delays, HotkeyAgentCooldown,
                         testing::Values(CooldownCase{200, true}, CooldownCase{299, true}, CooldownCase{300, false}, CooldownCase{400, false}));

TEST_F(HotkeyFixture, GlobeHoldWhileAgentCombinationHeldStartsNothing)
{
    globeDown();
    after(50);
    // Shift-Option joins while Globe is down: the agent press drops the dictation hold.
    manager->handleKeyEvent(KeyEvent::flagsChanged(58, KeyCodes::globeFlag | KeyCodes::shiftFlag | KeyCodes::optionFlag, true));
    after(200);
    EXPECT_EQ(calls, QStringList({"startAgent"}));
    EXPECT_FALSE(calls.contains("start"));
}

TEST_F(HotkeyFixture, GlobeHoldTimerSkipsWhileAgentCombinationIsHeld)
{
    // With a double-tap agent key the agent press leaves the dictation hold timer running.
    manager->updateAgentHotkey(KeyCodes::noKey, KeyCodes::shiftFlag | KeyCodes::optionFlag, Style::doubleTap);
    globeDown();
    manager->handleKeyEvent(KeyEvent::flagsChanged(58, KeyCodes::globeFlag | KeyCodes::shiftFlag | KeyCodes::optionFlag, true));
    manager->handleKeyEvent(KeyEvent::flagsChanged(56, KeyCodes::globeFlag | KeyCodes::shiftFlag | KeyCodes::optionFlag, true));
    after(300);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(HotkeyFixture, AgentModeOffLeavesShiftOptionInertAndGlobeWorking)
{
    settings.setBool("agentModeEnabled", false);
    agentDown();
    after(300);
    agentUp();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(logged("Agent mode is disabled in settings, ignoring hotkey"));
    globeDown();
    after(200);
    globeUp();
    EXPECT_EQ(calls, QStringList({"start", "stop"}));
}

// ---- session state follows the app's dictation -------------------------------------------------

TEST_F(HotkeyFixture, HoldWorksAgainAfterAToggledDictationEndedElsewhere)
{
    tapGlobe();
    after(250);
    tapGlobe();
    ASSERT_EQ(calls, QStringList({"start"}));
    // The stop hotkey (or the app's own button) ends it, not a toggle.
    manager->setAppStateValues(Activity::idle, false, false, false);
    EXPECT_FALSE(manager->isHotkeyActive());
    after(1000);
    globeDown();
    after(200);
    globeUp();
    EXPECT_EQ(calls, QStringList({"start", "start", "stop"}));
}

TEST_F(HotkeyFixture, StaleToggleFlagDoesNotBlockHoldWhenStartNeverRan)
{
    // The app refused to start (no model, say) and never left idle.
    appFollows = false;
    tapGlobe();
    after(250);
    tapGlobe();
    ASSERT_EQ(calls, QStringList({"start"}));
    after(1000);
    globeDown();
    after(200);
    EXPECT_EQ(calls, QStringList({"start", "start"}));
}

TEST_F(HotkeyFixture, AgentDictationStartedByDoublePressRunsUntilToggledOff)
{
    agentDown();
    after(50);
    agentUp();
    after(300);
    agentDown();
    ASSERT_EQ(calls, QStringList({"startAgent"}));
    after(50);
    agentUp(); // the release after the double press does not stop it
    after(1000);
    EXPECT_EQ(calls, QStringList({"startAgent"}));
    EXPECT_TRUE(manager->isHotkeyActive());
    agentDown();
    after(50);
    agentUp();
    after(200);
    agentDown();
    EXPECT_EQ(calls, QStringList({"startAgent", "stop"}));
    EXPECT_TRUE(logged("Agent toggle: Stopping agent dictation"));
}

TEST_F(HotkeyFixture, KeyBindingTogglesDictation)
{
    manager->updateDictationHotkey(2, KeyCodes::commandFlag | KeyCodes::shiftFlag, Style::hold);
    EXPECT_TRUE(key(2, KeyCodes::commandFlag | KeyCodes::shiftFlag));
    EXPECT_TRUE(key(2, KeyCodes::commandFlag | KeyCodes::shiftFlag));
    EXPECT_EQ(calls, QStringList({"start", "stop"}));
    // Modifier presses of a key binding never start a hold.
    manager->handleKeyEvent(KeyEvent::flagsChanged(55, KeyCodes::commandFlag | KeyCodes::shiftFlag, true));
    after(500);
    EXPECT_EQ(calls.size(), 2);
}

// A toggle while the last dictation is still being recognised or typed starts the next one (it
// is recorded, and goes in after that one); only a toggle while listening stops. Both toggles:
// a key binding, and a double press of the dictation key.
TEST_F(HotkeyFixture, AToggleWhileTheLastDictationIsInDeliveryStartsTheNext)
{
    // The dictation key pressed twice.
    manager->setAppStateValues(Activity::processing, false, false, false);
    tapGlobe();
    after(250);
    tapGlobe();
    EXPECT_EQ(calls, QStringList({"start"}));
    EXPECT_TRUE(manager->isHotkeyActive());
    after(1000);
    tapGlobe();
    after(250);
    tapGlobe();
    EXPECT_EQ(calls, QStringList({"start", "stop"}));

    // A key binding.
    calls.clear();
    manager->updateDictationHotkey(2, KeyCodes::commandFlag | KeyCodes::shiftFlag, Style::hold);
    manager->setAppStateValues(Activity::processing, false, false, false);
    key(2, KeyCodes::commandFlag | KeyCodes::shiftFlag);
    EXPECT_EQ(calls, QStringList({"start"}));
    key(2, KeyCodes::commandFlag | KeyCodes::shiftFlag);
    EXPECT_EQ(calls, QStringList({"start", "stop"}));
}

// The app's state reaches the hotkeys' thread after a moment: a toggle that stops a dictation
// and the next one, pressed before the state says the first is being recognised, start the next
// dictation instead of stopping the first again (under load the second dictation was lost).
TEST_F(HotkeyFixture, ATogglePressedBeforeTheStopReachesTheStateStartsTheNext)
{
    appFollows = false; // the state comes later, as it does from the main thread
    manager->updateDictationHotkey(2, KeyCodes::commandFlag | KeyCodes::shiftFlag, Style::hold);
    manager->setAppStateValues(Activity::listening, true, false, false);
    key(2, KeyCodes::commandFlag | KeyCodes::shiftFlag);
    EXPECT_EQ(calls, QStringList({"stop"}));
    key(2, KeyCodes::commandFlag | KeyCodes::shiftFlag);
    EXPECT_EQ(calls, QStringList({"stop", "start"}));
}
