// Shortcut texts in the key names of a Linux keyboard, whatever the binding.

#include <gtest/gtest.h>

#include "Platform/KeyCodes.h"
#include "Platform/ShortcutText.h"

using namespace KeyCodes;

TEST(ShortcutText, CombinationsInLinuxKeyNames)
{
    const struct {
        quint16 key;
        quint64 flags;
        const char* text;
    } cases[] = {
        {1, commandFlag | shiftFlag, "Super+Shift+S"},       // the read-aloud default
        {8, commandFlag | shiftFlag, "Super+Shift+C"},       // the AI chat default
        {noKey, optionFlag | shiftFlag, "Alt+Shift"},        // the agent default: modifiers alone
        {globeKey, globeFlag, "Right Ctrl"},                 // the dictation default
        {globeKey, 0, "Right Ctrl"},
        {noKey, controlFlag, "Ctrl"},
        {2, controlFlag | shiftFlag, "Ctrl+Shift+D"},
        {49, controlFlag | shiftFlag, "Ctrl+Shift+Space"},   // the selection assistant default
        {0, controlFlag | optionFlag, "Ctrl+Alt+A"},
        {noKey, allModifierFlags, "Right Ctrl+Super+Ctrl+Alt+Shift"},
        {escapeKey, 0, "Esc"},
        {96, 0, "F5"},
        {returnKey, controlFlag, "Ctrl+Enter"},
        {123, optionFlag, "Alt+Left"},
        {capsLockKey, 0, "Caps Lock"},
        {1, commandFlag | shiftFlag | 0x1, "Super+Shift+S"}, // bits that are no modifier of ours
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutText::combination(c.key, c.flags).toStdString(), std::string(c.text)) << c.key << " " << c.flags;
}

TEST(ShortcutText, KeyNamesAndModifiersAlone)
{
    const struct {
        quint16 code;
        const char* name;
    } keys[] = {{49, "Space"}, {53, "Esc"}, {36, "Enter"}, {76, "Num Enter"}, {48, "Tab"}, {51, "Backspace"}, {117, "Delete"},
                {126, "Up"}, {82, "Num 0"}, {89, "Num 7"}, {91, "Num 8"}, {63, ""}, {noKey, ""}, {10, "Key 10"},
                {200, "Key 200"}, {0, "A"}, {122, "F1"}, {90, "F20"}, {42, "\\"}};
    for (const auto& k : keys)
        EXPECT_EQ(ShortcutText::keyName(k.code).toStdString(), std::string(k.name)) << k.code;
    EXPECT_EQ(ShortcutText::modifiers(0), QString());
    EXPECT_EQ(ShortcutText::modifiers(0x1), QString());
    EXPECT_EQ(ShortcutText::modifiers(controlFlag | optionFlag | globeFlag), QStringLiteral("Right Ctrl+Ctrl+Alt"));
    // No text of any binding has a Mac key glyph.
    for (quint64 flags = 0; flags < 32; ++flags) {
        const quint64 mask = (flags & 1 ? shiftFlag : 0) | (flags & 2 ? controlFlag : 0) | (flags & 4 ? optionFlag : 0)
            | (flags & 8 ? commandFlag : 0) | (flags & 16 ? globeFlag : 0);
        for (const QChar glyph : QStringLiteral("⌘⌃⌥⇧⎋↩⌫"))
            EXPECT_FALSE(ShortcutText::combination(1, mask).contains(glyph));
    }
}
