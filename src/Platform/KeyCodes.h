#pragma once
// Key codes and modifier flags as the app stores and compares them, and their translation to
// and from X11. Settings and hotkey logic use the app's own numbering (the virtual key codes
// and event-flag bits below); only the X11 stand-ins translate, at the edge.
//
// Modifier keys map as: Shift -> shift, Left Ctrl -> control, Right Ctrl -> globe only (it
// plays the dictation key), Alt -> option, Super -> command. Caps Lock is key code 57.

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace KeyCodes {

// Event-flag bits (a 64-bit mask; only these five take part in matching).
inline constexpr quint64 shiftFlag = 0x20000;
inline constexpr quint64 controlFlag = 0x40000;
inline constexpr quint64 optionFlag = 0x80000;
inline constexpr quint64 commandFlag = 0x100000;
inline constexpr quint64 globeFlag = 0x800000;
inline constexpr quint64 allModifierFlags = shiftFlag | controlFlag | optionFlag | commandFlag | globeFlag;
inline constexpr quint64 sideModifierFlags = shiftFlag | controlFlag | optionFlag | commandFlag;

// Key codes with a meaning of their own.
inline constexpr quint16 noKey = 65535;     ///< a binding of modifiers alone
inline constexpr quint16 unknownKey = 65534; ///< a key with no code of ours (matches no binding)
inline constexpr quint16 globeKey = 63;     ///< Fn/Globe (Right Ctrl here)
inline constexpr quint16 capsLockKey = 57;
inline constexpr quint16 returnKey = 36;
inline constexpr quint16 tabKey = 48;
inline constexpr quint16 escapeKey = 53;
inline constexpr quint16 leftArrowKey = 123;
inline constexpr quint16 rightArrowKey = 124;
inline constexpr quint16 upArrowKey = 126;

/// The app's key code of an X keysym (as read at shift level 0), if it has one.
std::optional<quint16> keyCodeForKeysym(quint32 keysym);
/// The X keysym that types `keyCode` (the one to grab), if the key exists on X11.
std::optional<quint32> keysymForKeyCode(quint16 keyCode);
/// The X keysym name of `keyCode` ("d", "F9", "space"...) when it can end a shortcut: a key that
/// exists on X11 and is no modifier.
std::optional<QString> shortcutKeyName(quint16 keyCode);
/// The flag a modifier key sets while held (0 when `keysym` is no modifier key).
quint64 modifierFlagForKeysym(quint32 keysym);
/// Caps Lock's keysym.
bool isCapsLockKeysym(quint32 keysym);
/// Any modifier key (Shift, Ctrl, Alt, Super, Hyper, AltGr, Mode switch...), with a flag of ours or not.
bool isModifierKeysym(quint32 keysym);
/// The media-key type of an XF86 media keysym (the number the "Media key down" log shows).
std::optional<int> mediaKeyTypeForKeysym(quint32 keysym);

/// Which X modifier bits hold Alt, Super and Num Lock on this server (read from its modifier
/// map; Mod1, Mod4 and Mod2 on almost every system).
struct ModifierLayout {
    unsigned int altMask = 1u << 3;     // Mod1Mask
    unsigned int superMask = 1u << 6;   // Mod4Mask
    unsigned int numLockMask = 1u << 4; // Mod2Mask
};

/// The X modifier state that the flags stand for. Globe becomes Control: X11 tells the two
/// Control keys apart only by key, not in a grab's modifier state.
unsigned int xModifierMask(quint64 flags, const ModifierLayout& layout = {});

/// The four variants of `mask` a grab needs so that Caps Lock and Num Lock don't defeat it.
QList<unsigned int> lockVariants(unsigned int mask, const ModifierLayout& layout = {});

/// Every X modifier state of a grab for `required` flags where any of `optional` may also be
/// down (without the lock variants). `optional` bits already in `required` are ignored.
QList<unsigned int> grabModifierStates(quint64 required, quint64 optional, const ModifierLayout& layout = {});

}
