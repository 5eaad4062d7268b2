#pragma once
// Which kind of desktop session the app runs in, read once at start from the environment
// (XDG_SESSION_TYPE, WAYLAND_DISPLAY, DISPLAY, XDG_CURRENT_DESKTOP, SWAYSOCK). Every job that
// reaches other apps (hotkeys, typing, the selection, the front app, floating panels) picks its
// route from this: X11 through Xlib, Wayland through the desktop's own portals and protocols.

#include <QHash>
#include <QProcessEnvironment>
#include <QString>

class DesktopSession {
public:
    enum class Display { x11, wayland, none };
    /// The Wayland compositor family; `other` for a Wayland desktop we have no route for.
    enum class Compositor { none, gnome, kde, wlroots, other };

    Display display = Display::none;
    Compositor compositor = Compositor::none;
    /// The desktop's name as XDG_CURRENT_DESKTOP gives it (first entry), for texts.
    QString desktopName;
    /// sway's IPC socket (SWAYSOCK), where the compositor has one.
    QString swaySocket;

    bool isWayland() const { return display == Display::wayland; }
    /// sway itself among the wlroots compositors (its IPC socket, or the desktop's name): the
    /// one whose configuration takes bindsym lines and whose IPC tells what it binds. The others
    /// (Hyprland, river, Wayfire, ...) each bind keys in a syntax of their own.
    bool isSway() const;

    static DesktopSession fromEnvironment(const QProcessEnvironment& env);
    /// The session of this process, read once.
    static const DesktopSession& current();

    /// "GNOME", "KDE Plasma", "sway", ... for the texts that say what this desktop allows.
    QString displayName() const;

    /// The desktop's own global-shortcut route.
    enum class HotkeyRoute {
        x11Grab,          ///< XGrabKey: press and release, every mode
        shortcutsPortal,  ///< the GlobalShortcuts portal: press and release, every mode
        compositorBinding,///< the compositor's bindings run our key-down / key-up commands
        customCommand,    ///< a desktop shortcut runs `quorvel --toggle-dictation`: press only
        none,
    };
    HotkeyRoute hotkeyRoute() const;
    /// How the user binds the dictation key on this Wayland desktop, step by step (sentences
    /// without a final stop): the lines for a compositor that binds releases, else a press-only
    /// custom shortcut. Empty on X11.
    QStringList hotkeyBindingSteps() const;
    /// One of our bindings (key code and modifier flags) as sway's bindsym names it ("Ctrl+Mod1+d",
    /// "Mod4+Shift+s"; Right Ctrl alone is "Control_R", Super, Alt or Ctrl alone their left key),
    /// or empty where bindsym can't name it (modifiers alone but one, a key without a name).
    static QString swayKeys(quint16 keyCode, quint64 modifiers);
    /// The keys sway's configuration `config` binds to each of Quorvel's commands, by the
    /// command's option ("--dictation-key-down", "--toggle-dictation", "--read-selection"), as
    /// bindsym names them (with its `set $name` variables put in). Bindings inside a `mode`,
    /// which act only in that mode, are left out (SwayConfig has them, and follows includes).
    static QHash<QString, QString> swayBoundKeys(const QString& config);
    /// sway's names of keys as the app's own texts write them: "Mod4+Shift+s" is
    /// "Super+Shift+S", "Control_R" is "Right Ctrl".
    static QString readableSwayKeys(const QString& keys);
    /// Whether the hotkey route tells key-up from key-down (hold-to-talk works).
    bool hotkeysSeeRelease() const;

    /// How keys (the paste key, the copy key, typed text) reach the focused app (`fakeInput`:
    /// KWin's, with the RemoteDesktop portal where KWin does not offer it).
    enum class KeyRoute { xtest, virtualKeyboard, fakeInput, remoteDesktopPortal, none };
    KeyRoute keyRoute() const;
    /// Whether a key press needs the user's approval in a desktop dialog (once per session).
    bool keyRouteAsksApproval() const;

};
