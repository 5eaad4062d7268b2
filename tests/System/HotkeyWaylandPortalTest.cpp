// The hotkeys through the desktop's GlobalShortcuts portal (KDE Plasma), on a headless KWin
// (the SystemHotkeysWaylandKWin entry runs this inside scripts/wayland-session kwin): the real
// manager binds its shortcuts, and the keys are pressed through the desktop's input route as a
// user's hand would press them.

#include "Platform/DesktopSession.h"
#include "Platform/RemoteDesktopKeyboard.h"
#include "Platform/SettingsStore.h"
#include "System/HotkeyManager.h"
#include "TestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace KeyCodes;

namespace {
constexpr unsigned long ctrlKey = 0xffe3, altKey = 0xffe9;
}

// The agent key held is an agent dictation for as long as it is held (its repeats while held are
// one press); the AI chat key opens the chat at its press. The
// dictation key keeps its own shortcut beside them.
TEST(HotkeyWaylandPortal, AgentAndChatKeysAreTheDesktopsShortcuts)
{
    if (qEnvironmentVariableIsEmpty("QUORVEL_WAYLAND_COMPOSITOR"))
        GTEST_SKIP() << "runs inside scripts/wayland-session";
    if (DesktopSession::current().hotkeyRoute() != DesktopSession::HotkeyRoute::shortcutsPortal)
        GTEST_SKIP() << "no GlobalShortcuts portal on this desktop";
    SettingsStore settings;
    // Keys the desktop can bind (a key with modifiers): D, G and H with Ctrl+Alt.
    settings.setInt("dictationKeyCode", 2);
    settings.setInt("dictationModifiers", qint64(controlFlag | optionFlag));
    settings.setInt("agentKeyCode", 5);
    settings.setInt("agentModifiers", qint64(controlFlag | optionFlag));
    settings.setInt("chatKeyCode", 4);
    settings.setInt("chatModifiers", qint64(controlFlag | optionFlag));
    HotkeyManager manager(settings);
    QStringList calls;
    for (auto [signal, name] : {std::pair{&HotkeyManager::startDictationRequested, "start"},
                                std::pair{&HotkeyManager::startAgentDictationRequested, "agent"},
                                std::pair{&HotkeyManager::stopDictationRequested, "stop"},
                                std::pair{&HotkeyManager::chatDictationRequested, "chat"}})
        QObject::connect(&manager, signal, [&calls, n = QString::fromLatin1(name)] { calls << n; });
    manager.setupHotkeys();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !manager.desktopChatTrigger().isEmpty() || manager.unavailableReason().contains(QLatin1String("did not")); }, 30s))
        << manager.unavailableReason().toStdString();
    for (const QString& held : {manager.desktopDictationTrigger(), manager.desktopAgentTrigger(), manager.desktopChatTrigger()})
        std::printf("the desktop holds: %s\n", qPrintable(held));
    EXPECT_FALSE(manager.desktopDictationTrigger().isEmpty());
    EXPECT_FALSE(manager.desktopAgentTrigger().isEmpty());

    auto hand = RemoteDesktopKeyboard::open();
    ASSERT_TRUE(hand.has_value());
    const auto press = [&](unsigned long key, bool down) {
        if (down)
            return (*hand)->sendKey(ctrlKey, true) && (*hand)->sendKey(altKey, true) && (*hand)->sendKey(key, true);
        return (*hand)->sendKey(key, false) && (*hand)->sendKey(altKey, false) && (*hand)->sendKey(ctrlKey, false);
    };
    struct Case {
        const char* what;
        unsigned long key;
        QStringList whileHeld;
        QStringList after;
    };
    const Case cases[] = {
        {"agent key held", 0x67 /* g */, {"agent"}, {"agent", "stop"}},
        {"AI chat key", 0x68 /* h */, {"chat"}, {"chat"}},
        {"dictation key held", 0x64 /* d */, {"start"}, {"start", "stop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        ASSERT_TRUE(press(c.key, true));
        EXPECT_TRUE(TestSupport::waitFor([&] { return calls == c.whileHeld; }, 10s)) << calls.join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(press(c.key, false));
        EXPECT_TRUE(TestSupport::waitFor([&] { return calls == c.after; }, 10s)) << calls.join(QLatin1Char(' ')).toStdString();
        TestSupport::pump(400ms); // nothing more comes (a repeat, a late release)
        EXPECT_EQ(calls.join(QLatin1Char(' ')).toStdString(), c.after.join(QLatin1Char(' ')).toStdString());
    }
}
