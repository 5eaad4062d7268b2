#pragma once
// Synthetic key events through XTest, on an X connection of its own; on a Wayland session
// through the desktop's own input route (KeyInjectionRoute: the virtual keyboard on wlroots
// compositors, KWin's fake input on KDE, the RemoteDesktop portal on GNOME), which XTest cannot
// reach.
//
// Typing maps spare keycodes (keycodes without symbols) to the keysyms of the next characters,
// one keyboard-mapping change per batch, so the settle time the X clients need after a mapping
// change is paid per batch, not per character. Every character is remapped, even ASCII, so
// the active keyboard layout never changes what arrives. The spare keycodes keep their
// characters until `restoreMapping` (called once typing has been idle for a while, and on
// destruction): an app that runs behind still reads the last keys with their characters.
//
// An X client looks its keymap up again from the server when it reads a mapping change, not
// when the change is made, so a mapping changed again before a busy app (a browser on a loaded
// machine) has read its keys would make it read them with the later mapping and lose them.
// Before the spare keycodes change again (the next batch, the next text, or the restore), the
// window that took the last keys is asked to answer a ping (_NET_WM_PING): a client answers it
// in turn with its other events, so the answer says the keys before it were read. Windows that
// do not take pings (xterm, urxvt) keep the settle times alone.
//
// An instance belongs to the thread that opened it (Xlib connections are not shared).

#include <QList>
#include <QString>
#include <chrono>
#include <expected>
#include <memory>

class SyntheticKeyboard {
public:
    enum class Error { noDisplay, noXTest, noSpareKeycodes, noKeycodeForKey, connectionFailed, noInputRoute, inputRefused, keyNotInKeymap,
                       keysHeld ///< a key of the user's stayed down past the deadline: no further key was sent
    };
    static QString description(Error error);

    /// Keysyms of the keys that `pressCombination` and `tapKey` take (X11 keysym values).
    enum Key : unsigned long {
        keyControl = 0xffe3, // Control_L
        keyShift = 0xffe1,   // Shift_L
        keyV = 0x0076,
        keyC = 0x0063,
        keyBackSpace = 0xff08,
        keyLeft = 0xff51,
        keyInsert = 0xff63,
    };

    /// Opens the display named by DISPLAY and checks that XTest answers; on a Wayland session,
    /// opens the desktop's input route instead.
    static std::expected<std::unique_ptr<SyntheticKeyboard>, Error> open();
    /// Whether `typeText` can type every character of `text` as keys (on KDE and GNOME only
    /// what the desktop's active keymap has: other characters would be dropped on the way).
    bool canType(const QString& text) const;
    ~SyntheticKeyboard();
    SyntheticKeyboard(const SyntheticKeyboard&) = delete;
    SyntheticKeyboard& operator=(const SyntheticKeyboard&) = delete;

    struct TypingReport {
        int keyEvents = 0; ///< key presses sent (one per code point)
        int batches = 0;   ///< keyboard-mapping changes made
        /// Batches that went out after the wait for the window to say it read the keys before
        /// them ran out (the window takes pings but gave no answer in time).
        int unansweredReadChecks = 0;
    };
    /// The longest wait for the user's keys to go up before a key of ours goes out.
    static constexpr std::chrono::milliseconds userKeysTimeout{20000};
    /// On Wayland, the shortest wait for a desktop's shortcut said to be held to come up.
    static constexpr std::chrono::milliseconds shortcutHoldTimeout{5000};
    /// Types `text` code point by code point (a grapheme made of several code points arrives
    /// as its code points in order). `settle` is waited after each mapping change and after
    /// each batch's key events. No key goes out while a key of the user's is down (on X11,
    /// where the keyboard's state can be read, or the desktop tells its shortcut's keys are held
    /// on a route whose keys join the user's): typing pauses until they are up, and stops
    /// with `keysHeld` when one is still down after `keysUpTimeout` (`codePointsSent` tells how
    /// far it came).
    std::expected<TypingReport, Error> typeText(const QString& text,
                                                std::chrono::milliseconds settle = std::chrono::milliseconds(30),
                                                std::chrono::milliseconds keysUpTimeout = userKeysTimeout);
    /// The code points of the last `typeText` whose keys went out.
    int codePointsSent() const;

    /// Presses the modifiers in order, taps `key`, releases the modifiers in reverse order.
    std::expected<void, Error> pressCombination(const QList<unsigned long>& modifiers, unsigned long key);
    /// Taps `key` `count` times while `modifiers` are held.
    std::expected<void, Error> tapKey(unsigned long key, int count, const QList<unsigned long>& modifiers = {});

    /// Waits until no key of the user's is down (the keys this process holds do not count), at
    /// most `timeout`; whether they went up. A Wayland session lets no client see the keyboard:
    /// there it waits while the desktop says one of the app's shortcuts is held (KDE's portal,
    /// GNOME's repeating press-only shortcut), at least `shortcutHoldTimeout`, then the route's
    /// own short wait for the modifiers.
    bool waitForUserKeysUp(std::chrono::milliseconds timeout);
    /// True while a keyboard of this process waits for the user's keys to go up (tests).
    static bool isWaitingForUserKeys();

    int spareKeycodeCount() const;
    /// Puts the original (empty) mapping back on every keycode that typing lent out.
    void restoreMapping();
    /// As `restoreMapping`, once the window that took the last keys answered that it has read
    /// them, at most `timeout`; returns false (and keeps the keycodes lent) when it did not answer.
    bool restoreMappingOnceRead(std::chrono::milliseconds timeout);
    bool hasBorrowedKeycodes() const;
    /// The keysym for one Unicode code point (Latin-1 directly, else 0x1000000 + code point;
    /// line feed and tab as Return and Tab).
    static unsigned long keysymForCodePoint(char32_t codePoint);

private:
    struct Impl;
    explicit SyntheticKeyboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};
