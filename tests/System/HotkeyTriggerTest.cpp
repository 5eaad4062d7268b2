// Matching key events against the bindings: what fires, what is consumed, and which
// combinations are grabbed so that X11 consumes the same ones.

#include "HotkeyTestSupport.h"

using namespace KeyCodes;

namespace {
constexpr quint64 cmdShift = commandFlag | shiftFlag;
}

TEST_F(HotkeyFixture, EscapeIsTheStopKeyOnlyWhileSomethingRuns)
{
    manager->setupHotkeys();
    EXPECT_FALSE(key(escapeKey));
    EXPECT_FALSE(source->grabbed(escapeKey, 0));
    EXPECT_TRUE(calls.isEmpty());

    for (auto [activity, reading] : {std::pair{Activity::listening, false}, std::pair{Activity::idle, true}}) {
        manager->setAppStateValues(activity, false, reading, false);
        EXPECT_TRUE(source->grabbed(escapeKey, 0));
        EXPECT_TRUE(key(escapeKey));
        manager->setAppStateValues(Activity::idle, false, false, false);
    }
    EXPECT_EQ(calls, QStringList({"stopAll", "stopAll"}));
    EXPECT_FALSE(source->grabbed(escapeKey, 0));
}

TEST_F(HotkeyFixture, AutoCompleteKeysWhileASuggestionShows)
{
    manager->setupHotkeys();
    manager->setAppStateValues(Activity::listening, true, false, false); // Escape is also the stop key
    manager->setAutoCompleteActive(true);
    EXPECT_TRUE(source->grabbed(tabKey, 0));
    EXPECT_TRUE(source->grabbed(escapeKey, 0));

    struct Case {
        quint16 key;
        quint64 flags;
        bool consumed;
        const char* call;
    } cases[] = {
        {tabKey, 0, true, "accept"},
        {tabKey, shiftFlag, true, "accept"},
        {tabKey, controlFlag, false, nullptr},
        {tabKey, commandFlag, false, nullptr},
        {tabKey, optionFlag, false, nullptr}, // Alt+Tab is the window manager's
        {escapeKey, 0, true, "dismiss"}, // not also the stop key
        {returnKey, 0, false, "dismiss"},
        {upArrowKey, 0, false, "dismiss"},
        {leftArrowKey, 0, false, "dismiss"},
        {rightArrowKey, 0, false, nullptr}, // the keystroke monitor takes a word with it
    };
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_EQ(key(c.key, c.flags), c.consumed) << c.key << " " << c.flags;
        EXPECT_EQ(calls, c.call ? QStringList{c.call} : QStringList{}) << c.key << " " << c.flags;
    }
    manager->setAutoCompleteActive(false);
    EXPECT_FALSE(source->grabbed(tabKey, 0));
    calls.clear();
    EXPECT_FALSE(key(tabKey));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(HotkeyFixture, ReadAloudMatchesSideModifiersExactlyButIgnoresGlobe)
{
    struct Case {
        quint64 flags;
        bool fires;
    } cases[] = {
        {cmdShift, true},
        {cmdShift | globeFlag, true},
        {cmdShift | optionFlag, false},
        {commandFlag, false},
    };
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_EQ(key(1, c.flags), c.fires) << c.flags;
        EXPECT_EQ(calls, c.fires ? QStringList{"readAloud"} : QStringList{}) << c.flags;
    }
}

TEST_F(HotkeyFixture, AgentKeyBindingAllowsExtraModifiersDictationKeyBindingDoesNot)
{
    manager->updateAgentHotkey(0, cmdShift, Style::hold);      // ⇧⌘A
    manager->updateDictationHotkey(2, cmdShift, Style::hold);  // ⇧⌘D
    EXPECT_TRUE(key(0, cmdShift | optionFlag));
    EXPECT_FALSE(key(2, cmdShift | optionFlag));
    EXPECT_EQ(calls, QStringList({"startAgent"}));
}

TEST_F(HotkeyFixture, FunctionKeyDictationIgnoresGlobeOtherKeysDoNot)
{
    manager->updateDictationHotkey(96, 0, Style::hold); // F5
    EXPECT_TRUE(key(96, 0));
    EXPECT_TRUE(key(96, globeFlag));
    EXPECT_EQ(calls, QStringList({"start", "stop"}));
    manager->updateDictationHotkey(2, 0, Style::hold); // D
    EXPECT_FALSE(key(2, globeFlag));
    EXPECT_TRUE(key(2, 0));
}

TEST_F(HotkeyFixture, AgentKeyBindingIsLeftAloneWhileAgentModeIsOff)
{
    manager->setupHotkeys();
    manager->updateAgentHotkey(0, cmdShift, Style::hold);
    EXPECT_TRUE(source->grabbed(0, cmdShift));
    settings.setBool("agentModeEnabled", false);
    EXPECT_FALSE(source->grabbed(0, cmdShift));
    EXPECT_FALSE(key(0, cmdShift)); // reaches the focused app
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(logged("Agent mode is disabled in settings, ignoring hotkey"));
    settings.setBool("agentModeEnabled", true);
    EXPECT_TRUE(source->grabbed(0, cmdShift));
}

TEST_F(HotkeyFixture, CapsLockAsDictationKey)
{
    // With another dictation key Caps Lock passes untouched.
    EXPECT_FALSE(manager->handleKeyEvent(KeyEvent::flagsChanged(capsLockKey, 0, true)));
    EXPECT_EQ(source->capsLockClears, 0);

    manager->setupHotkeys();
    manager->updateDictationHotkey(capsLockKey, 0, Style::hold);
    EXPECT_FALSE(source->grabbed(capsLockKey, 0)); // a grab would swallow keys typed during the hold
    EXPECT_TRUE(manager->handleKeyEvent(KeyEvent::flagsChanged(capsLockKey, 0, true)));
    after(200);
    EXPECT_TRUE(manager->handleKeyEvent(KeyEvent::flagsChanged(capsLockKey, 0, false)));
    EXPECT_EQ(calls, QStringList({"start", "stop"}));
    EXPECT_EQ(source->capsLockClears, 2);
    EXPECT_EQ(manager->dictationHotkeyDescription(), QString("Caps Lock (hold/2x)"));
}

TEST_F(HotkeyFixture, KeysTheAppTypedItselfNeverMatch)
{
    KeyEvent e = KeyEvent::keyDown(1, cmdShift);
    e.postedByThisApp = true;
    EXPECT_FALSE(manager->handleKeyEvent(e));
    KeyEvent g = KeyEvent::flagsChanged(63, globeFlag, true);
    g.postedByThisApp = true;
    manager->handleKeyEvent(g);
    after(500);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(HotkeyFixture, PressesOfAJustCapturedShortcutSeenLateFireNothing)
{
    manager->setupHotkeys();
    manager->updateChatHotkey(1, cmdShift);
    struct Case {
        quint32 ignoreUpTo;
        quint32 time;
        bool fires;
    } cases[] = {
        {1000, 999, false},       // typed before the capture ended
        {1000, 1000, false},      // the captured press itself
        {1000, 1001, true},       // the next press
        {1000, 0, true},          // a source without times
        {0xFFFFFFF0u, 5, true},   // the server clock wrapped after the capture
        {5, 0xFFFFFFF0u, false},  // ... and a press from before the wrap
    };
    for (const Case& c : cases) {
        manager->ignoreKeyPressesUpTo(c.ignoreUpTo);
        calls.clear();
        KeyEvent e = KeyEvent::keyDown(1, cmdShift);
        e.time = c.time;
        manager->handleKeyEvent(e);
        EXPECT_EQ(!calls.isEmpty(), c.fires) << c.ignoreUpTo << " " << c.time;
    }
}

TEST_F(HotkeyFixture, SharedBindingFiresReadAloudOnly)
{
    manager->setupHotkeys();
    manager->updateChatHotkey(1, cmdShift);
    EXPECT_TRUE(key(1, cmdShift));
    EXPECT_EQ(calls, QStringList({"readAloud"}));
    // One grab for the one combination.
    int count = 0;
    for (const KeyGrab& g : source->grabs)
        count += g.keyCode == 1 ? 1 : 0;
    EXPECT_EQ(count, 1);
}

TEST_F(HotkeyFixture, ChatHotkeyDefaultIsSuperShiftCAndCanBeSwitchedOff)
{
    manager->setupHotkeys();
    EXPECT_FALSE(key(8, controlFlag | shiftFlag)); // Copy in terminals stays Copy
    EXPECT_TRUE(key(8, cmdShift));
    EXPECT_EQ(calls, QStringList({"chat"}));
    EXPECT_TRUE(source->grabbed(8, cmdShift));
    EXPECT_FALSE(source->grabbed(8, controlFlag | shiftFlag));
    manager->setChatHotkeyEnabled(false);
    EXPECT_FALSE(source->grabbed(8, cmdShift));
    EXPECT_FALSE(key(8, cmdShift));
}

TEST_F(HotkeyFixture, AgentModifiersWithDictationModifiersLeaveDictationUnpressed)
{
    manager->updateDictationHotkey(KeyCodes::noKey, shiftFlag, Style::hold);
    // Shift alone: the dictation press.
    manager->handleKeyEvent(KeyEvent::flagsChanged(56, shiftFlag, true));
    EXPECT_TRUE(logged("Key event: Dictation modifier PRESS detected"));
    messages.clear();
    manager->handleKeyEvent(KeyEvent::flagsChanged(56, 0, false));
    after(1000);
    // Shift and Option together are the agent combination: dictation is not pressed.
    manager->handleKeyEvent(KeyEvent::flagsChanged(58, shiftFlag | optionFlag, true));
    EXPECT_FALSE(logged("Key event: Dictation modifier PRESS detected"));
    after(300);
    EXPECT_EQ(calls, QStringList({"startAgent"}));
}

TEST_F(HotkeyFixture, GrabRefusedByAnotherProgramIsAConflict)
{
    source->refuse.append({1, cmdShift, 0, {}});
    QSignalSpy spy(manager.get(), &HotkeyManager::conflictsChanged);
    manager->setupHotkeys();
    settleGrabs(*manager);
    EXPECT_GE(spy.count(), 1);
    const QStringList conflicts = manager->hotkeyConflicts();
    ASSERT_EQ(conflicts.size(), 1);
    EXPECT_EQ(conflicts[0], QString::fromUtf8("Read Aloud (Super+Shift+S) is already taken by another program, so it also "
                                              "reaches that program. Choose another shortcut."));
    // Rebinding away from the taken combination clears it.
    manager->updateReadAloudHotkey(1, controlFlag | shiftFlag);
    settleGrabs(*manager);
    EXPECT_TRUE(manager->hotkeyConflicts().isEmpty());
    // Stopping drops grab conflicts with the grabs.
    source->refuse.append({1, controlFlag | shiftFlag, 0, {}});
    manager->updateReadAloudHotkey(1, controlFlag | shiftFlag);
    settleGrabs(*manager);
    EXPECT_EQ(manager->hotkeyConflicts().size(), 1);
    manager->stopMonitoring();
    EXPECT_TRUE(manager->hotkeyConflicts().isEmpty());
    // Only the latest request's answer counts: one overtaken by another, or one that comes
    // after a stop, changes nothing.
    manager->setupHotkeys();
    manager->updateReadAloudHotkey(1, commandFlag | shiftFlag); // refused too, and then let go
    source->refuse.clear();
    manager->updateReadAloudHotkey(1, controlFlag | shiftFlag);
    settleGrabs(*manager);
    EXPECT_TRUE(manager->hotkeyConflicts().isEmpty());
    source->refuse.append({1, controlFlag | shiftFlag, 0, {}});
    manager->updateReadAloudHotkey(1, commandFlag | shiftFlag);
    manager->updateReadAloudHotkey(1, controlFlag | shiftFlag);
    manager->stopMonitoring();
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager->hotkeyConflicts().isEmpty());
}

TEST_F(HotkeyFixture, WithoutKeyboardAccessBindingsStillLoad)
{
    settings.setInt("stopKeyCode", 12);
    settings.setInt("stopModifiers", qint64(controlFlag));
    source->startable = false;
    manager->setupHotkeys();
    EXPECT_FALSE(manager->isMonitoring());
    EXPECT_EQ(manager->unavailableReason(), QStringLiteral("no X11 here"));
    EXPECT_TRUE(logged("ERROR: Global hotkeys unavailable: no X11 here"));
    EXPECT_EQ(manager->stopKeyCode(), 12);
    EXPECT_EQ(manager->stopModifiers(), controlFlag);
}

TEST_F(HotkeyFixture, MediaKeysAreOnlyLogged)
{
    emit source->mediaKeyDown(16);
    EXPECT_TRUE(logged("Media key down: type=16"));
    EXPECT_TRUE(calls.isEmpty());
}

// The dictation key as a Wayland desktop's own shortcut reports it: the key-down / key-up pair
// behaves as the dictation key does (whatever key the app itself has bound), a held key's
// repeated presses are one press, and a press-only shortcut's repeats while held toggle once.
TEST_F(HotkeyFixture, DesktopShortcutsActAsTheDictationKey)
{
    manager->setupHotkeys();
    // GNOME's: a held key's runs repeat only after its repeat delay.
    manager->setDesktopRepeatsAfterDelay(true);
    // Bound in the app as a combination: the desktop's shortcut still holds and double-presses.
    manager->updateDictationHotkey(2 /* D */, controlFlag | shiftFlag, Style::hold);
    struct Case {
        const char* name;
        std::vector<const char*> steps; ///< "down", "up", "toggle" ("toggle@T": the desktop ran it at T ms), or a wait "+ms"
        QStringList calls;
    } cases[] = {
        {"held past the threshold: push-to-talk", {"down", "+400", "down", "down", "+400", "up"}, {"start", "stop"}},
        {"a short press starts nothing", {"down", "+50", "up"}, {}},
        {"pressed twice: toggles on, twice more: off", {"down", "+40", "up", "+80", "down", "+40", "up", "+2000", "down", "+40", "up", "+80", "down", "+40", "up"},
         {"start", "stop"}},
        {"press-only shortcut held: repeats are one press", {"toggle", "+500", "toggle", "+40", "toggle", "+40", "toggle", "+2000", "toggle", "+500", "toggle"},
         {"start", "stop"}},
        {"two separate presses of a press-only shortcut", {"toggle", "+800", "toggle"}, {"start", "stop"}},
        // A loaded machine: the runs of one held press arrive spread out and out of order; when
        // each was run tells them apart.
        {"held press-only shortcut, its runs arriving late and spread", {"toggle@10000", "+900", "toggle@10500", "+900", "toggle@10540", "+50",
                                                                         "toggle@10580", "+900", "toggle@10520", "+2000", "toggle@15000"},
         {"start", "stop"}},
        // A busier machine: the desktop itself starts each run late, so the runs of one held
        // press come up to a second apart; they stay one press while they keep that pace.
        {"held press-only shortcut whose runs are started further and further apart", {"toggle@40000", "+500", "toggle@40500", "+900", "toggle@41400",
                                                                                      "+900", "toggle@42300", "+2500", "toggle@45000"},
         {"start", "stop"}},
        {"two presses whose runs arrive close together", {"toggle@20000", "+100", "toggle@20900", "+2000", "toggle@30000", "+50", "toggle@30800"},
         {"start", "stop", "start", "stop"}},
        // A person's next dictation at once: the tap that stops one, and a quarter of a second
        // later the tap that starts the next. A held key's first repeat comes only after the
        // desktop's repeat delay (half a second on GNOME): a run sooner than that is a press.
        {"a quick second tap starts the next dictation", {"toggle@50000", "+3000", "toggle@53000", "+250", "toggle@53250", "+3000", "toggle@56250"},
         {"start", "stop", "start", "stop"}},
        {"a quick second tap, without the runs' times", {"toggle", "+3000", "toggle", "+300", "toggle", "+3000", "toggle"},
         {"start", "stop", "start", "stop"}},
        // A busy desktop that queued a held key's runs starts them in a burst, closer together
        // than a person presses twice.
        {"a held press's runs started in a burst", {"toggle@60000", "+30", "toggle@60040", "+30", "toggle@60070", "+500", "toggle@60600", "+30",
                                                    "toggle@60630", "+3000", "toggle@64000"},
         {"start", "stop"}},
        // The press that starts a dictation held on a busy machine: its first repeat is started
        // late, a quarter of a second after it. Stopping a dictation that quickly is nobody's
        // press: it stays a repeat, and the dictation goes on.
        {"the starting press held, its first repeat started late", {"toggle@70000", "+150", "toggle@70150", "+70", "toggle@70220", "+70",
                                                                   "toggle@70290", "+3000", "toggle@74000"},
         {"start", "stop"}},
        {"the starting press held, its first repeat late, without the runs' times", {"toggle", "+250", "toggle", "+70", "toggle", "+3000", "toggle"},
         {"start", "stop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        for (const char* step : c.steps) {
            const QString s = QString::fromLatin1(step);
            if (s.startsWith(QLatin1Char('+')))
                after(s.mid(1).toInt());
            else if (s == QLatin1String("down"))
                manager->desktopDictationKey(true);
            else if (s == QLatin1String("up"))
                manager->desktopDictationKey(false);
            else if (s.startsWith(QLatin1String("toggle@")))
                manager->desktopToggle(std::chrono::milliseconds(s.mid(7).toLongLong()));
            else
                manager->desktopToggle();
        }
        after(3000);
        EXPECT_EQ(calls, c.calls);
    }

    // A desktop that may start a held key's runs at once (no repeat delay to go by): a run soon
    // after the stopping one is its repeat, never the start of a dictation nobody asked for.
    manager->setDesktopRepeatsAfterDelay(false);
    calls.clear();
    manager->desktopToggle(std::chrono::milliseconds(80000));
    after(3000);
    manager->desktopToggle(std::chrono::milliseconds(83000));
    after(250);
    manager->desktopToggle(std::chrono::milliseconds(83250));
    after(3000);
    EXPECT_EQ(calls, (QStringList{"start", "stop"}));
}

// A run of a press-only shortcut taken for the held key's repeat, that would have started a
// dictation, and that no run followed as a held key's would: the press may have been the user's,
// so the user is told on screen that no dictation started.
TEST_F(HotkeyFixture, APressOnlyRunTakenForTheHeldKeyIsToldWhereItStartedNothing)
{
    manager->setupHotkeys();
    manager->setDesktopRepeatsAfterDelay(true);
    QStringList notices;
    QObject::connect(manager.get(), &HotkeyManager::noticeRequested, [&](const QString& message) { notices << message; });
    struct Case {
        const char* name;
        std::vector<const char*> steps; ///< "toggle@T": the desktop ran it at T ms; "+ms": a wait
        QStringList calls;
        int told;
    } cases[] = {
        {"a press half a second after the stopping tap", {"toggle@1000", "+3000", "toggle@4000", "+500", "toggle@4500"}, {"start", "stop"}, 1},
        {"the stopping tap held: its repeats follow", {"toggle@10000", "+3000", "toggle@13000", "+500", "toggle@13500", "+30", "toggle@13530", "+30",
                                                      "toggle@13560"},
         {"start", "stop"}, 0},
        {"pressed again soon after the stopping key was let go", {"toggle@20000", "+3000", "toggle@23000", "+500", "toggle@23500", "+30", "toggle@23530",
                                                                  "+30", "toggle@23560", "+400", "toggle@23960"},
         {"start", "stop"}, 1},
        {"the stopping key held on a busy machine, its runs stalling once", {"toggle@30000", "+3000", "toggle@33000", "+500", "toggle@33500", "+30",
                                                                             "toggle@33530", "+400", "toggle@33930", "+30", "toggle@33960"},
         {"start", "stop"}, 0},
        // A dictation still listening goes on where a press that would stop it is dropped: the
        // user sees it does.
        {"the starting tap held just past the repeat delay", {"toggle@40000", "+500", "toggle@40500", "+3000", "toggle@44000"}, {"start", "stop"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        notices.clear();
        for (const char* step : c.steps) {
            const QString s = QString::fromLatin1(step);
            if (s.startsWith(QLatin1Char('+')))
                after(s.mid(1).toInt());
            else
                manager->desktopToggle(std::chrono::milliseconds(s.mid(7).toLongLong()));
        }
        after(3000);
        EXPECT_EQ(calls, c.calls);
        ASSERT_EQ(notices.size(), c.told);
        if (c.told)
            EXPECT_EQ(notices.first(), QStringLiteral("Quorvel took that press of the dictation shortcut for the key still being held down, so no "
                                                      "dictation started. Press it again to dictate."));
    }
}
