// What the desktop's key reports make of the user's shortcut modifiers: a key counts from its
// press to its release, a missed release is mended by the next event's modifier mask, a key
// already down when listening began is learnt from it, and Shift never counts (the desktop
// presses it itself for the capital letters the app types).

#include <gtest/gtest.h>

#include "Platform/AccessibilityKeyWatcher.h"

namespace {

constexpr unsigned long controlL = 0xffe3, controlR = 0xffe4, altL = 0xffe9, superL = 0xffeb, metaL = 0xffe7, shiftL = 0xffe1;
constexpr unsigned long letterA = 0x61;
constexpr unsigned int controlMask = 4, shiftMask = 1, mod1Mask = 8, mod4Mask = 64;

struct Step {
    bool pressed;
    unsigned long keysym;
    unsigned int mask;
    bool heldAfter;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

TEST(AccessibilityKeyWatcherBook, FollowsTheShortcutModifiersThroughEachSequence)
{
    const std::vector<Case> cases{
        {"Ctrl from its press to its release", {{true, controlL, 0, true}, {true, letterA, controlMask, true}, {false, controlL, controlMask, false}}},
        {"both Ctrl keys: up only when both are", {{true, controlL, 0, true}, {true, controlR, controlMask, true}, {false, controlL, controlMask, true}, {false, controlR, controlMask, false}}},
        {"Alt and Super as Ctrl", {{true, altL, 0, true}, {false, altL, mod1Mask, false}, {true, superL, 0, true}, {false, superL, mod4Mask, false}}},
        {"Shift alone never counts", {{true, shiftL, 0, false}, {true, letterA, shiftMask, false}, {false, letterA, shiftMask, false}, {false, shiftL, shiftMask, false}}},
        {"a missed release is mended by the next key's mask", {{true, controlL, 0, true}, {true, letterA, 0, false}}},
        {"a Ctrl down before listening began is learnt from the mask", {{true, letterA, controlMask, true}, {false, letterA, controlMask, true}, {false, controlL, controlMask, false}}},
        {"the mask held, then clear", {{true, letterA, controlMask | shiftMask, true}, {true, letterA, shiftMask, false}}},
        {"Meta is on no fixed mask bit: only its own release ends it", {{true, metaL, 0, true}, {true, letterA, 0, true}, {false, metaL, 0, false}}},
        {"Ctrl's own release says nothing of a held Alt", {{true, altL, 0, true}, {true, controlL, mod1Mask, true}, {false, controlL, controlMask | mod1Mask, true}, {false, altL, mod1Mask, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessibilityKeyWatcher::HeldModifiers held;
        long long now = 1000;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            held.note(s.pressed, s.keysym, s.mask, now += 10);
            EXPECT_EQ(held.any(now), s.heldAfter) << "after step " << i + 1;
        }
    }
}

TEST(AccessibilityKeyWatcherBook, AKeyNeverReportedUpCountsForTheLongestHoldAtMost)
{
    AccessibilityKeyWatcher::HeldModifiers held;
    const long long longest = std::chrono::milliseconds(AccessibilityKeyWatcher::longestHold).count();
    held.note(true, metaL, 0, 1000);
    EXPECT_TRUE(held.any(1000 + longest - 1));
    EXPECT_FALSE(held.any(1000 + longest));
    held.note(true, letterA, controlMask, 5000);
    EXPECT_TRUE(held.any(5000 + longest - 1));
    EXPECT_FALSE(held.any(5000 + longest));
}

}
