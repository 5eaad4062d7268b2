// The main window's menus: titles and enabled states as a function of the state, and the live
// QAction layer that follows the app state.

#include "App/AppMenuCommands.h"
#include "UI/Kit/BuildInfo.h"
#include "Base/UpdateManager.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include "AppStateFixture.h"

using Command = AppMenuCommands::Command;

namespace {
const Command* find(const QList<Command>& commands, const QString& id)
{
    for (const Command& c : commands)
        if (c.id == id)
            return &c;
    return nullptr;
}
}

TEST(MenuCommands, TitlesAndEnabledStatesFollowListeningAndReading)
{
    struct Case {
        bool listening, reading;
        const char *dictation, *reading_;
        bool stopAll, pauseResume, readSelection;
    };
    const Case cases[] = {
        {false, false, "Start Dictation", "Read Selection", false, false, true},
        {true, false, "Stop Dictation", "Read Selection", true, false, true},
        {false, true, "Start Dictation", "Stop Reading", true, true, false},
        {true, true, "Stop Dictation", "Stop Reading", true, true, false},
    };
    for (const Case& c : cases) {
        AppMenuCommands::State s;
        s.isListening = c.listening;
        s.isReading = c.reading;
        const auto commands = AppMenuCommands::commands(s);
        SCOPED_TRACE(testing::Message() << "listening " << c.listening << " reading " << c.reading);
        EXPECT_EQ(find(commands, "dictation")->title, QString(c.dictation));
        EXPECT_TRUE(find(commands, "dictation")->enabled);
        EXPECT_EQ(find(commands, "reading")->title, QString(c.reading_));
        EXPECT_TRUE(find(commands, "reading")->enabled);
        EXPECT_EQ(find(commands, "stopAll")->enabled, c.stopAll);
        EXPECT_EQ(find(commands, "pauseResume")->enabled, c.pauseResume);
        EXPECT_EQ(find(commands, "readSelection")->enabled, c.readSelection);
    }
}

TEST(MenuCommands, ItemsOfTheDesktopHotkeysShowTheirLiveBinding)
{
    // While the desktop-wide hotkeys work, the menu shows them as bound and takes no key of
    // its own for the same thing: reading the selection reads the same everywhere.
    AppMenuCommands::State s;
    s.dictationHotkey = "Right Ctrl (hold/2x)";
    s.readAloudHotkey = "Super+Shift+S";
    const auto commands = AppMenuCommands::commands(s);
    for (const char* id : {"readSelection", "reading"}) {
        EXPECT_EQ(find(commands, id)->hotkey, QString("Super+Shift+S")) << id;
        EXPECT_TRUE(find(commands, id)->shortcut.isEmpty()) << id;
        EXPECT_EQ(AppMenuCommands::menuText(*find(commands, id)), find(commands, id)->title + "\tSuper+Shift+S");
    }
    EXPECT_EQ(find(commands, "dictation")->hotkey, QString("Right Ctrl (hold/2x)"));
    for (const Command& c : commands)
        for (const QChar glyph : QStringLiteral("⌘⌃⌥⇧🌐"))
            EXPECT_FALSE(AppMenuCommands::menuText(c).contains(glyph)) << c.id.toStdString();
}

TEST(MenuCommands, ShortcutsInformationLineAndWhatThisBuildLacks)
{
    AppMenuCommands::State s;
    auto commands = AppMenuCommands::commands(s);
    const QList<QPair<QString, QString>> shortcuts = {
        {"settings", "Ctrl+,"}, {"importTextFile", "Ctrl+O"}, {"readSelection", ""}, {"dictation", "Ctrl+Shift+D"},
        {"reading", "Ctrl+Shift+S"}, {"stopAll", "Ctrl+."}, {"pauseResume", "Ctrl+Shift+P"}, {"compactOverlay", "Ctrl+Alt+O"},
        {"showDebugConsole", "Ctrl+Alt+D"}, {"help", "Ctrl+?"},
    };
    for (const auto& [id, keys] : shortcuts)
        EXPECT_EQ(find(commands, id)->shortcut, keys) << id.toStdString();
    const Command* info = find(commands, "downloadedCount");
    EXPECT_EQ(info->title, QString("Downloaded: 0 models"));
    EXPECT_FALSE(info->enabled);
    // What depends on this build's services stays in the menu, disabled until it is there.
    for (const char* id : {"settings", "manageModels", "openModelsTab", "meetingDetection"})
        EXPECT_FALSE(find(commands, id)->enabled) << id;
    // The sheets the main window presents and agent mode are always there.
    for (const char* id : {"about", "keyboardShortcuts", "whatsNew", "reportIssue", "agentMode", "importTextFile", "showDebugConsole", "help"})
        EXPECT_TRUE(find(commands, id)->enabled) << id;
    // Items that would do nothing: disabled, with the reason.
    const QList<QPair<QString, QString>> notYet = {
        {"checkForUpdates", "Updates come with your system's packages: this version cannot check for them itself."},
        {"aiTextEnhancement", "AI text enhancement is not available in this version yet."},
        {"meetingDetection", "Watching for meeting apps is not available in this version yet."},
    };
    for (const auto& [id, reason] : notYet) {
        EXPECT_FALSE(find(commands, id)->enabled) << id.toStdString();
        EXPECT_EQ(find(commands, id)->reason, reason);
    }
    EXPECT_EQ(find(commands, "help")->reason, QString());
    EXPECT_FALSE(find(commands, "downloadedCount")->reason.isEmpty()); // an information line says so

    s.downloadedModels = 3;
    s.hasSettingsWindow = true;
    s.meetingDetection = true;
    s.hasTextEnhancement = s.canCheckForUpdates = true;
    s.agentModeEnabled = false;
    commands = AppMenuCommands::commands(s);
    EXPECT_EQ(find(commands, "downloadedCount")->title, QString("Downloaded: 3 models"));
    EXPECT_TRUE(find(commands, "settings")->enabled);
    EXPECT_TRUE(find(commands, "meetingDetection")->enabled);
    EXPECT_EQ(find(commands, "meetingDetection")->checked, std::optional<bool>(true));
    EXPECT_EQ(find(commands, "agentMode")->checked, std::optional<bool>(false));
    for (const auto& [id, reason] : notYet) {
        EXPECT_TRUE(find(commands, id)->enabled) << id.toStdString();
        EXPECT_EQ(find(commands, id)->reason, QString());
    }
    s.isCheckingForUpdates = true;
    EXPECT_FALSE(find(AppMenuCommands::commands(s), "checkForUpdates")->enabled);

    // Menus in order, the custom ones after View.
    EXPECT_EQ(AppMenuCommands::menuOrder(), QStringList({"Quorvel", "File", "Edit", "View", "Controls", "Models", "Help"}));
    // One web site setting for the whole app: the Help menu's pages are About's.
    EXPECT_EQ(AppMenuCommands::websiteUrl(), BuildInfo::current().websitePage().toString());
    if (AppMenuCommands::websiteUrl().isEmpty()) {
        EXPECT_TRUE(AppMenuCommands::helpUrl().isEmpty());
        EXPECT_FALSE(find(commands, "website")->enabled);
        EXPECT_EQ(find(commands, "website")->reason, AppMenuCommands::noWebsiteReason());
    } else {
        EXPECT_EQ(AppMenuCommands::helpUrl(), AppMenuCommands::websiteUrl() + "/help");
        EXPECT_TRUE(find(commands, "website")->enabled);
    }
}

TEST(MenuCommands, ActionsFollowTheAppStateLive)
{
    AppStateWorld world;
    AppState& state = world.make();
    UpdateManager updates(world.store(), world.debug, world.clock);
    QStringList opened;
    AppMenuCommands::Dependencies handlers;
    handlers.openDebugConsole = [&] { opened << "console"; };
    handlers.openUrl = [&](const QString& url) { opened << url; };
    handlers.showHelp = [&] { opened << "guide"; };
    bool detection = true;
    handlers.availability = [&](AppMenuCommands::State& st) { st.meetingDetection = detection; };
    handlers.setMeetingDetection = [&](bool on) { detection = on; };
    AppMenuCommands commands(state, updates, world.store(), handlers);
    QMenuBar bar;
    commands.install(&bar);
    QStringList menus;
    for (QAction* a : bar.actions())
        menus << a->menu()->objectName();
    EXPECT_EQ(menus, AppMenuCommands::menuOrder());

    QAction* dictation = commands.action("dictation");
    ASSERT_NE(dictation, nullptr);
    EXPECT_EQ(dictation->text(), QString("Start Dictation"));
    EXPECT_EQ(dictation->shortcut(), QKeySequence("Ctrl+Shift+D"));
    EXPECT_FALSE(commands.action("stopAll")->isEnabled());
    state.dictationStatus().setIsListening(true);
    state.readAloudStatus().setIsReading(true);
    EXPECT_EQ(dictation->text(), QString("Stop Dictation"));
    EXPECT_EQ(commands.action("reading")->text(), QString("Stop Reading"));
    EXPECT_TRUE(commands.action("stopAll")->isEnabled());
    EXPECT_FALSE(commands.action("readSelection")->isEnabled());
    world.models.publish({"a", "b"});
    QCoreApplication::processEvents();
    EXPECT_EQ(commands.action("downloadedCount")->text(), QString("Downloaded: 2 models"));

    // Toggles write what they are bound to, and follow changes made elsewhere.
    commands.action("agentMode")->trigger();
    EXPECT_FALSE(world.store().boolOr("agentModeEnabled", true));
    EXPECT_FALSE(commands.action("agentMode")->isChecked());
    world.store().setBool("agentModeEnabled", true);
    EXPECT_TRUE(commands.action("agentMode")->isChecked());
    commands.action("compactOverlay")->trigger();
    EXPECT_TRUE(state.dictationSettings().compactOverlay());
    EXPECT_TRUE(commands.action("compactOverlay")->isChecked());
    // "Meeting Detection" switches the monitor through its handler.
    EXPECT_TRUE(commands.action("meetingDetection")->isEnabled());
    EXPECT_TRUE(commands.action("meetingDetection")->isChecked());
    commands.action("meetingDetection")->trigger();
    EXPECT_FALSE(detection);
    EXPECT_FALSE(commands.action("meetingDetection")->isChecked());

    // No update service here: "Check for Updates..." is disabled and does nothing.
    EXPECT_FALSE(commands.action("checkForUpdates")->isEnabled());
    commands.trigger("checkForUpdates");
    const auto logs = world.logs();
    EXPECT_FALSE(std::any_of(logs.begin(), logs.end(), [](const DebugConsole::LogEntry& e) { return e.category == "Updates"; }));
    commands.action("showDebugConsole")->trigger();
    commands.action("help")->trigger();
    // The maker's help page, or the app's own guide where the build names no web site.
    EXPECT_EQ(opened, QStringList({"console", AppMenuCommands::helpUrl().isEmpty() ? QString("guide") : AppMenuCommands::helpUrl()}));
}
