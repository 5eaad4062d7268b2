#pragma once
// The keysym a key of the app's own X connection types without any modifier (level 0), so a
// key read through Qt is named the same way whether Shift is held or not (Shift+1 is still
// the 1 key).

#include <QtGlobal>

namespace X11KeyboardMap {
/// The level-0 keysym of X keycode `keycode` (a Qt key event's native scan code); 0 when the
/// app has no X11 connection (offscreen) or the key types nothing.
quint32 baseKeysym(quint32 keycode);
}
