#include <gtest/gtest.h>

#include "Platform/DesktopSession.h"
#include "Platform/GnomeCustomShortcut.h"
#include "Platform/KeyCodes.h"

namespace {
QProcessEnvironment env(std::initializer_list<std::pair<const char*, const char*>> vars)
{
    QProcessEnvironment e;
    for (auto [k, v] : vars)
        e.insert(QString::fromLatin1(k), QString::fromLatin1(v));
    return e;
}
}

// Each desktop gets its own routes; XWayland's DISPLAY never makes a Wayland session X11.
TEST(DesktopSession, RoutesPerDesktop)
{
    using S = DesktopSession;
    struct Case {
        const char* what;
        QProcessEnvironment env;
        S::Display display;
        S::Compositor compositor;
        S::HotkeyRoute hotkeys;
        S::KeyRoute keys;
        bool release;
    };
    const Case cases[] = {
        {"X11", env({{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}),
         S::Display::x11, S::Compositor::none, S::HotkeyRoute::x11Grab, S::KeyRoute::xtest, true},
        {"GNOME with XWayland", env({{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}),
         S::Display::wayland, S::Compositor::gnome, S::HotkeyRoute::customCommand, S::KeyRoute::remoteDesktopPortal, false},
        {"KDE", env({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}),
         S::Display::wayland, S::Compositor::kde, S::HotkeyRoute::shortcutsPortal, S::KeyRoute::fakeInput, true},
        {"sway", env({{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/sway.sock"}}),
         S::Display::wayland, S::Compositor::wlroots, S::HotkeyRoute::compositorBinding, S::KeyRoute::virtualKeyboard, true},
        {"another wlroots compositor", env({{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_CURRENT_DESKTOP", "river"}}),
         S::Display::wayland, S::Compositor::wlroots, S::HotkeyRoute::compositorBinding, S::KeyRoute::virtualKeyboard, true},
        {"unknown Wayland desktop", env({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "Weston"}}),
         S::Display::wayland, S::Compositor::other, S::HotkeyRoute::customCommand, S::KeyRoute::none, false},
        {"nested compositor on X11", env({{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_SESSION_TYPE", "x11"}}),
         S::Display::x11, S::Compositor::none, S::HotkeyRoute::x11Grab, S::KeyRoute::xtest, true},
        {"no display", env({}), S::Display::none, S::Compositor::none, S::HotkeyRoute::none, S::KeyRoute::none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const S s = S::fromEnvironment(c.env);
        EXPECT_EQ(s.display, c.display);
        EXPECT_EQ(s.compositor, c.compositor);
        EXPECT_EQ(s.hotkeyRoute(), c.hotkeys);
        EXPECT_EQ(s.keyRoute(), c.keys);
        EXPECT_EQ(s.hotkeysSeeRelease(), c.release);
        EXPECT_EQ(s.keyRouteAsksApproval(), c.compositor == S::Compositor::gnome);
    }
}

// Only sway's configuration takes bindsym lines: every other wlroots compositor has a syntax of
// its own, so its steps say what a binding runs and when (the key-down and key-up pair, or the
// toggle where only a press can be bound), in no compositor's syntax.
TEST(DesktopSession, OnlySwayIsGivenBindsymLines)
{
    const struct {
        const char* what;
        QProcessEnvironment env;
        bool sway;
    } cases[] = {
        {"sway by its socket", env({{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/sway.sock"}}), true},
        {"sway by its name", env({{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_CURRENT_DESKTOP", "sway"}}), true},
        {"river", env({{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_CURRENT_DESKTOP", "river"}}), false},
        {"Hyprland", env({{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_CURRENT_DESKTOP", "Hyprland"}}), false},
        {"Wayfire", env({{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_CURRENT_DESKTOP", "Wayfire"}}), false},
        {"a wlroots desktop", env({{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_CURRENT_DESKTOP", "wlroots"}}), false},
        {"KDE", env({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DesktopSession session = DesktopSession::fromEnvironment(c.env);
        EXPECT_EQ(session.isSway(), c.sway);
        if (session.compositor != DesktopSession::Compositor::wlroots)
            continue;
        const QString steps = session.hotkeyBindingSteps().join(QLatin1Char('\n'));
        EXPECT_EQ(steps.contains(QLatin1String("bindsym")), c.sway) << steps.toStdString();
        EXPECT_TRUE(steps.contains(QLatin1String("quorvel --dictation-key-down"))) << steps.toStdString();
        EXPECT_TRUE(steps.contains(QLatin1String("quorvel --dictation-key-up"))) << steps.toStdString();
        if (!c.sway) {
            EXPECT_TRUE(steps.contains(QLatin1String("Let it run at the press: quorvel --dictation-key-down"))) << steps.toStdString();
            EXPECT_TRUE(steps.contains(QLatin1String("Let it run at the release: quorvel --dictation-key-up"))) << steps.toStdString();
            EXPECT_TRUE(steps.contains(QLatin1String("quorvel --toggle-dictation"))) << steps.toStdString();
            EXPECT_TRUE(steps.startsWith(session.displayName())) << steps.toStdString();
        }
    }
}

// GNOME's custom shortcuts take keys in GTK's accelerator form: one of our bindings in it, and
// back in the Linux names the app's texts use. Modifiers alone (the default Right Ctrl) can't be
// a GNOME shortcut.
TEST(DesktopSession, GnomeShortcutKeys)
{
    struct Case {
        quint16 keyCode;
        quint64 modifiers;
        const char* accelerator;
        const char* readable;
    } cases[] = {
        {2, KeyCodes::controlFlag | KeyCodes::shiftFlag, "<Control><Shift>d", "Ctrl+Shift+D"},
        {2, KeyCodes::controlFlag | KeyCodes::optionFlag, "<Control><Alt>d", "Ctrl+Alt+D"},
        {96, KeyCodes::commandFlag, "<Super>F5", "Super+F5"},
        {49, KeyCodes::optionFlag, "<Alt>space", "Alt+Space"},
        {KeyCodes::globeKey, KeyCodes::globeFlag, "", ""},
        {KeyCodes::noKey, KeyCodes::optionFlag | KeyCodes::shiftFlag, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accelerator);
        const QString accelerator = GnomeCustomShortcut::acceleratorFor(c.keyCode, c.modifiers);
        EXPECT_EQ(accelerator.toStdString(), c.accelerator);
        EXPECT_EQ(GnomeCustomShortcut::readable(accelerator).toStdString(), c.readable);
    }
    // GNOME Settings writes Ctrl as <Primary>.
    EXPECT_EQ(GnomeCustomShortcut::readable(QStringLiteral("<Primary><Alt>d")), QStringLiteral("Ctrl+Alt+D"));
    EXPECT_EQ(GnomeCustomShortcut::readable(GnomeCustomShortcut::suggestedAccelerator()), QStringLiteral("Ctrl+Alt+D"));
}
