// Stored bindings, their descriptions and the conflict warnings.

#include "HotkeyTestSupport.h"

using namespace KeyCodes;

TEST_F(HotkeyFixture, FreshInstallDescriptions)
{
    manager->loadHotkeys();
    EXPECT_EQ(manager->dictationHotkeyDescription(), QStringLiteral("Right Ctrl (hold/2x)"));
    EXPECT_EQ(manager->agentHotkeyDescription(), QStringLiteral("Alt+Shift (hold)"));
    EXPECT_EQ(HotkeyManager::hotkeyDisplayString(manager->readAloudKeyCode(), manager->readAloudModifiers()), QStringLiteral("Super+Shift+S"));
    EXPECT_EQ(HotkeyManager::hotkeyDisplayString(manager->stopKeyCode(), manager->stopModifiers()), QStringLiteral("Esc"));
    EXPECT_EQ(HotkeyManager::hotkeyDisplayString(manager->chatKeyCode(), manager->chatModifiers()), QStringLiteral("Super+Shift+C"));
    EXPECT_TRUE(manager->hotkeyConflicts().isEmpty());
    EXPECT_TRUE(logged("No saved agentKeyCode, using default: modifier-only"));
    EXPECT_TRUE(logged("No saved agentModifiers, using default: [.maskAlternate, .maskShift] = 655360"));
    EXPECT_TRUE(logged("Agent modifiers raw value: 655360, contains Fn: false, contains Shift: true"));
    EXPECT_TRUE(settings.keys().isEmpty()); // loading stores nothing
}

TEST_F(HotkeyFixture, DescriptionTable)
{
    struct Case {
        quint16 key;
        quint64 mods;
        Style style;
        const char* dictation;
        const char* agent;
    } cases[] = {
        {63, globeFlag, Style::doubleTap, "Right Ctrl (double-tap)", "Right Ctrl (double-tap)"},
        {96, 0, Style::hold, "F5 (toggle)", "F5 (toggle)"},
        {noKey, 0, Style::hold, "None (hold/2x)", "None (hold)"},
        {capsLockKey, 0, Style::doubleTap, "Caps Lock (double-tap)", "Caps Lock (toggle)"},
        {2, commandFlag | shiftFlag | controlFlag | optionFlag | globeFlag, Style::hold, "Right Ctrl+Super+Ctrl+Alt+Shift+D (toggle)", "Right Ctrl+Super+Ctrl+Alt+Shift+D (toggle)"},
        {noKey, controlFlag | optionFlag, Style::hold, "Ctrl+Alt (hold/2x)", "Ctrl+Alt (hold)"},
    };
    for (const Case& c : cases) {
        manager->updateDictationHotkey(c.key, c.mods, c.style);
        manager->updateAgentHotkey(c.key, c.mods, c.style);
        EXPECT_EQ(manager->dictationHotkeyDescription(), QString::fromUtf8(c.dictation));
        EXPECT_EQ(manager->agentHotkeyDescription(), QString::fromUtf8(c.agent));
    }
}

TEST_F(HotkeyFixture, KeyNamesAndSymbols)
{
    EXPECT_EQ(HotkeyManager::keyName(36), QStringLiteral("Enter"));
    EXPECT_EQ(HotkeyManager::keyName(76), QStringLiteral("Num Enter"));
    EXPECT_EQ(HotkeyManager::keyName(82), QStringLiteral("Num 0"));
    EXPECT_EQ(HotkeyManager::keyName(89), QStringLiteral("Num 7"));
    EXPECT_EQ(HotkeyManager::keyName(91), QStringLiteral("Num 8"));
    EXPECT_EQ(HotkeyManager::keyName(126), QStringLiteral("Up"));
    EXPECT_EQ(HotkeyManager::keyName(63), QString());
    EXPECT_EQ(HotkeyManager::keyName(noKey), QString());
    EXPECT_EQ(HotkeyManager::keyName(57), QStringLiteral("Caps Lock"));
    EXPECT_EQ(HotkeyManager::keyName(10), QStringLiteral("Key 10"));
    EXPECT_EQ(HotkeyManager::modifierSymbols(0), QStringLiteral("None"));
    EXPECT_EQ(HotkeyManager::modifierSymbols(0x1), QStringLiteral("None")); // other bits play no part
    EXPECT_EQ(HotkeyManager::hotkeyDisplayString(noKey, 0), QString());
}

TEST_F(HotkeyFixture, LoadingTakesValidValuesAndIgnoresTheRest)
{
    struct Case {
        QVariant stored;
        quint16 expected;
    } cases[] = {{70000, 63}, {-1, 63}, {65535, 65535}, {QStringLiteral("12"), 63}, {true, 63}, {12, 12}};
    for (const Case& c : cases) {
        settings.remove("dictationKeyCode");
        if (c.stored.typeId() == QMetaType::Bool)
            settings.setBool("dictationKeyCode", c.stored.toBool());
        else if (c.stored.typeId() == QMetaType::QString)
            settings.setString("dictationKeyCode", c.stored.toString());
        else
            settings.setInt("dictationKeyCode", c.stored.toLongLong());
        HotkeyManager fresh(settings, clock, std::make_unique<RecordingKeySource>());
        fresh.loadHotkeys();
        EXPECT_EQ(fresh.dictationKeyCode(), c.expected) << c.stored.toString().toStdString();
    }
    settings.setString("dictationTriggerStyle", "sometimes");
    settings.setInt("agentModifiers", -5);
    settings.setString("agentTriggerStyle", "doubleTap");
    settings.setInt("readAloudKeyCode", 2);
    settings.setBool("chatHotkeyEnabled", false);
    manager->loadHotkeys();
    EXPECT_EQ(manager->dictationTriggerStyle(), Style::hold);
    EXPECT_EQ(manager->agentModifiers(), HotkeyManager::defaultAgentModifiers);
    EXPECT_EQ(manager->agentTriggerStyle(), Style::doubleTap);
    EXPECT_EQ(manager->readAloudKeyCode(), 2);
    EXPECT_FALSE(manager->chatHotkeyEnabled());
}

TEST_F(HotkeyFixture, DamagedOptionCAgentBindingIsRepairedAndWrittenBack)
{
    settings.setInt("agentKeyCode", 8);
    settings.setInt("agentModifiers", 524288);
    manager->loadHotkeys();
    EXPECT_TRUE(logged("WARNING: Agent hotkey appears corrupted (shows Option+C which is Chat hotkey), resetting to default"));
    EXPECT_EQ(manager->agentKeyCode(), noKey);
    EXPECT_EQ(manager->agentModifiers(), 0xa0000u);
    EXPECT_EQ(settings.intOr("agentKeyCode", 0), 65535);
    EXPECT_EQ(settings.intOr("agentModifiers", 0), 0xa0000);
    EXPECT_EQ(settings.stringOr("agentTriggerStyle", {}), QStringLiteral("hold"));
}

TEST_F(HotkeyFixture, UpdatesStoreAndReplaceMissingKeys)
{
    manager->updateReadAloudHotkey(noKey, commandFlag);
    EXPECT_EQ(manager->readAloudKeyCode(), 1);
    EXPECT_EQ(manager->readAloudModifiers(), 0x120000u);
    EXPECT_EQ(settings.intOr("readAloudKeyCode", -1), 1);
    EXPECT_EQ(settings.intOr("readAloudModifiers", -1), 0x120000);
    EXPECT_TRUE(logged(QStringLiteral("Updated read aloud hotkey to: Super+Shift+S")));

    manager->updateStopHotkey(noKey, commandFlag);
    EXPECT_EQ(manager->stopKeyCode(), 53);
    EXPECT_EQ(manager->stopModifiers(), 0u);

    manager->updateChatHotkey(noKey, commandFlag);
    EXPECT_EQ(manager->chatKeyCode(), noKey);
    EXPECT_EQ(settings.intOr("chatModifiers", -1), 0x100000);
    EXPECT_FALSE(key(0, commandFlag)); // a key-less chat binding never matches

    manager->updateDictationHotkey(96, 0, Style::doubleTap);
    EXPECT_EQ(settings.intOr("dictationKeyCode", -1), 96);
    EXPECT_EQ(settings.stringOr("dictationTriggerStyle", {}), QStringLiteral("doubleTap"));
    manager->setChatHotkeyEnabled(false);
    EXPECT_FALSE(settings.boolOr("chatHotkeyEnabled", true));

    // A new manager on the same store sees everything.
    HotkeyManager again(settings, clock, std::make_unique<RecordingKeySource>());
    again.loadHotkeys();
    EXPECT_EQ(again.dictationKeyCode(), 96);
    EXPECT_EQ(again.dictationTriggerStyle(), Style::doubleTap);
    EXPECT_FALSE(again.chatHotkeyEnabled());
}

TEST_F(HotkeyFixture, ConflictWarnings)
{
    manager->updateReadAloudHotkey(8, (commandFlag | shiftFlag));
    EXPECT_EQ(manager->hotkeyConflicts(),
              QStringList({QStringLiteral("Read Aloud and AI Chat both use Super+Shift+C. Only one of them will fire.")}));
    manager->setChatHotkeyEnabled(false);
    EXPECT_TRUE(manager->hotkeyConflicts().isEmpty());

    // Only the five modifier bits count: an extra bit still conflicts.
    manager->updateStopHotkey(8, (commandFlag | shiftFlag) | 0x1);
    EXPECT_EQ(manager->hotkeyConflicts(),
              QStringList({QStringLiteral("Read Aloud and Stop both use Super+Shift+C. Only one of them will fire.")}));
}

TEST_F(HotkeyFixture, AgentSameAsDictationWarning)
{
    const QString warning = QStringLiteral("This is the same as your Dictation hotkey. Agent mode would always override dictation.");
    EXPECT_EQ(manager->agentHotkeyWarning(noKey, globeFlag), warning);
    EXPECT_EQ(manager->agentHotkeyWarning(noKey, globeFlag | 0x1), std::nullopt); // all 64 bits compared
    EXPECT_EQ(manager->agentHotkeyWarning(63, globeFlag), std::nullopt);
    manager->updateAgentHotkey(noKey, globeFlag, Style::hold);
    const QStringList conflicts = manager->hotkeyConflicts();
    EXPECT_EQ(conflicts.count(warning), 1);
    EXPECT_EQ(conflicts.size(), 1);

    settings.setBool("agentModeEnabled", false);
    EXPECT_TRUE(manager->hotkeyConflicts().isEmpty());
}

TEST_F(HotkeyFixture, AgentPairingConflictWhenAgentModeOn)
{
    manager->updateAgentHotkey(1, commandFlag | shiftFlag, Style::hold);
    EXPECT_EQ(manager->hotkeyConflicts(),
              QStringList({QStringLiteral("Read Aloud and Agent both use Super+Shift+S. Only one of them will fire.")}));
    settings.setBool("agentModeEnabled", false);
    EXPECT_TRUE(manager->hotkeyConflicts().isEmpty());
}

TEST(HotkeyTriggerStyle, RawValues)
{
    using S = HotkeyManager::DictationTriggerStyle;
    EXPECT_EQ(HotkeyManager::allTriggerStyles(), QList<S>({S::hold, S::doubleTap}));
    EXPECT_EQ(HotkeyManager::rawValue(S::doubleTap), QStringLiteral("doubleTap"));
    EXPECT_EQ(HotkeyManager::triggerStyleFromRawValue("hold"), S::hold);
    EXPECT_EQ(HotkeyManager::triggerStyleFromRawValue("Hold"), std::nullopt);
}
