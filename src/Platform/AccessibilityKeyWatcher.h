#pragma once
// Which of the user's shortcut modifiers are down on a Wayland desktop, where the app in front
// reports its keys to the accessibility bus. No Wayland client sees another client's keys, and on
// GNOME the app learns of its own shortcut only when the shortcut's command reaches it, a moment
// after the press (on a loaded machine, after the next keys of a text being typed: they then went
// out as Ctrl+Shift+letters). But each app on the accessibility bus (GTK 3 and Qt apps; GNOME
// Shell for its own panels) hands every key event of its windows to the accessibility registry,
// for screen readers, and the registry passes it to each keystroke listener.
//
// The watcher is such a listener, on a thread and a bus connection of its own: the reporting app
// waits for the answer of each listener before it goes on with the key, so it answers at once,
// whatever the rest of the app is doing. It keeps only which of Ctrl, Alt, Super, Meta and Hyper
// are down (Shift changes a letter's case, not what it does, and the desktop presses it itself for
// capital letters typed as keys); the keys themselves are neither kept nor logged.
//
// Where no report comes (an app off the accessibility bus, or GTK 4, which reports no keys; no
// accessibility bus at all), it reports nothing held, and the callers fall back to what the
// desktop's shortcuts tell.

#include <chrono>

namespace AccessibilityKeyWatcher {

/// Starts listening, once (later calls do nothing): registers the listener with the
/// accessibility registry on the watcher's thread, and again whenever the registry restarts.
void start();
/// Stops listening and forgets every key (for tests; the app listens for its whole life).
void stop();
/// Whether the desktop has reported any key since the watcher started.
bool reporting();
/// Whether a key that turns typed letters into shortcuts (Ctrl, Alt, Super, Meta, Hyper) is down.
/// A key reported down and never up counts for `longestHold` at most.
bool shortcutModifierHeld();
/// Whether the listener is registered with the registry (for tests).
bool listening();
/// How many key events the desktop has reported since the watcher started (for tests).
unsigned long long eventsSeen();

inline constexpr std::chrono::seconds longestHold{60};

/// The bookkeeping behind `shortcutModifierHeld`, apart from the bus: one key event as the
/// registry reports it (`pressed`, the key's keysym, the modifier mask before the event), at
/// `nowMs` of a steady clock.
class HeldModifiers {
public:
    void note(bool pressed, unsigned long keysym, unsigned int modifierMask, long long nowMs);
    bool any(long long nowMs) const;
    void clear();

private:
    /// Ctrl, Alt, Super, Meta, Hyper: each with its left and right key.
    enum Group { control, alt, super, meta, hyper, groups };
    /// Since when each key has been down, from its own press (0: up); [group][side].
    long long m_keyDownAt[groups][2] = {};
    /// Since when the modifier mask has shown a group held whose key press was not seen (a key
    /// already down when the watcher started); 0: not.
    long long m_maskDownAt[groups] = {};
};

}
