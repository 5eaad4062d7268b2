// Translation between X keysyms and the app's key codes and flags.

#include "Platform/InjectedKeyMarks.h"
#include "Platform/KeyCodes.h"

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>

using namespace KeyCodes;

TEST(KeyCodes, KeysymsAndKeyCodesBothWays)
{
    struct Case {
        quint32 keysym;
        quint16 keyCode;
        bool grabbedAs; // the keysym is also the one used to grab the key
    } cases[] = {
        {XK_a, 0, true}, {XK_A, 0, false}, {XK_s, 1, true}, {XK_c, 8, true}, {XK_k, 40, true},
        {XK_1, 18, true}, {XK_0, 29, true}, {XK_Return, 36, true}, {XK_Tab, 48, true},
        {XK_ISO_Left_Tab, 48, false}, {XK_space, 49, true}, {XK_BackSpace, 51, true}, {XK_Escape, 53, true},
        {XK_Caps_Lock, 57, true}, {XK_Control_R, 63, true}, {XK_Control_L, 59, true}, {XK_Super_L, 55, true},
        {XK_F1, 122, true}, {XK_F5, 96, true}, {XK_F20, 90, true}, {XK_Delete, 117, true},
        {XK_KP_Enter, 76, true}, {XK_KP_7, 89, true}, {XK_KP_Home, 89, false},
        {XK_Left, 123, true}, {XK_Up, 126, true}, {XK_Next, 121, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyCodeForKeysym(c.keysym), c.keyCode) << std::hex << c.keysym;
        if (c.grabbedAs)
            EXPECT_EQ(keysymForKeyCode(c.keyCode), c.keysym) << c.keyCode;
    }
    EXPECT_EQ(keyCodeForKeysym(XK_eacute), std::nullopt);
    EXPECT_EQ(keysymForKeyCode(10), std::nullopt);
    EXPECT_EQ(keysymForKeyCode(noKey), std::nullopt);
}

TEST(KeyCodes, ModifierKeys)
{
    struct Case {
        quint32 keysym;
        quint64 flag;
    } cases[] = {
        {XK_Shift_L, shiftFlag}, {XK_Shift_R, shiftFlag}, {XK_Control_L, controlFlag},
        {XK_Control_R, globeFlag}, // the dictation key: Globe only, never Control
        {XK_Alt_L, optionFlag}, {XK_Alt_R, optionFlag}, {XK_Meta_L, optionFlag},
        {XK_Super_L, commandFlag}, {XK_Super_R, commandFlag},
        {XK_Caps_Lock, 0}, {XK_a, 0}, {XK_Escape, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modifierFlagForKeysym(c.keysym), c.flag) << std::hex << c.keysym;
    EXPECT_EQ(mediaKeyTypeForKeysym(XF86XK_AudioPlay), 16);
    EXPECT_EQ(mediaKeyTypeForKeysym(XF86XK_AudioRaiseVolume), 0);
    EXPECT_EQ(mediaKeyTypeForKeysym(XK_a), std::nullopt);
}

TEST(KeyCodes, GrabModifierStates)
{
    const ModifierLayout layout; // Mod1 Alt, Mod4 Super, Mod2 Num Lock
    EXPECT_EQ(xModifierMask(commandFlag | shiftFlag, layout), unsigned(Mod4Mask | ShiftMask));
    EXPECT_EQ(xModifierMask(globeFlag, layout), unsigned(ControlMask));
    EXPECT_EQ(xModifierMask(optionFlag | controlFlag | globeFlag, layout), unsigned(Mod1Mask | ControlMask));

    EXPECT_EQ(lockVariants(ShiftMask, layout),
              QList<unsigned>({ShiftMask, ShiftMask | LockMask, ShiftMask | Mod2Mask, ShiftMask | LockMask | Mod2Mask}));

    // Exact: one state.
    EXPECT_EQ(grabModifierStates(commandFlag | shiftFlag, 0, layout), QList<unsigned>({Mod4Mask | ShiftMask}));
    // Tab without Control or Super: Shift and Alt may join.
    const QList<unsigned> tab = grabModifierStates(0, shiftFlag | optionFlag, layout);
    EXPECT_EQ(QSet<unsigned>(tab.begin(), tab.end()), QSet<unsigned>({0, ShiftMask, Mod1Mask, ShiftMask | Mod1Mask}));
    // Required bits are not doubled by optional ones: Shift+Super required, all four optional.
    const QList<unsigned> agent = grabModifierStates(commandFlag | shiftFlag, sideModifierFlags, layout);
    EXPECT_EQ(agent.size(), 4);
    for (unsigned s : agent)
        EXPECT_EQ(s & (Mod4Mask | ShiftMask), unsigned(Mod4Mask | ShiftMask));

    // Another modifier map moves Super and Num Lock.
    const ModifierLayout other{Mod1Mask, Mod3Mask, Mod5Mask};
    EXPECT_EQ(xModifierMask(commandFlag, other), unsigned(Mod3Mask));
    EXPECT_EQ(lockVariants(0, other).last(), unsigned(LockMask | Mod5Mask));
}

TEST(InjectedKeyMarks, EachMarkIsClaimedOnce)
{
    InjectedKeyMarks::clear();
    InjectedKeyMarks::note(38, true);
    InjectedKeyMarks::note(38, false);
    EXPECT_TRUE(InjectedKeyMarks::claim(38, false));
    EXPECT_FALSE(InjectedKeyMarks::claim(38, false));
    EXPECT_TRUE(InjectedKeyMarks::claim(38, true));
    EXPECT_FALSE(InjectedKeyMarks::claim(38, true));
    EXPECT_FALSE(InjectedKeyMarks::claim(39, true));
    InjectedKeyMarks::clear();
}
