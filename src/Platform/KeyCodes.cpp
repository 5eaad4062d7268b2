#include "Platform/KeyCodes.h"

#include <QHash>
#include <QSet>

// X11 headers last: they define macros that clash with Qt names.
#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace KeyCodes {
namespace {

struct Pair {
    quint32 keysym;
    quint16 keyCode;
};

// The first pair of each key code is the keysym used to grab it; later ones are read only.
constexpr Pair pairs[] = {
    {XK_a, 0}, {XK_s, 1}, {XK_d, 2}, {XK_f, 3}, {XK_h, 4}, {XK_g, 5}, {XK_z, 6}, {XK_x, 7},
    {XK_c, 8}, {XK_v, 9}, {XK_b, 11}, {XK_q, 12}, {XK_w, 13}, {XK_e, 14}, {XK_r, 15},
    {XK_y, 16}, {XK_t, 17}, {XK_1, 18}, {XK_2, 19}, {XK_3, 20}, {XK_4, 21}, {XK_6, 22},
    {XK_5, 23}, {XK_equal, 24}, {XK_9, 25}, {XK_7, 26}, {XK_minus, 27}, {XK_8, 28}, {XK_0, 29},
    {XK_bracketright, 30}, {XK_o, 31}, {XK_u, 32}, {XK_bracketleft, 33}, {XK_i, 34}, {XK_p, 35},
    {XK_Return, 36}, {XK_l, 37}, {XK_j, 38}, {XK_apostrophe, 39}, {XK_k, 40}, {XK_semicolon, 41},
    {XK_backslash, 42}, {XK_comma, 43}, {XK_slash, 44}, {XK_n, 45}, {XK_m, 46}, {XK_period, 47},
    {XK_Tab, 48}, {XK_ISO_Left_Tab, 48}, {XK_space, 49}, {XK_grave, 50}, {XK_BackSpace, 51},
    {XK_Escape, 53},
    {XK_Super_R, 54}, {XK_Super_L, 55}, {XK_Shift_L, 56}, {XK_Caps_Lock, 57}, {XK_Alt_L, 58},
    {XK_Meta_L, 58}, {XK_Control_L, 59}, {XK_Shift_R, 60}, {XK_Alt_R, 61}, {XK_Meta_R, 61},
    {XK_Control_R, 63},
    {XK_F17, 64}, {XK_KP_Decimal, 65}, {XK_KP_Delete, 65}, {XK_KP_Multiply, 67}, {XK_KP_Add, 69},
    {XK_Num_Lock, 71}, {XK_KP_Divide, 75}, {XK_KP_Enter, 76}, {XK_KP_Subtract, 78}, {XK_F18, 79},
    {XK_F19, 80}, {XK_KP_Equal, 81},
    {XK_KP_0, 82}, {XK_KP_Insert, 82}, {XK_KP_1, 83}, {XK_KP_End, 83}, {XK_KP_2, 84}, {XK_KP_Down, 84},
    {XK_KP_3, 85}, {XK_KP_Next, 85}, {XK_KP_4, 86}, {XK_KP_Left, 86}, {XK_KP_5, 87}, {XK_KP_Begin, 87},
    {XK_KP_6, 88}, {XK_KP_Right, 88}, {XK_KP_7, 89}, {XK_KP_Home, 89}, {XK_F20, 90},
    {XK_KP_8, 91}, {XK_KP_Up, 91}, {XK_KP_9, 92}, {XK_KP_Prior, 92},
    {XK_F5, 96}, {XK_F6, 97}, {XK_F7, 98}, {XK_F3, 99}, {XK_F8, 100}, {XK_F9, 101}, {XK_F11, 103},
    {XK_F13, 105}, {XK_F16, 106}, {XK_F14, 107}, {XK_F10, 109}, {XK_F12, 111}, {XK_F15, 113},
    {XK_Insert, 114}, {XK_Home, 115}, {XK_Prior, 116}, {XK_Delete, 117}, {XK_F4, 118}, {XK_End, 119},
    {XK_F2, 120}, {XK_Next, 121}, {XK_F1, 122},
    {XK_Left, 123}, {XK_Right, 124}, {XK_Down, 125}, {XK_Up, 126},
};

struct Tables {
    QHash<quint32, quint16> byKeysym;
    QHash<quint16, quint32> byKeyCode;
    Tables()
    {
        for (const Pair& p : pairs) {
            byKeysym.insert(p.keysym, p.keyCode);
            if (!byKeyCode.contains(p.keyCode))
                byKeyCode.insert(p.keyCode, p.keysym);
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

}

std::optional<quint16> keyCodeForKeysym(quint32 keysym)
{
    // Letters arrive lower-case at level 0, but a keymap may list the upper-case keysym first.
    if (keysym >= XK_A && keysym <= XK_Z)
        keysym += XK_a - XK_A;
    const auto it = tables().byKeysym.constFind(keysym);
    if (it == tables().byKeysym.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<quint32> keysymForKeyCode(quint16 keyCode)
{
    const auto it = tables().byKeyCode.constFind(keyCode);
    if (it == tables().byKeyCode.constEnd())
        return std::nullopt;
    return *it;
}

bool isCapsLockKeysym(quint32 keysym) { return keysym == XK_Caps_Lock; }

std::optional<QString> shortcutKeyName(quint16 keyCode)
{
    if (keyCode == noKey || keyCode == unknownKey)
        return std::nullopt;
    const auto keysym = keysymForKeyCode(keyCode);
    if (!keysym || isModifierKeysym(*keysym))
        return std::nullopt;
    char name[64] = {};
    if (xkb_keysym_get_name(*keysym, name, sizeof name) <= 0)
        return std::nullopt;
    return QString::fromLatin1(name);
}

bool isModifierKeysym(quint32 keysym)
{
    return (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) || keysym == XK_ISO_Level3_Shift || keysym == XK_ISO_Level5_Shift
        || keysym == XK_Mode_switch;
}

quint64 modifierFlagForKeysym(quint32 keysym)
{
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
        return shiftFlag;
    case XK_Control_L:
        return controlFlag;
    case XK_Control_R:
        return globeFlag;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return optionFlag;
    case XK_Super_L:
    case XK_Super_R:
        return commandFlag;
    default:
        return 0;
    }
}

std::optional<int> mediaKeyTypeForKeysym(quint32 keysym)
{
    switch (keysym) {
    case XF86XK_AudioRaiseVolume: return 0;
    case XF86XK_AudioLowerVolume: return 1;
    case XF86XK_MonBrightnessUp: return 2;
    case XF86XK_MonBrightnessDown: return 3;
    case XF86XK_AudioMute: return 7;
    case XF86XK_AudioPlay:
    case XF86XK_AudioPause: return 16;
    case XF86XK_AudioNext: return 17;
    case XF86XK_AudioPrev: return 18;
    case XF86XK_AudioForward: return 19;
    case XF86XK_AudioRewind: return 20;
    default: return std::nullopt;
    }
}

unsigned int xModifierMask(quint64 flags, const ModifierLayout& layout)
{
    unsigned int mask = 0;
    if (flags & shiftFlag)
        mask |= ShiftMask;
    if (flags & (controlFlag | globeFlag))
        mask |= ControlMask;
    if (flags & optionFlag)
        mask |= layout.altMask;
    if (flags & commandFlag)
        mask |= layout.superMask;
    return mask;
}

QList<unsigned int> lockVariants(unsigned int mask, const ModifierLayout& layout)
{
    return {mask, mask | LockMask, mask | layout.numLockMask, mask | LockMask | layout.numLockMask};
}

QList<unsigned int> grabModifierStates(quint64 required, quint64 optional, const ModifierLayout& layout)
{
    const unsigned int base = xModifierMask(required, layout);
    // The optional X bits not already part of the base state.
    QList<unsigned int> bits;
    for (quint64 flag : {shiftFlag, controlFlag | globeFlag, optionFlag, commandFlag}) {
        if (!(optional & flag))
            continue;
        const unsigned int bit = xModifierMask(flag, layout);
        if (!(base & bit) && !bits.contains(bit))
            bits.append(bit);
    }
    QList<unsigned int> states;
    for (unsigned int subset = 0; subset < (1u << bits.size()); ++subset) {
        unsigned int state = base;
        for (int i = 0; i < bits.size(); ++i)
            if (subset & (1u << i))
                state |= bits[i];
        states.append(state);
    }
    return states;
}

}
