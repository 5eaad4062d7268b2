#pragma once
// The one way a key binding is written for the user, in the key names of a Linux keyboard:
// "Ctrl+Shift+S", "Super+Shift+C", "Alt+Shift", "Right Ctrl", "F5", "Esc". Every screen, menu
// and message that shows a shortcut writes it from the live binding through these.

#include <QString>

namespace ShortcutText {
/// The held modifiers, joined by "+" in a fixed order: Right Ctrl, Super, Ctrl, Alt, Shift
/// (empty for none). The globe flag is the right Ctrl key alone.
QString modifiers(quint64 flags);
/// The key's name ("S", "Space", "F5", "Enter", "Tab", "Esc", "Left"; "Num 1"; "Caps Lock");
/// empty for the Globe key and for a binding of modifiers alone; "Key 10" when unknown.
QString keyName(quint16 keyCode);
/// Modifiers and key: "Ctrl+Shift+S", "Alt+Shift" (modifiers alone), "Right Ctrl", "F5".
QString combination(quint16 keyCode, quint64 flags);
}
