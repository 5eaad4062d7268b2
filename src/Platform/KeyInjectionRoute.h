#pragma once
// A way of sending key events to the focused app on a Wayland desktop: the virtual-keyboard
// protocol on wlroots compositors, KWin's fake input on KDE (the RemoteDesktop portal where KWin
// does not offer it to this program), the RemoteDesktop portal on GNOME. SyntheticKeyboard
// hands its calls to one of these when the session is Wayland (XTest reaches only X11 windows
// there). Keys are X11 keysym values, as SyntheticKeyboard takes them.
//
// A route is opened once and kept for the app's life: a fresh virtual keyboard loses its first
// key and takes the focus when it goes, and a GNOME portal session asks the user each time.
// An instance belongs to the thread that opened it; its calls block that thread (never the
// main thread) up to their deadlines.

#include <QList>
#include <QString>
#include <chrono>
#include <expected>
#include <memory>

class DesktopSession;

class KeyInjectionRoute {
public:
    enum class Error {
        unavailable,      ///< the desktop offers no such route (or it went away)
        refused,          ///< the user or the desktop refused the input session
        keyNotInKeymap,   ///< a key the desktop's active keymap cannot type
        failed,           ///< the desktop did not take the event
    };
    virtual ~KeyInjectionRoute() = default;

    /// The route of this desktop: the virtual keyboard on wlroots compositors, fake input (else
    /// the portal) on KDE, the portal on GNOME; `unavailable` elsewhere.
    static std::expected<std::unique_ptr<KeyInjectionRoute>, Error> openForSession(const DesktopSession& session);

    /// Whether the session's route can type every character of `text` as keys, without
    /// opening it (any text on the virtual keyboard; through fake input and the portal, what the
    /// active keymap has).
    static bool canTypeInSession(const DesktopSession& session, const QString& text);

    /// "the virtual keyboard", "KWin's fake input", "the RemoteDesktop portal": for logs and texts.
    virtual QString name() const = 0;
    /// Whether `typeText` can type every character of `text` as keys (the virtual keyboard
    /// uploads a keymap of its own; the portal only has the desktop's active keymap).
    virtual bool canType(const QString& text) const = 0;
    /// Types the text code point by code point; returns the key presses sent.
    virtual std::expected<int, Error> typeText(const QString& text, std::chrono::milliseconds settle) = 0;
    /// Taps `key` `count` times while `modifiers` are held (keysyms).
    virtual std::expected<void, Error> tapKey(unsigned long key, int count, const QList<unsigned long>& modifiers) = 0;
    /// Gives the user's held modifiers time to go (no Wayland client can see them); true when
    /// the route's own combinations are not touched by them.
    virtual bool waitForModifiersReleased(std::chrono::milliseconds timeout) { return true; }
    /// Whether the route's keys join the user's on the desktop's keyboard, so that a modifier the
    /// user holds changes them (not a virtual keyboard's, whose modifiers are its own).
    virtual bool joinsUserKeys() const { return true; }
    /// Whether a shortcut of the app's is still held: KDE's portal reports each release; GNOME's
    /// press-only shortcut runs its command again and again while its key is held, so a run
    /// within `pressOnlyRepeatWindow` (longer when the runs come further apart) says the key is
    /// still down. Where the app in front reports its keys to the accessibility bus, a held Ctrl,
    /// Alt or Super counts from its press on, before the shortcut's command arrives.
    static bool shortcutKeysHeld();
    /// Waits while `shortcutKeysHeld`, at most `timeout`; whether they came up.
    static bool waitWhileShortcutKeysHeld(std::chrono::milliseconds timeout);
    /// A run of the command of a press-only shortcut of the desktop's (`--toggle-dictation`).
    static void notePressOnlyShortcutRun();
    /// As the hotkeys take a run so soon after the last for the held key's repeat.
    static constexpr std::chrono::milliseconds pressOnlyRepeatWindow{700};

protected:
    /// For a route whose keys join the user's on the desktop's keyboard, where no client sees the
    /// user's held modifiers: waits the time a hand takes to come off a shortcut (`timeout`, a
    /// quarter second at most). Where the desktop says when its shortcut's keys are up (KDE's
    /// portal, an app's key reports to the accessibility bus), it waits for that first, however long the hand stays on it (five seconds at most:
    /// a release the desktop never reports): the read-selection shortcut acts at its press.
    /// `logTag` names the route in the log.
    static bool waitForShortcutKeysUp(std::chrono::milliseconds timeout, const QString& logTag);
};
