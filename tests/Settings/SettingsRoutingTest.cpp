// The rows of the Hotkeys and Permissions tabs reach the real HotkeyManager and
// PermissionsManager: which hotkey a row edits, what a capture stores, the help sheet of each
// permission row, and the check every second on the fake clock. Also the live hotkey labels.

#include "Platform/KeyCodes.h"
#include "UI/Settings/HotkeysSettingsTab.h"
#include "UI/Settings/PermissionsSettingsTab.h"
#include "UI/Kit/SettingsHotkeyRow.h"

#include <QDialog>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "SettingsWorld.h"

namespace {
SettingsHotkeyRow* hotkeyRow(HotkeysSettingsTab* tab, const QString& name) { return qobject_cast<SettingsHotkeyRow*>(tab->rowFor(name)); }

QStringList editingRows(HotkeysSettingsTab* tab)
{
    QStringList out;
    for (const char* name : {"agent", "readAloud", "stop", "chat"})
        if (auto* row = hotkeyRow(tab, QString::fromLatin1(name)); row && row->isEditing())
            out << QString::fromLatin1(name);
    return out;
}
}

TEST(HotkeysSettingsTab, OneRowEditsAtATimeAndCapturesGoToTheirHotkey)
{
    SettingsWorld w;
    w.open();
    auto* tab = w.show<HotkeysSettingsTab>(SettingsTab::hotkeys);
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->editingHotkey());
    EXPECT_EQ(tab->hotkeyDisplayString(), w.hotkeys.dictationHotkeyDescription());

    button(hotkeyRow(tab, "stop"), "Edit")->click();
    SettingsWorld::settleEvents();
    EXPECT_EQ(tab->editingHotkey(), QStringLiteral("stop"));
    EXPECT_EQ(editingRows(tab), QStringList({"stop"}));
    // Editing the read-aloud row while the stop row edits moves the editing state.
    button(hotkeyRow(tab, "readAloud"), "Edit")->click();
    SettingsWorld::settleEvents();
    EXPECT_EQ(tab->editingHotkey(), QStringLiteral("readAloud"));
    EXPECT_EQ(editingRows(tab), QStringList({"readAloud"}));

    // Cancelling changes no hotkey.
    const quint16 readKey = w.hotkeys.readAloudKeyCode();
    const quint64 readMods = w.hotkeys.readAloudModifiers();
    button(hotkeyRow(tab, "readAloud"), "Cancel")->click();
    SettingsWorld::settleEvents();
    EXPECT_FALSE(tab->editingHotkey());
    EXPECT_EQ(w.hotkeys.readAloudKeyCode(), readKey);
    EXPECT_EQ(w.hotkeys.readAloudModifiers(), readMods);

    // Escape alone on the stop row is stored as it is, and ends the capture.
    button(hotkeyRow(tab, "stop"), "Edit")->click();
    SettingsWorld::settleEvents();
    hotkeyRow(tab, "stop")->handleKeysym(XK_Escape, true);
    SettingsWorld::settleEvents();
    EXPECT_EQ(w.hotkeys.stopKeyCode(), KeyCodes::escapeKey);
    EXPECT_EQ(w.hotkeys.stopModifiers(), 0u);
    EXPECT_FALSE(tab->editingHotkey());

    // Super+Shift+K on the read-aloud row: the held modifiers with the key.
    button(hotkeyRow(tab, "readAloud"), "Edit")->click();
    SettingsWorld::settleEvents();
    SettingsHotkeyRow* row = hotkeyRow(tab, "readAloud");
    row->handleKeysym(XK_Super_L, true);
    row->handleKeysym(XK_Shift_L, true);
    EXPECT_TRUE(row->isCapturing());
    EXPECT_EQ(row->badgeText(), QStringLiteral("Press new hotkey..."));
    row->handleKeysym(XK_k, true);
    SettingsWorld::settleEvents();
    EXPECT_EQ(w.hotkeys.readAloudKeyCode(), 40);
    EXPECT_EQ(w.hotkeys.readAloudModifiers(), KeyCodes::commandFlag | KeyCodes::shiftFlag);

    // The chat row goes to the chat hotkey; the AI chat switch to the manager and its key.
    button(hotkeyRow(tab, "chat"), "Edit")->click();
    SettingsWorld::settleEvents();
    hotkeyRow(tab, "chat")->handleKeysym(XK_Control_L, true);
    hotkeyRow(tab, "chat")->handleKeysym(XK_j, true);
    SettingsWorld::settleEvents();
    EXPECT_EQ(w.hotkeys.chatKeyCode(), 38);
    EXPECT_EQ(w.hotkeys.chatModifiers(), KeyCodes::controlFlag);
    auto* chatToggle = tab->findChild<QCheckBox*>("AI Chat Hotkey");
    ASSERT_TRUE(chatToggle);
    EXPECT_EQ(chatToggle->isChecked(), w.hotkeys.chatHotkeyEnabled());
    chatToggle->click();
    EXPECT_FALSE(w.hotkeys.chatHotkeyEnabled());
    EXPECT_EQ(w.world.store().boolValue("chatHotkeyEnabled"), false);
}

TEST(PermissionsSettingsTab, EveryRowOpensTheHelpOfItsOwnType)
{
    SettingsWorld w;
    w.open();
    auto* tab = w.show<PermissionsSettingsTab>(SettingsTab::permissions);
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->selectedPermissionForHelp());
    for (PermissionType type : PermissionsSettingsTab::rowOrder()) {
        auto* help = tab->findChild<QAbstractButton*>("help:" + rawValue(type));
        ASSERT_TRUE(help) << rawValue(type).toStdString();
        help->click();
        SettingsWorld::settleEvents();
        EXPECT_EQ(tab->selectedPermissionForHelp(), type);
        ASSERT_TRUE(tab->helpSheet());
        EXPECT_EQ(tab->helpSheet()->objectName(), "permissionHelp:" + rawValue(type));
        tab->helpSheet()->reject();
        SettingsWorld::settleEvents();
        EXPECT_FALSE(tab->selectedPermissionForHelp()) << rawValue(type).toStdString();
    }
    EXPECT_EQ(PermissionsSettingsTab::rowOrder().size(), 8);
}

TEST(PermissionsSettingsTab, AGrantShowsAtTheNextTickAndTheTimerStopsWhenHidden)
{
    SettingsWorld w;
    SettingsView& view = w.open();
    view.show();
    auto* tab = w.show<PermissionsSettingsTab>(SettingsTab::permissions);
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->timerRunning());
    auto* mic = tab->findChild<QLabel*>("status:" + rawValue(PermissionType::microphone));
    ASSERT_TRUE(mic);
    EXPECT_EQ(mic->property("symbol").toString(), "exclamationmark.circle.fill");
    w.probeAnswers.insert("microphone", QString());
    const int runs = w.probeRuns;
    w.world.clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(w.probeRuns, runs);
    EXPECT_EQ(mic->property("symbol").toString(), "exclamationmark.circle.fill");
    w.world.clock.advance(std::chrono::milliseconds(1));
    // The check runs off the main thread and lands on it.
    EXPECT_TRUE(TestSupport::waitFor([&] { return w.permissions.hasMicrophonePermission(); }));
    EXPECT_GT(w.probeRuns, runs);
    EXPECT_EQ(mic->property("symbol").toString(), "checkmark.circle.fill");
    EXPECT_TRUE(w.permissions.hasMicrophonePermission());
    // Another tab: no more checks.
    w.show<QWidget>(SettingsTab::about);
    const int after = w.probeRuns;
    w.world.clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(w.probeRuns, after);
}
