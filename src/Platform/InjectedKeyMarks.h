#pragma once
// Marks on the key events the app synthesises itself (XTest typing, paste shortcuts), so that
// the hotkey observer can tell them from the user's keys. XTest events carry no sender, and in
// tests every key comes from XTest, so "came from XTest" is not enough: whoever injects a key
// calls `note` just before sending it, and the observer `claim`s the matching event.
//
// Thread-safe. A mark that is not claimed within two seconds expires.

namespace InjectedKeyMarks {

/// Records that the app is about to send a press (or release) of X key code `keycode`.
void note(int keycode, bool press);
/// True (and the mark is used up) when such a press or release was noted and not yet claimed.
bool claim(int keycode, bool press);

/// Who watches the keyboard. Each observer claims a mark once for itself; a mark is used up
/// when every observer has claimed it (or it expires). `claim` is the hotkeys' claim.
enum class Observer { hotkeys = 0, typing = 1 };
bool claimAs(Observer observer, int keycode, bool press);
/// Drops every mark (tests).
void clear();

}
