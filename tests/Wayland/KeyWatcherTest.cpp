// The user's shortcut modifiers as the focused app reports them to the accessibility bus (each
// GTK 3 and Qt app on it reports the keys of its own windows): the watcher the app's keys wait on
// on GNOME, where the portal's keys join the user's and the app learns of its own shortcut only
// when the shortcut's command arrives. On headless mutter (WaylandKeyWatcher.mutter) with a GTK 3
// window in front, the user's hand GNOME's own remote-desktop keyboard.

#include <gtest/gtest.h>

#include "GtkFieldProcess.h"
#include "MutterKeyboard.h"
#include "Platform/AccessibilityKeyWatcher.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {

constexpr unsigned long controlL = 0xffe3, controlR = 0xffe4, altL = 0xffe9, superL = 0xffeb, superR = 0xffec, shiftL = 0xffe1, letterX = 0x78;

class WaylandKeyWatcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("QUORVEL_WAYLAND_COMPOSITOR") != QLatin1String("mutter"))
            GTEST_SKIP() << "runs on GNOME's compositor (WaylandKeyWatcher.mutter)";
        ASSERT_TRUE(m_hand.open()) << "no remote-desktop keyboard on GNOME";
        // The app in front, on the accessibility bus: a GTK 3 window with its entry focused.
        const QString problem = m_window.start();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        ASSERT_TRUE(m_window.send({{"focus", "entry"}}));
        ASSERT_TRUE(TestSupport::waitFor([&] { return m_window.state().value(QStringLiteral("active")).toBool(); }, 30s)) << "the window never came to the front";
    }
    void TearDown() override { AccessibilityKeyWatcher::stop(); }

    bool tap(unsigned long key) { return m_hand.key(key, true) && m_hand.key(key, false); }
    /// Waits until the desktop has reported `count` more events than `before`.
    static bool reported(unsigned long long before, unsigned long long count)
    {
        return TestSupport::waitFor([&] { return AccessibilityKeyWatcher::eventsSeen() >= before + count; }, 20s);
    }
    static bool heldBecomes(bool held)
    {
        return TestSupport::waitFor([&] { return AccessibilityKeyWatcher::shortcutModifierHeld() == held; }, 20s);
    }

    MutterKeyboard m_hand;
    GtkFieldProcess m_window;
};

TEST_F(WaylandKeyWatcher, SeesEachShortcutModifierFromItsPressToItsRelease)
{
    // Ctrl already down when the watcher starts: the next key's report shows it.
    ASSERT_TRUE(m_hand.key(controlL, true));
    AccessibilityKeyWatcher::start();
    ASSERT_TRUE(TestSupport::waitFor([] { return AccessibilityKeyWatcher::listening(); }, 30s)) << "the registry never took the listener";
    EXPECT_FALSE(AccessibilityKeyWatcher::shortcutModifierHeld());
    ASSERT_TRUE(tap(letterX));
    EXPECT_TRUE(heldBecomes(true)) << "a Ctrl held before listening began was not learnt from the next key";
    EXPECT_TRUE(AccessibilityKeyWatcher::reporting());
    ASSERT_TRUE(m_hand.key(controlL, false));
    EXPECT_TRUE(heldBecomes(false));

    for (unsigned long key : {controlL, controlR, altL, superR}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(m_hand.key(key, true));
        EXPECT_TRUE(heldBecomes(true)) << "the press was not seen";
        ASSERT_TRUE(m_hand.key(key, false));
        EXPECT_TRUE(heldBecomes(false)) << "the release was not seen";
    }
    // Left Super is GNOME's overlay key: the desktop keeps its press to itself, and the next key's
    // report shows it held.
    ASSERT_TRUE(m_hand.key(superL, true));
    ASSERT_TRUE(tap(letterX));
    EXPECT_TRUE(heldBecomes(true)) << "a held overlay key was not learnt from the next key";
    ASSERT_TRUE(m_hand.key(superL, false));
    EXPECT_TRUE(heldBecomes(false));
}

TEST_F(WaylandKeyWatcher, ShiftAndLettersNeverCount)
{
    AccessibilityKeyWatcher::start();
    ASSERT_TRUE(TestSupport::waitFor([] { return AccessibilityKeyWatcher::listening(); }, 30s));
    // Capital letters typed as keys: the desktop presses Shift for them itself.
    const unsigned long long before = AccessibilityKeyWatcher::eventsSeen();
    bool everHeld = false;
    ASSERT_TRUE(m_hand.key(shiftL, true));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tap(letterX));
        everHeld = everHeld || AccessibilityKeyWatcher::shortcutModifierHeld();
    }
    ASSERT_TRUE(m_hand.key(shiftL, false));
    ASSERT_TRUE(reported(before, 8)) << "the desktop reported " << AccessibilityKeyWatcher::eventsSeen() - before << " of 8 events";
    EXPECT_FALSE(everHeld || AccessibilityKeyWatcher::shortcutModifierHeld());
}

}
