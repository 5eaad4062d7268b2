// The shortcut reference over a real HotkeyManager whose key source records instead of grabbing.

#include "HotkeyTestSupport.h"
#include "TestSupport.h"

#include "UI/Help/KeyboardShortcutsView.h"

#include <QPushButton>
#include <QTest>

namespace {
struct Hotkeys {
    SettingsStore settings;
    HotkeyManager manager{settings, Clock::shared(), std::make_unique<RecordingKeySource>()};
};
}

TEST(KeyboardShortcutsView, LiveCellsFollowTheHotkeysAndFixedCellsShowTheMenuShortcuts)
{
    Hotkeys hotkeys;
    KeyboardShortcutsView view(hotkeys.manager);
    EXPECT_EQ(view.shownShortcut("Start Dictation (Direct Mode)"), hotkeys.manager.dictationHotkeyDescription());
    EXPECT_EQ(view.shownShortcut("Start Dictation (Agent Mode)"), hotkeys.manager.agentHotkeyDescription());
    EXPECT_EQ(view.shownShortcut("Stop All"), "Esc");
    EXPECT_EQ(view.shownShortcut("Read Selection"), "Super+Shift+S");
    EXPECT_EQ(view.shownShortcut("Selection Assistant"), "Ctrl+Shift+Space");
    const QList<std::pair<QString, QString>> fixed = {
        {"Pause/Resume", "Ctrl+Shift+P"}, {"Settings", "Ctrl+,"}, {"Import Text File", "Ctrl+O"}, {"Debug Console", "Ctrl+Alt+D"}};
    for (const auto& [action, shortcut] : fixed)
        EXPECT_EQ(view.shownShortcut(action), shortcut) << action.toStdString();

    hotkeys.manager.updateReadAloudHotkey(15, KeyCodes::controlFlag | KeyCodes::optionFlag);
    EXPECT_EQ(view.shownShortcut("Read Selection"), "Ctrl+Alt+R"); // at once, without reopening
    hotkeys.manager.updateStopHotkey(KeyCodes::escapeKey, KeyCodes::shiftFlag);
    EXPECT_EQ(view.shownShortcut("Stop All"), "Shift+Esc");
}

TEST(KeyboardShortcutsView, SelectionAssistantShortcutAndCustomize)
{
    Hotkeys hotkeys;
    KeyboardShortcutsView view(hotkeys.manager, [] { return QStringLiteral("Super+Alt+K"); });
    EXPECT_EQ(view.shownShortcut("Selection Assistant"), "Super+Alt+K");
    EXPECT_EQ(KeyboardShortcutsView::items(hotkeys.manager, {}).size(), 9);

    view.show();
    QStringList order;
    QObject::connect(&view, &QDialog::finished, [&] { order << "closed"; });
    QObject::connect(&view, &KeyboardShortcutsView::settingsRequested, [&] { order << "settings"; });
    QTest::mouseClick(view.customizeButton(), Qt::LeftButton);
    EXPECT_EQ(order, QStringList({"closed", "settings"})); // closed first, then the settings window is asked for
}
