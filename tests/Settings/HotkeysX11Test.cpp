// The Hotkeys tab on the real X server (Xvfb with XTest, openbox): keys typed with XTest are
// recorded into the rows, through the app's own window or, with "another app" in front,
// through the hotkeys' XInput2 watcher; a second X client's grab shows as taken. Runs in its
// own ctest entry (SettingsHotkeysX11: a display of its own, xcb); elsewhere it skips. The
// mid-capture screenshot runs with the other Settings screenshots.

#include "AnotherAppProcess.h"
#include "Base/Theme.h"
#include "Platform/KeyCodes.h"
#include "UI/Kit/DictationHotkeyRow.h"
#include "UI/Kit/HotkeyCapture.h"
#include "UI/Settings/HotkeysSettingsTab.h"
#include "UI/Kit/SettingsHotkeyRow.h"

#include <QTest>
#include <gtest/gtest.h>

#include "Screenshots.h"
#include "SettingsWorld.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace std::chrono_literals;
using namespace KeyCodes;

namespace {

class HotkeysX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_SETTINGS_HOTKEYS_X11"))
            GTEST_SKIP() << "runs in the SettingsHotkeysX11 ctest entry (a display of its own)";
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        manager = std::make_unique<HotkeyManager>(w.world.store(), w.world.clock);
        QObject::connect(manager.get(), &HotkeyManager::readAloudRequested, [this](bool) { fired << "readAloud"; });
        QObject::connect(manager.get(), &HotkeyManager::startDictationRequested, [this] { fired << "dictation"; });
        QObject::connect(manager.get(), &HotkeyManager::chatDictationRequested, [this] { fired << "chat"; });
        manager->setupHotkeys();
        ASSERT_TRUE(manager->isMonitoring()) << manager->unavailableReason().toStdString();
        SettingsContext c{*w.state, w.world.store(), *manager, w.permissions, w.world.clock, {}, {}, {}, {}, &w.text, {}};
        tab = std::make_unique<HotkeysSettingsTab>(c);
        tab->resize(760, 900);
        tab->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
    }
    void TearDown() override
    {
        tab.reset();
        manager.reset();
        if (display)
            XCloseDisplay(display);
    }

    bool focusTab()
    {
        tab->activateWindow();
        tab->raise();
        return TestSupport::waitFor([&] { return tab->isActiveWindow(); }, 5s);
    }
    HotkeyRowBase* row(const QString& name) { return qobject_cast<HotkeyRowBase*>(tab->rowFor(name)); }
    void edit(const QString& name)
    {
        button(row(name), "Edit")->click();
        TestSupport::waitFor([&] { return row(name) && row(name)->isCapturing(); }, 3s);
    }

    int code(KeySym sym) { return XKeysymToKeycode(display, sym); }
    void send(KeySym sym, bool press)
    {
        XTestFakeKeyEvent(display, code(sym), press, CurrentTime);
        XFlush(display);
        TestSupport::pump(30ms);
    }
    void chord(std::initializer_list<KeySym> modifiers, KeySym key)
    {
        for (KeySym m : modifiers)
            send(m, true);
        send(key, true);
        send(key, false);
        for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
            send(*it, false);
        TestSupport::pump(150ms);
    }

    /// Taps `marker` (bound to nothing) and waits until the hotkeys have handled its press: the
    /// watcher hands the keys over in order, so every key sent before it has been handled too.
    bool markerHandled(KeySym marker = XK_F11)
    {
        const quint16 wanted = KeyCodes::keyCodeForKeysym(quint32(marker)).value_or(KeyCodes::unknownKey);
        bool seen = false;
        // Connected after the hotkeys: when this sees the press, they have handled it.
        const auto watching = QObject::connect(&manager->eventSource(), &KeyEventSource::keyEvent, [&](const KeyEvent& e) {
            seen = seen || (e.type == KeyEvent::Type::keyDown && e.keyCode == wanted && !e.postedByThisApp);
        });
        send(marker, true);
        send(marker, false);
        const bool handled = TestSupport::waitFor([&] { return seen; }, 10s);
        QObject::disconnect(watching);
        QCoreApplication::processEvents(); // what the hotkeys posted on the way
        return handled;
    }

    Display* display = nullptr;
    SettingsWorld w;
    std::unique_ptr<HotkeyManager> manager;
    std::unique_ptr<HotkeysSettingsTab> tab;
    QStringList fired;
};

}

TEST_F(HotkeysX11, SuperShiftKTypedIntoTheStopRow)
{
    ASSERT_TRUE(focusTab());
    edit("stop");
    ASSERT_TRUE(row("stop")->isCapturing());
    chord({XK_Super_L, XK_Shift_L}, XK_k);
    EXPECT_TRUE(TestSupport::waitFor([&] { return manager->stopKeyCode() == 40; }, 5s));
    EXPECT_EQ(manager->stopModifiers(), quint64(0x120000));
    EXPECT_EQ(w.world.store().intOr("stopKeyCode", 0), 40);
    EXPECT_EQ(w.world.store().intOr("stopModifiers", 0), 0x120000);
    EXPECT_TRUE(TestSupport::waitFor([&] { return !tab->editingHotkey() && row("stop") && row("stop")->badgeText() == "Super+Shift+K"; }, 3s));
    EXPECT_FALSE(manager->isCapturing());
}

TEST_F(HotkeysX11, RightCtrlAloneSetsTheDictationHotkeyWithoutDictating)
{
    manager->updateDictationHotkey(noKey, optionFlag, HotkeyManager::DictationTriggerStyle::hold);
    ASSERT_TRUE(focusTab());
    edit("dictation");
    send(XK_Control_R, true);
    EXPECT_TRUE(TestSupport::waitFor([&] { return row("dictation")->badgeText() == "Right Ctrl+…"; }, 3s)) << row("dictation")->badgeText().toStdString();
    TestSupport::pump(200ms);
    send(XK_Control_R, false);
    EXPECT_TRUE(TestSupport::waitFor([&] { return manager->dictationKeyCode() == 63; }, 5s));
    EXPECT_EQ(manager->dictationModifiers(), globeFlag);
    EXPECT_EQ(w.world.store().intOr("dictationModifiers", 0), 0x800000);
    ASSERT_TRUE(markerHandled());
    EXPECT_TRUE(fired.isEmpty()) << fired.join(',').toStdString();
}

TEST_F(HotkeysX11, ControlAltRWithAnotherAppInFrontSetsAIChat)
{
    AnotherAppProcess app;
    edit("chat");
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    ASSERT_FALSE(tab->isActiveWindow());
    ASSERT_TRUE(row("chat")->isCapturing());
    chord({XK_Control_L, XK_Alt_L}, XK_r);
    EXPECT_TRUE(TestSupport::waitFor([&] { return manager->chatKeyCode() == 15; }, 5s));
    EXPECT_EQ(manager->chatModifiers(), quint64(0xC0000));
    EXPECT_TRUE(TestSupport::waitFor([&] { return !tab->editingHotkey(); }, 3s));
    // Now bound and grabbed (once the X server has answered the grab): the same keys fire AI chat.
    EXPECT_TRUE(TestSupport::waitFor([&] { return !manager->isCapturing() && !manager->grabsPending(); }, 10s));
    fired.clear();
    chord({XK_Control_L, XK_Alt_L}, XK_r);
    EXPECT_TRUE(TestSupport::waitFor([&] { return fired.contains("chat"); }, 5s));
}

TEST_F(HotkeysX11, ReadAloudsCombinationForStopIsListedAndFiresNothing)
{
    ASSERT_TRUE(focusTab());
    edit("stop");
    chord({XK_Super_L, XK_Shift_L}, XK_s);
    EXPECT_TRUE(TestSupport::waitFor([&] { return manager->stopKeyCode() == 1; }, 5s));
    EXPECT_EQ(manager->stopModifiers(), quint64(0x120000));
    EXPECT_TRUE(TestSupport::waitFor([&] { return tab->conflictsShown(); }, 3s));
    EXPECT_EQ(tab->shownConflicts(), QStringList({"Read Aloud and Stop both use Super+Shift+S. Only one of them will fire."}));
    ASSERT_TRUE(markerHandled());
    EXPECT_TRUE(fired.isEmpty()) << "read aloud fired while recording: " << fired.join(',').toStdString();
    EXPECT_FALSE(manager->isCapturing());
    EXPECT_FALSE(row("stop")->isCapturing());
}

TEST_F(HotkeysX11, AnotherClientsGrabShowsAsTaken)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    // Super+Shift+F8 (F8: no default of ours, nor the other tests' combinations).
    XGrabKey(other, XKeysymToKeycode(other, XK_F8), Mod4Mask | ShiftMask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    ASSERT_TRUE(focusTab());
    edit("chat");
    chord({XK_Super_L, XK_Shift_L}, XK_F8);
    EXPECT_TRUE(TestSupport::waitFor([&] { return manager->chatKeyCode() == 100; }, 5s));
    EXPECT_EQ(manager->chatModifiers(), quint64(0x120000));
    const QString taken = "AI Chat (Super+Shift+F8) is already taken by another program, so it also reaches that program. Choose another shortcut.";
    EXPECT_TRUE(TestSupport::waitFor([&] { return tab->shownConflicts().contains(taken); }, 5s)) << tab->shownConflicts().join('|').toStdString();
    XCloseDisplay(other);
}

// The Hotkeys tab while the dictation row records and Control and Option are held, with a
// conflict listed: dark theme, the accent of the capture badge and the sidebar.
TEST(SettingsScreenshots, HotkeysMidCapture)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    Theme::applyAppearance(*qApp, "dark");
    SettingsWorld w;
    w.hotkeys.updateStopHotkey(1, commandFlag | shiftFlag);
    SettingsView& view = w.open();
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* tab = w.show<HotkeysSettingsTab>(SettingsTab::hotkeys);
    ASSERT_TRUE(tab);
    button(tab->rowFor("dictation"), "Edit")->click();
    SettingsWorld::settleEvents();
    auto* row = qobject_cast<DictationHotkeyRow*>(tab->rowFor("dictation"));
    ASSERT_TRUE(row && row->isCapturing());
    row->handleKeysym(XK_Control_L, true);
    row->handleKeysym(XK_Alt_L, true);
    EXPECT_EQ(row->badgeText(), QStringLiteral("Ctrl+Alt+…"));
    const QImage image = Screenshots::shoot(&view, "settings-hotkeys-mid-capture");
    Screenshots::expectLooksRight(image, Color::accent(), "Hotkeys mid-capture");
    // The badge itself: accent-coloured text on a tint of the accent.
    const QRect badge(row->badge()->mapTo(&view, QPoint(0, 0)), row->badge()->size());
    const Screenshots::Measure onBadge(image.copy(badge), Color::accent());
    EXPECT_GT(onBadge.accentPixels, 5);
    row->capture().stop();
}
