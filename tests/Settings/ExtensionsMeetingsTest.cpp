// The Meetings and Extensions tabs: the meeting-app monitor's actions and running list behind
// the pickers, the extension icon table and safety badge, the rows' texts and quick use, the
// tab's lists over a real extensions folder with tools on a test PATH, the port field, values
// that outlive the shared instances, and screenshots of both tabs.

#include "Base/Theme.h"
#include "Heartbeat.h"
#include "Meetings/MeetingAppMonitor.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Server/ExtensionsManager.h"
#include "Server/WebSocketServer.h"
#include "UI/Settings/ExtensionIcons.h"
#include "UI/Settings/ExtensionRows.h"
#include "UI/Settings/ExtensionsSettingsTab.h"
#include "UI/Settings/MeetingsSettingsTab.h"

#include "Base/Icons.h"
#include "UI/Kit/ScreenWidgets.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <csignal>

#include "Screenshots.h"
#include "SettingsWorld.h"
#include "FakeClock.h"
#include "FakeNotifications.h"
#include "Platform/UserProcesses.h"

namespace {

/// An executable shell script named `name` in `folder`.
QString writeTool(const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\necho \"$0\"\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

/// Processes a fake machine runs, as the monitor sees them: one process per name.
struct Machine {
    QSet<QString> names;
    ProcessWatcher::Lister lister()
    {
        return [this] {
            QList<UserProcesses::Process> out;
            qint64 pid = 100;
            for (const QString& n : std::as_const(names))
                out << UserProcesses::Process{pid++, {n}};
            return out;
        };
    }
};

struct MeetingsWorld {
    SettingsWorld settings;
    FakeClock clock;
    Machine machine;
    ProcessWatcher processes{&clock, machine.lister()};
    FakeNotifications notifications;
    std::unique_ptr<MeetingAppMonitor> monitor;

    MeetingAppMonitor& makeMonitor()
    {
        monitor = std::make_unique<MeetingAppMonitor>(MeetingAppMonitor::Dependencies{
            &settings.world.store(), &processes, &notifications, [] { return std::expected<void, QString>(); }});
        return *monitor;
    }
    std::unique_ptr<MeetingsSettingsTab> tab()
    {
        return std::make_unique<MeetingsSettingsTab>(settings.context(), *monitor);
    }
    /// Something started or ended on the desktop, and the watch's scans fall due.
    void desktopChanged()
    {
        processes.desktopChanged();
        clock.advance(ProcessWatcher::lateDelay);
    }
};

QString pickerText(MeetingsSettingsTab& tab, const char* id)
{
    MeetingAppRow* row = tab.appRow(QString::fromLatin1(id));
    return row && row->picker() ? row->picker()->currentText() : QString();
}

void choose(MeetingsSettingsTab& tab, const char* id, const QString& text)
{
    QComboBox* picker = tab.appRow(QString::fromLatin1(id))->picker();
    const int index = picker->findText(text);
    ASSERT_GE(index, 0);
    picker->setCurrentIndex(index);
    emit picker->activated(index);
}

ToggleSwitch* toggleNamed(QWidget* root, const QString& text)
{
    for (auto* t : root->findChildren<ToggleSwitch*>())
        if (t->text() == text)
            return t;
    return nullptr;
}

/// An extensions manager over a folder of the test, finding tools only in `tools` (and, for
/// `which`, on the PATH of the test).
struct ExtensionsWorld {
    SettingsWorld settings;
    QTemporaryDir folder;
    QTemporaryDir tools;
    std::unique_ptr<ExtensionsManager> manager;

    explicit ExtensionsWorld(QString which = QStringLiteral("/bin/false"))
    {
        ExtensionsManager::Dependencies c;
        c.folder = folder.path() + QStringLiteral("/Extensions");
        c.toolFolders = {tools.path()};
        c.which = which;
        c.settings = &settings.world.store();
        c.clock = &settings.world.clock;
        manager = std::make_unique<ExtensionsManager>(c);
        manager->prepare();
    }
    std::unique_ptr<ExtensionsSettingsTab> tab() { return std::make_unique<ExtensionsSettingsTab>(settings.context(), *manager); }
    void installNow(ExtensionsSettingsTab& tab, const QString& id)
    {
        tab.install(*ExtensionManifest::find(id));
        ASSERT_TRUE(TestSupport::waitFor([&] { return !tab.isInstallingExtension(); }));
    }
};

QStringList sectionTitles(const QWidget* tab)
{
    QStringList titles;
    for (const QWidget* w : tab->findChildren<QWidget*>())
        if (w->objectName().startsWith(QLatin1String("section:")) && w->isVisibleTo(tab))
            titles << w->objectName().mid(8);
    return titles;
}

QStringList availableIds(const ExtensionsSettingsTab& tab)
{
    QStringList ids;
    for (const QWidget* w : tab.findChildren<AvailableExtensionRow*>())
        if (!w->objectName().isEmpty() && w->parentWidget() && !w->testAttribute(Qt::WA_WState_Hidden))
            ids << static_cast<const AvailableExtensionRow*>(w)->catalog().id;
    return ids;
}

QList<SystemToolRow*> systemRows(const ExtensionsSettingsTab& tab)
{
    QList<SystemToolRow*> rows;
    for (SystemToolRow* r : tab.findChildren<SystemToolRow*>())
        if (!r->testAttribute(Qt::WA_WState_Hidden))
            rows << r;
    return rows;
}

Extension extensionFrom(const char* id)
{
    Extension e;
    static_cast<ExtensionManifest&>(e) = *ExtensionManifest::find(QString::fromLatin1(id));
    return e;
}

void settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

const char* const lookingForTools = "Looking for tools installed on this computer...";

/// A `which` that answers "/opt/tools/<name>" only once the test lets that name through (or
/// gives up after 30 s, long after the manager's own 10 s): a test sees whether the window went
/// on while it was held, whatever the machine's load, and in which order the names were asked.
struct HeldWhich {
    QTemporaryDir folder;
    QString path = folder.filePath("which");

    HeldWhich()
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return;
        const QByteArray dir = folder.path().toUtf8();
        f.write("#!/bin/sh\n"
                "echo \"ask $1 $$\" >> '" + dir + "/log'\n"
                "i=0\n"
                "while [ ! -e '" + dir + "/go-'\"$1\" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done\n"
                "echo \"answer $1\" >> '" + dir + "/log'\n"
                "echo \"/opt/tools/$1\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    /// What was asked and answered so far, one "ask NAME" or "answer NAME" a line.
    QStringList log() const
    {
        QFile f(folder.filePath("log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty())
                lines << QString::fromUtf8(line).section(' ', 0, 1);
        return lines;
    }
    /// Whether the `which` asked for `name` is still running, held.
    bool isHolding(const QString& name) const
    {
        QFile f(folder.filePath("log"));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        qint64 pid = 0;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QStringList words = QString::fromUtf8(line).split(' ');
            if (words.size() == 3 && words[0] == "ask" && words[1] == name)
                pid = words[2].toLongLong();
            if (words.size() == 2 && words[0] == "answer" && words[1] == name)
                return false;
        }
        return pid > 0 && ::kill(pid_t(pid), 0) == 0;
    }
    void release(const QString& name) const
    {
        QFile go(folder.filePath("go-" + name));
        go.open(QIODevice::WriteOnly);
    }
    /// Waits until `which` is held on `name` and the window has gone on meanwhile: `beats` ticks
    /// of `heartbeat` counted while it was held.
    bool heldWhileTheWindowGoesOn(const QString& name, const TestSupport::Heartbeat& heartbeat, int beats = 5) const
    {
        if (!TestSupport::waitFor([&] { return log().contains("ask " + name); }))
            return false;
        const int from = heartbeat.beats;
        return TestSupport::waitFor([&] { return heartbeat.beats >= from + beats; }) && isHolding(name);
    }
};

/// Waits until the tab has looked for the tools on the system (on the work pool).
bool toolsLookedFor(ExtensionsSettingsTab& tab)
{
    return TestSupport::waitFor([&] {
        settle();
        return !labelTexts(&tab).contains(lookingForTools);
    }, std::chrono::seconds(30));
}
}

// ---- Meetings -----------------------------------------------------------------------------------

TEST(MeetingsSettings, FirstUseShowsNotifyForEveryAppWithALinuxClientAndTheAgentSwitchOff)
{
    MeetingsWorld w;
    w.makeMonitor();
    auto tab = w.tab();
    for (const MeetingApp& app : MeetingAppMonitor::knownApps()) {
        MeetingAppRow* row = tab->appRow(app.id);
        ASSERT_TRUE(row) << app.id.toStdString();
        if (app.id == QLatin1String("com.apple.FaceTime")) {
            EXPECT_FALSE(row->picker());
            EXPECT_TRUE(labelTexts(row).contains("Not available on Linux"));
        } else {
            EXPECT_EQ(row->picker()->currentText(), "Notify") << app.id.toStdString();
        }
    }
    // The table was started with "notify" for every known app and saved.
    const auto stored = w.settings.world.store().dictionaryValue("meetingAppActions");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 7);
    EXPECT_EQ(stored->value("com.apple.FaceTime").toString(), "notify");
    ToggleSwitch* agent = toggleNamed(tab.get(), "Allow agent-triggered recording");
    ASSERT_TRUE(agent);
    EXPECT_FALSE(agent->isChecked());
    EXPECT_FALSE(w.settings.world.store().contains("agentRecordingEnabled"));
    agent->click();
    EXPECT_EQ(w.settings.world.store().boolValue("agentRecordingEnabled"), true);
    EXPECT_FALSE(tab->runningTitle()->isVisibleTo(tab.get()));
}

TEST(MeetingsSettings, ActionsAreStoredByIdSurviveARestartAndStayEditableWithDetectionOff)
{
    MeetingsWorld w;
    w.makeMonitor();
    auto tab = w.tab();
    ToggleSwitch* detection = toggleNamed(tab.get(), "Enable Meeting App Detection");
    ASSERT_TRUE(detection);
    EXPECT_TRUE(detection->isChecked());
    detection->click();
    EXPECT_EQ(w.settings.world.store().boolValue("meetingMonitoringEnabled"), false);
    EXPECT_FALSE(w.monitor->isMonitoring());

    const struct {
        const char* id;
        const char* picker;
        const char* stored;
    } cases[] = {
        {"us.zoom.xos", "Don't Alert", "ignore"},
        {"com.slack.Slack", "Auto Record", "autoRecord"},
        {"com.discord.Discord", "Notify", "notify"},
    };
    for (const auto& c : cases) {
        choose(*tab, c.id, c.picker);
        EXPECT_EQ(w.settings.world.store().dictionaryValue("meetingAppActions")->value(c.id).toString(), c.stored) << c.id;
    }
    // A restart: a new monitor and tab on the same settings.
    tab.reset();
    w.makeMonitor();
    EXPECT_FALSE(w.monitor->monitoringEnabled());
    auto again = w.tab();
    for (const auto& c : cases)
        EXPECT_EQ(pickerText(*again, c.id), c.picker) << c.id;
    EXPECT_FALSE(toggleNamed(again.get(), "Enable Meeting App Detection")->isChecked());
}

TEST(MeetingsSettings, AnUnreadableActionTableStartsFromNotifyAndIsRewritten)
{
    MeetingsWorld w;
    w.settings.world.store().setDictionary("meetingAppActions", QJsonObject{{"us.zoom.xos", "explode"}});
    MeetingAppMonitor& monitor = w.makeMonitor();
    EXPECT_EQ(monitor.action("us.zoom.xos"), MeetingAppAction::notify);
    EXPECT_EQ(w.settings.world.store().dictionaryValue("meetingAppActions")->value("us.zoom.xos").toString(), "notify");
    // An id without an entry reads as notify and is not added.
    EXPECT_EQ(monitor.action("org.example.unknown"), MeetingAppAction::notify);
    EXPECT_FALSE(monitor.appActions().contains("org.example.unknown"));
}

TEST(MeetingsSettings, CurrentlyRunningFollowsTheMonitorOnlyWhileDetectionIsOn)
{
    MeetingsWorld w;
    w.machine.names = {"zoom", "bash", "chromium"};
    MeetingAppMonitor& monitor = w.makeMonitor();
    monitor.setAction(MeetingAppAction::ignore, "us.zoom.xos");
    auto tab = w.tab();
    QSignalSpy launched(&monitor, &MeetingAppMonitor::meetingAppLaunched);
    // Running at creation, though set to "Don't Alert"; unknown processes never show.
    EXPECT_TRUE(tab->runningCard()->isVisibleTo(tab.get()));
    EXPECT_EQ(tab->runningNames(), QStringList{"Zoom"});
    EXPECT_TRUE(labelTexts(tab->runningCard()).contains("Running"));

    // Discord starts while monitoring: listed, and its action is reported.
    w.machine.names.insert("discord");
    w.desktopChanged();
    settle();
    EXPECT_EQ(tab->runningNames(), (QStringList{"Zoom", "Discord"}));
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0][0].toString(), "com.discord.Discord");

    // Detection off: Zoom quits and Slack starts, the list stays as it was.
    toggleNamed(tab.get(), "Enable Meeting App Detection")->click();
    w.machine.names.remove("zoom");
    w.machine.names.insert("slack");
    w.desktopChanged();
    settle();
    EXPECT_EQ(tab->runningNames(), (QStringList{"Zoom", "Discord"}));

    // On again: what changed meanwhile is not replayed; a later quit or launch is.
    toggleNamed(tab.get(), "Enable Meeting App Detection")->click();
    w.desktopChanged();
    settle();
    EXPECT_EQ(tab->runningNames(), (QStringList{"Zoom", "Discord"}));
    EXPECT_EQ(launched.size(), 1);
    w.machine.names.remove("discord");
    w.machine.names.insert("teams-for-linux");
    w.desktopChanged();
    settle();
    EXPECT_EQ(tab->runningNames(), (QStringList{"Zoom", "Teams (New)"}));

    // Everything quits: Zoom quit while detection was off, so it stays listed.
    w.machine.names.clear();
    w.desktopChanged();
    settle();
    EXPECT_EQ(tab->runningNames(), QStringList{"Zoom"});
}

// ---- Extension icons, badge and row texts -------------------------------------------------------

TEST(ExtensionIcons, IconTableAndCategoryFallback)
{
    using C = ExtensionCategory;
    const struct {
        const char* id;
        C category;
        const char* symbol;
    } cases[] = {
        {"curl", C::mediaProcessing, "icloud.and.arrow.down.fill"}, {"curl", C::advanced, "icloud.and.arrow.down.fill"},
        {"ffmpeg", C::advanced, "waveform.path.ecg"},               {"FFmpeg", C::mediaProcessing, "film"},
        {"yt-dlp", C::productivity, "play.rectangle.fill"},        {"trash", C::fileSystem, "trash.fill"},
        {"my-tool", C::productivity, "bolt"},                      {"my-tool", C::advanced, "gearshape.2"},
        {"my-tool", C::documentProcessing, "doc.text"},            {"my-tool", C::fileSystem, "folder"},
        {"", C::mediaProcessing, "film"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtensionIcons::extensionIconName(c.id, c.category), c.symbol) << c.id;
    // Every symbol the tab can show is drawn.
    ExtensionIcons::ensureResources();
    for (const ExtensionManifest& m : ExtensionManifest::builtInCatalog())
        EXPECT_TRUE(Icons::has(ExtensionIcons::extensionIconName(m.id, m.category))) << m.id.toStdString();
    for (C c : ExtensionIcons::allCategories())
        EXPECT_TRUE(Icons::has(ExtensionIcons::categorySymbol(c)));
    for (const MeetingApp& app : MeetingAppMonitor::knownApps())
        EXPECT_TRUE(Icons::has(app.icon)) << app.icon.toStdString();
}

TEST(ExtensionIcons, SafetyBadgeWordsSymbolsAndColours)
{
    using S = ExtensionSafetyLevel;
    const struct {
        S level;
        const char* word;
        const char* symbol;
        QColor colour;
    } cases[] = {
        {S::safe, "Safe", "checkmark.shield.fill", ScreenWidgets::green()},
        {S::medium, "Medium", "exclamationmark.shield.fill", ScreenWidgets::orange()},
        {S::advanced, "Advanced", "exclamationmark.triangle.fill", ScreenWidgets::orange()},
    };
    for (const auto& c : cases) {
        SafetyLevelBadge badge(c.level);
        EXPECT_EQ(SafetyLevelBadge::word(c.level), c.word);
        EXPECT_EQ(SafetyLevelBadge::symbolName(c.level), c.symbol);
        EXPECT_EQ(SafetyLevelBadge::colour(c.level), c.colour) << c.word;
        EXPECT_TRUE(labelTexts(&badge).contains(c.word));
        EXPECT_TRUE(Icons::has(c.symbol));
    }
}

TEST(ExtensionRowText, CapabilitiesVoiceCommandsAndHomepage)
{
    EXPECT_EQ(ExtensionRowText::capabilityListText({}), "");
    EXPECT_EQ(ExtensionRowText::capabilityListText({"pdf-to-text", "made-up", "ocr"}), "PDF to Text, made-up, Image OCR");

    auto ext = [](const char* id, const char* name, QStringList caps) {
        Extension e;
        e.id = id;
        e.name = name;
        e.capabilities = std::move(caps);
        return e;
    };
    const struct {
        Extension ext;
        QStringList phrases;
    } cases[] = {
        {ext("yt-dlp", "yt-dlp", {"clipboard"}), {}}, // the fixed list, checked below
        {ext("ffmpeg", "FFmpeg", {}), {"Convert this video to MP3", "Extract audio from movie.mp4", "Compress this video file"}},
        {ext("docs", "Docs", {"convert-document", "merge-pdf", "split-pdf", "compress-pdf"}),
         {"Use Docs to convert document", "Use Docs to merge pdf", "Use Docs to split pdf"}},
        {ext("odd", "Odd", {"a", "b", "c", "ocr"}), {"Use Odd"}},
        {ext("mixed", "Mixed", {"a", "ocr", "b", "clipboard"}), {"Use Mixed to image ocr"}},
        {ext("bare", "Bare", {}), {"Use Bare"}},
        {ext("Pandoc", "Pandoc", {"convert-document"}), {"Use Pandoc to convert document"}},
    };
    for (const auto& c : cases) {
        const QStringList phrases = ExtensionRowText::voiceCommands(c.ext);
        if (c.ext.id == "yt-dlp") {
            ASSERT_EQ(phrases.size(), 3);
            EXPECT_TRUE(phrases[0].startsWith("Download video from https://"));
            EXPECT_EQ(phrases[1], "Transcribe this YouTube video [paste URL]");
            EXPECT_EQ(phrases[2], "Get audio from this podcast link");
        } else {
            EXPECT_EQ(phrases, c.phrases) << c.ext.id.toStdString();
        }
    }

    const struct {
        std::optional<QString> homepage;
        std::optional<QString> text;
    } links[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QString("https://example.org/https://mirror"), QString("example.org/mirror")},
        {QString("http://example.org"), QString("http://example.org")},
        {QString("https://exa mple.org"), std::nullopt},
    };
    for (const auto& l : links)
        EXPECT_EQ(ExtensionRowText::homepageLinkText(l.homepage), l.text) << l.homepage.value_or("<none>").toStdString();
}

TEST(ExtensionRowText, QuickUseAcceptsOnlyWebAddresses)
{
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"https://www.example.com/watch?v=abc", true}, {"  http://example.com/a  ", true}, {"HTTPS://EXAMPLE.COM/x", true},
        {"--exec rm -rf ~", false},                    {"file:///etc/passwd", false},      {"example.com/video", false},
        {"javascript:alert(1)", false},                {"https://", false},                {"ftp://example.com/a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bool(ExtensionRowText::quickUseAddress(c.text)), c.accepted) << c.text;
}

// ---- Extension rows -----------------------------------------------------------------------------

TEST(ExtensionRows, HeaderExpandsWhileUpdatingAndUninstallAsksFirst)
{
    SettingsStore store;
    Extension e = extensionFrom("ffmpeg");
    e.version = "6.1";
    int updates = 0, uninstalls = 0;
    ExtensionRow row(e, true, [&] { ++updates; }, [&] { ++uninstalls; }, store);
    row.resize(600, 300);
    row.show();
    EXPECT_TRUE(row.progress()->isVisibleTo(&row));
    EXPECT_FALSE(row.updateButton()->isVisibleTo(&row));
    QTest::mouseClick(row.header(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(row.isExpanded());
    EXPECT_TRUE(row.details()->isVisibleTo(&row));
    QTest::mouseClick(row.header(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(row.isExpanded());
    EXPECT_TRUE(labelTexts(&row).contains("v6.1"));
    EXPECT_TRUE(labelTexts(&row).contains("Active"));
    EXPECT_FALSE(row.quickUseField()) << "ffmpeg downloads nothing";

    // Update is offered whatever the version; the buttons do not toggle the row.
    row.setUpdating(false);
    row.updateButton()->click();
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(row.isExpanded());
    for (bool confirm : {false, true}) {
        row.uninstallButton()->click();
        QMessageBox* box = row.uninstallConfirmation();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle(), "Uninstall FFmpeg?");
        EXPECT_EQ(box->text(), "This will remove the extension and its data. You can reinstall it later.");
        for (QAbstractButton* b : box->buttons())
            if (b->text() == (confirm ? "Uninstall" : "Cancel"))
                b->click();
        settle();
        EXPECT_EQ(uninstalls, confirm ? 1 : 0);
        EXPECT_FALSE(row.uninstallConfirmation());
    }
}

TEST(ExtensionRows, QuickUseSaysNothingTakesTheAddressAndKeepsTheText)
{
    SettingsStore store;
    for (const char* id : {"yt-dlp", "curl"}) {
        Extension e = extensionFrom(id);
        ExtensionRow row(e, false, {}, {}, store);
        row.toggleExpanded();
        ASSERT_TRUE(row.quickUseField()) << id;
        EXPECT_FALSE(row.processButton()->isEnabled());

        const struct {
            const char* text;
            const char* message;
        } cases[] = {
            {"  https://www.example.com/watch?v=abc  ", "Nothing in Quorvel processes pasted addresses yet"},
            {"--exec touch /tmp/x", "Enter a web address that starts with http:// or https://."},
        };
        for (const auto& c : cases) {
            row.quickUseField()->setText(c.text);
            ASSERT_TRUE(row.processButton()->isEnabled());
            row.processButton()->click();
            EXPECT_EQ(row.quickUseField()->text(), c.text) << "the text stays";
            EXPECT_TRUE(row.processButton()->isEnabled()) << "no pretend progress";
            EXPECT_TRUE(row.quickUseMessage()->text().startsWith(c.message)) << row.quickUseMessage()->text().toStdString();
            EXPECT_TRUE(row.quickUseMessage()->isVisibleTo(&row));
        }
    }
}

TEST(ExtensionRows, AvailableAndSystemRows)
{
    ExtensionManifest entry = *ExtensionManifest::find("qpdf");
    const struct {
        const char* license;
        const char* systemTool;
        const char* downloadUrl;
        const char* word;
    } licenses[] = {{"Apple (Built-in)", "", "", "Built-in"},
                    {"apple (built-in)", "", "", "Download"},
                    {"MIT", "", "", "Download"},
                    {"Debian (Built-in tool)", "qpdf", "", "Built-in"},
                    {"See the Debian package", "qpdf", "", "System package"},
                    {"Unlicense", "yt-dlp", "http://127.0.0.1/yt-dlp", "Download"}};
    for (const auto& l : licenses) {
        entry.license = l.license;
        entry.systemTool = l.systemTool;
        entry.downloadUrl = l.downloadUrl;
        EXPECT_EQ(AvailableExtensionRow::sourceWord(entry), l.word) << l.license;
    }
    for (const auto& [version, text] : {std::pair{"1.2.0", "v1.2.0"}, {"system", "system"}, {"", ""}})
        EXPECT_EQ(ExtensionRow::versionText(version), text) << version;
    int installs = 0;
    AvailableExtensionRow row(entry, false, [&] { ++installs; });
    row.installButton()->click();
    EXPECT_EQ(installs, 1);
    row.setInstalling(true);
    EXPECT_FALSE(row.installButton()->isVisibleTo(&row));
    EXPECT_TRUE(row.progress()->isVisibleTo(&row));

    // An entry that has no Linux form says so and cannot be installed.
    AvailableExtensionRow shortcuts(*ExtensionManifest::find("shortcuts"), false, [&] { ++installs; });
    EXPECT_FALSE(shortcuts.installButton());
    EXPECT_TRUE(labelTexts(&shortcuts).contains("Not available on Linux"));

    EXPECT_EQ(SystemToolRow::iconFor("ffmpeg"), "waveform.path.ecg");
    EXPECT_EQ(SystemToolRow::iconFor("ffmpeg-static"), "terminal");
    SystemToolRow tool("yt-dlp", "/opt/tools/bin/yt-dlp", {"download-video", "video-metadata"});
    EXPECT_TRUE(labelTexts(&tool).contains("Download Video, video-metadata"));
    EXPECT_TRUE(labelTexts(&tool).contains("System"));
}

// ---- The Extensions tab -------------------------------------------------------------------------

TEST(ExtensionsSettings, SystemToolsAndCatalogueFilter)
{
    using Tab = ExtensionsSettingsTab;
    const struct {
        QStringList found;
        QStringList installed;
        QStringList tools;
        bool ffmpegInMedia;
        bool ytInMedia;
    } cases[] = {
        {{}, {}, {}, true, true},
        {{"ffmpeg"}, {}, {"ffmpeg"}, false, true},
        {{"ffmpeg", "yt-dlp"}, {}, {"yt-dlp", "ffmpeg"}, false, false},
        {{"ffmpeg"}, {"ffmpeg"}, {}, false, true},
        {{}, {"ffmpeg"}, {}, false, true},
        {{"yt-dlp"}, {"yt-dlp", "imagemagick"}, {}, true, false},
    };
    for (const auto& c : cases) {
        const Tab::ToolFinder find = [&](const QString& name) -> std::optional<QString> {
            return c.found.contains(name) ? std::optional<QString>("/opt/homebrew/bin/" + name) : std::nullopt;
        };
        QStringList names;
        for (const Tab::SystemTool& t : Tab::systemTools(find, c.installed)) {
            names << t.name;
            EXPECT_EQ(t.path, "/opt/homebrew/bin/" + t.name);
        }
        EXPECT_EQ(names, c.tools);
        QStringList media;
        for (const ExtensionManifest& m : Tab::catalogueEntries(ExtensionCategory::mediaProcessing, find, c.installed))
            media << m.id;
        EXPECT_EQ(media.contains("ffmpeg"), c.ffmpegInMedia) << media.join(",").toStdString();
        EXPECT_EQ(media.contains("yt-dlp"), c.ytInMedia) << media.join(",").toStdString();
        EXPECT_EQ(media.contains("imagemagick"), !c.installed.contains("imagemagick"));
    }
    const auto ffmpeg = Tab::systemTools([](const QString& n) { return n == "ffmpeg" ? std::optional<QString>("/x/ffmpeg") : std::nullopt; }, {});
    ASSERT_EQ(ffmpeg.size(), 1);
    EXPECT_EQ(ffmpeg[0].capabilities, (QStringList{"convert-media", "audio-extraction"}));
}

TEST(ExtensionsSettings, AYtDlpOnThePathIsFoundAsASystemTool)
{
    QTemporaryDir bin;
    const QString script = writeTool(bin.path(), "yt-dlp");
    struct PathGuard {
        QByteArray old = qgetenv("PATH");
        ~PathGuard() { qputenv("PATH", old); }
    } guard;
    qputenv("PATH", bin.path().toUtf8() + ":" + guard.old);
    SettingsWorld w;
    // The shared manager, with the usual folders and `which` over the PATH.
    auto tab = std::make_unique<ExtensionsSettingsTab>(w.context());
    tab->show();
    ASSERT_TRUE(toolsLookedFor(*tab));
    QStringList names;
    QString path;
    for (SystemToolRow* r : systemRows(*tab)) {
        names << r->name();
        if (r->name() == "yt-dlp")
            path = r->path();
    }
    EXPECT_TRUE(names.contains("yt-dlp")) << names.join(",").toStdString();
    EXPECT_EQ(path, script);
    EXPECT_FALSE(availableIds(*tab).contains("yt-dlp"));
    EXPECT_TRUE(sectionTitles(tab.get()).contains("System-Installed Tools"));
    EXPECT_TRUE(labelTexts(tab.get()).contains("No extensions installed"));
}

// Tools the folders lack are looked for with `which`, a process of its own: one that takes its
// time holds nothing up. The tab is drawn at once and says it is looking, the window goes on
// answering, and the tools `which` finds are listed once it has answered.
TEST(ExtensionsSettings, ASlowWhichHoldsNothingUp)
{
    HeldWhich which;
    ExtensionsWorld w(which.path);
    TestSupport::Heartbeat heartbeat(20);
    auto tab = w.tab();
    tab->show();
    settle();
    ASSERT_TRUE(which.heldWhileTheWindowGoesOn("yt-dlp", heartbeat)) << "the tab waited for which: " << which.log().join(", ").toStdString();
    EXPECT_TRUE(labelTexts(tab.get()).contains(lookingForTools));
    EXPECT_TRUE(systemRows(*tab).isEmpty());
    which.release("yt-dlp");
    ASSERT_TRUE(which.heldWhileTheWindowGoesOn("ffmpeg", heartbeat)) << which.log().join(", ").toStdString();
    EXPECT_TRUE(labelTexts(tab.get()).contains(lookingForTools)) << "nothing listed before both have answered";
    which.release("ffmpeg");
    ASSERT_TRUE(toolsLookedFor(*tab));
    // Both tools asked of `which`, one after the other (the tab's first show may look once more).
    EXPECT_EQ(which.log().mid(0, 4), (QStringList{"ask yt-dlp", "answer yt-dlp", "ask ffmpeg", "answer ffmpeg"}));
    QStringList paths;
    for (SystemToolRow* r : systemRows(*tab))
        paths << r->path();
    EXPECT_EQ(paths, (QStringList{"/opt/tools/yt-dlp", "/opt/tools/ffmpeg"}));
    EXPECT_FALSE(availableIds(*tab).contains("yt-dlp"));
    EXPECT_FALSE(availableIds(*tab).contains("ffmpeg"));
}

// Install looks for the tool with `which` too where the folders lack it, on the work pool: the
// window goes on answering while a slow one takes its time, the row shows the install meanwhile,
// and the extension is installed with the tool `which` found.
TEST(ExtensionsSettings, InstallWithASlowWhichHoldsNothingUp)
{
    HeldWhich which;
    which.release("yt-dlp");
    which.release("ffmpeg");
    ExtensionsWorld w(which.path);
    auto tab = w.tab();
    tab->show();
    ASSERT_TRUE(toolsLookedFor(*tab));
    TestSupport::Heartbeat heartbeat(20);
    tab->install(*ExtensionManifest::find("qpdf"));
    settle(); // the install starts on the next turn of the event loop
    ASSERT_TRUE(which.heldWhileTheWindowGoesOn("qpdf", heartbeat)) << "the install waited for which: " << which.log().join(", ").toStdString();
    EXPECT_EQ(tab->isInstallingExtension(), QString("qpdf"));
    EXPECT_TRUE(tab->availableRow("qpdf")->progress()->isVisibleTo(tab.get()));
    which.release("qpdf");
    ASSERT_TRUE(TestSupport::waitFor([&] { return !tab->isInstallingExtension(); }, std::chrono::seconds(30)));
    settle();
    EXPECT_FALSE(tab->showUpdateAlert()) << tab->updateAlertMessage().toStdString();
    ASSERT_TRUE(tab->installedRow("qpdf"));
    const auto& installed = w.manager->installedExtensions();
    const auto qpdf = std::find_if(installed.cbegin(), installed.cend(), [](const Extension& e) { return e.id == "qpdf"; });
    ASSERT_NE(qpdf, installed.cend());
    EXPECT_EQ(qpdf->executable, "/opt/tools/qpdf");
}

TEST(ExtensionsSettings, InstallUpdateUninstallAndTheOutcomeAlert)
{
    ExtensionsWorld w;
    writeTool(w.tools.path(), "ffmpeg");
    writeTool(w.tools.path(), "curl");
    auto tab = w.tab();
    tab->show();
    ASSERT_TRUE(toolsLookedFor(*tab));
    EXPECT_TRUE(labelTexts(tab.get()).contains("No extensions installed"));
    EXPECT_TRUE(tab->findChild<QToolButton*>("rescan"));
    EXPECT_FALSE(availableIds(*tab).contains("ffmpeg")) << "found on the system";
    EXPECT_EQ(systemRows(*tab).size(), 1);
    EXPECT_TRUE(sectionTitles(tab.get()).contains("Advanced"));
    EXPECT_TRUE(labelTexts(tab.get()).join("\n").contains("run as separate processes"));

    // Installed: listed as installed, no longer as a system tool, its catalogue entry still hidden.
    w.installNow(*tab, "ffmpeg");
    settle();
    EXPECT_FALSE(tab->showUpdateAlert()) << "a good install opens nothing";
    ASSERT_TRUE(tab->installedRow("ffmpeg"));
    EXPECT_TRUE(systemRows(*tab).isEmpty());
    EXPECT_FALSE(sectionTitles(tab.get()).contains("System-Installed Tools"));
    EXPECT_FALSE(availableIds(*tab).contains("ffmpeg"));
    EXPECT_FALSE(labelTexts(tab.get()).contains("No extensions installed"));

    // The whole advanced category installed: its section and footer go.
    w.installNow(*tab, "curl");
    settle();
    EXPECT_FALSE(sectionTitles(tab.get()).contains("Advanced"));
    EXPECT_FALSE(labelTexts(tab.get()).join("\n").contains("run as separate processes"));

    // A tool the system lacks: the alert names the entry and says why; Install comes back.
    w.installNow(*tab, "qpdf");
    settle();
    EXPECT_TRUE(tab->showUpdateAlert());
    EXPECT_TRUE(tab->updateAlertMessage().startsWith("Failed to install QPDF: qpdf was not found")) << tab->updateAlertMessage().toStdString();
    ASSERT_TRUE(tab->updateAlert());
    EXPECT_EQ(tab->updateAlert()->windowTitle(), "Extension Update");
    tab->updateAlert()->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(tab->showUpdateAlert());
    EXPECT_TRUE(tab->availableRow("qpdf")->installButton()->isVisibleTo(tab.get()));

    // Updates: the message names the extension, success or not.
    const Extension ffmpeg = *std::find_if(w.manager->installedExtensions().cbegin(), w.manager->installedExtensions().cend(),
                                           [](const Extension& e) { return e.id == "ffmpeg"; });
    tab->installedRow("ffmpeg")->toggleExpanded();
    tab->update(ffmpeg);
    EXPECT_EQ(tab->isInstallingExtension(), QString("ffmpeg"));
    EXPECT_TRUE(tab->installedRow("ffmpeg")->progress()->isVisibleTo(tab.get()));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !tab->isInstallingExtension(); }, std::chrono::seconds(60)));
    settle();
    EXPECT_TRUE(tab->updateAlertMessage().startsWith("FFmpeg comes from your system's packages, so your package manager updates it"))
        << tab->updateAlertMessage().toStdString();
    EXPECT_TRUE(tab->installedRow("ffmpeg")->isExpanded()) << "the rescan keeps the row open";
    QFile script(QDir(ffmpeg.folder).filePath("update.sh"));
    ASSERT_TRUE(script.open(QIODevice::Append));
    script.write("touch /tmp/should-not-run\n");
    script.close();
    tab->update(ffmpeg);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !tab->isInstallingExtension(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(tab->updateAlertMessage().startsWith("Failed to update FFmpeg: ")) << tab->updateAlertMessage().toStdString();

    // Two installs one after the other: only the second shows progress, and the first's end clears it.
    tab->install(*ExtensionManifest::find("qpdf"));
    tab->install(*ExtensionManifest::find("pandoc"));
    EXPECT_FALSE(tab->availableRow("qpdf")->progress()->isVisibleTo(tab.get()));
    EXPECT_TRUE(tab->availableRow("pandoc")->progress()->isVisibleTo(tab.get()));
    // Both look for their tool on the work pool; the first to end clears the progress.
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto& states = w.manager->installStates();
        return states.value("qpdf").phase == ExtensionInstallState::Phase::failed && states.value("pandoc").phase == ExtensionInstallState::Phase::failed;
    }));
    EXPECT_FALSE(tab->isInstallingExtension());

    // Uninstall through the row's confirmation.
    tab->installedRow("curl")->uninstallButton()->click();
    for (QAbstractButton* b : tab->installedRow("curl")->uninstallConfirmation()->buttons())
        if (b->text() == "Uninstall")
            b->click();
    settle();
    EXPECT_FALSE(tab->installedRow("curl"));
    EXPECT_TRUE(availableIds(*tab).contains("curl"));
    EXPECT_TRUE(sectionTitles(tab.get()).contains("Advanced"));
}

TEST(ExtensionsSettings, PortFieldStoresOnlyPortsAndTheServerReadsThem)
{
    ExtensionsWorld w;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto tab = w.tab();
    SettingsStore& store = w.settings.world.store();
    QLineEdit* field = tab->portField();
    EXPECT_EQ(field->text(), "52,853");
    EXPECT_EQ(field->placeholderText(), "Port");
    const struct {
        const char* typed;
        std::optional<qint64> stored; ///< none: refused
    } cases[] = {
        {"8080", 8080},   {"abc", std::nullopt}, {"0", std::nullopt},   {"65536", std::nullopt}, {"70000", std::nullopt},
        {"-1", std::nullopt}, {"65,535", 65535}, {" 1 ", 1},            {"12.5", std::nullopt},  {"", std::nullopt},
    };
    qint64 last = 52853;
    for (const auto& c : cases) {
        field->setText(c.typed);
        emit field->editingFinished();
        if (c.stored)
            last = *c.stored;
        EXPECT_EQ(store.intOr("extensionWebSocketPort", 52853), last) << c.typed;
        EXPECT_EQ(field->text(), QLocale().toString(last)) << c.typed;
        EXPECT_EQ(tab->portMessage()->isVisibleTo(tab.get()), !c.stored) << c.typed;
        if (c.stored || store.contains("HLC_WebSocketPort")) {
            EXPECT_EQ(WebSocketServer::portFromSettings(store), quint16(last)) << c.typed;
        }
    }
    // The caption says what a program of the user's can do here: reading aloud, recording and
    // the assistant's actions are served to the MCP relay only, not to a browser extension.
    const QString caption = tab->findChild<QLabel*>("portCaption")->text();
    EXPECT_FALSE(caption.contains("extension connects", Qt::CaseInsensitive)) << caption.toStdString();
    EXPECT_TRUE(caption.contains("only the MCP relay (quorvel-mcp-server)")) << caption.toStdString();
    EXPECT_FALSE(store.contains("autoUpdateExtensions"));
    toggleNamed(tab.get(), "Auto-update extensions")->click();
    EXPECT_EQ(store.boolValue("autoUpdateExtensions"), false);
    QLocale::setDefault(QLocale::c());
}

TEST(ExtensionsSettings, StorageShowsTheFolderSizeAndOpensOnlyAnExistingFolder)
{
    ExtensionsWorld w;
    writeTool(w.tools.path(), "ffmpeg");
    auto tab = w.tab();
    w.installNow(*tab, "ffmpeg");
    settle();
    EXPECT_EQ(labelTexts(tab.get()).contains(w.manager->totalExtensionsSize()), true);
    EXPECT_NE(w.manager->totalExtensionsSize(), QLocale().formattedDataSize(0));
    button(tab.get(), "Open in File Manager")->click();
    EXPECT_EQ(w.settings.revealed, QStringList{w.manager->extensionsFolder()});
    QDir(w.manager->extensionsFolder()).removeRecursively();
    button(tab.get(), "Open in File Manager")->click();
    EXPECT_EQ(w.settings.revealed.size(), 1) << "a missing folder opens nothing";
}

// ---- Values outlive the shared instances --------------------------------------------------------

TEST(ExtensionsMeetingsSettings, ValuesSurviveRebuildingTheSharedInstances)
{
    if (!ExtensionsManager().findSystemTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    {
        SettingsWorld w;
        SettingsContext c = w.context();
        SettingsContext shared{c.state, SettingsStore::shared(), c.hotkeys, c.permissions, c.clock, {}, c.revealFolder, c.openURL, {}, c.textProcessing, {}};
        MeetingsSettingsTab meetings(shared);
        toggleNamed(&meetings, "Allow agent-triggered recording")->click();
        toggleNamed(&meetings, "Enable Meeting App Detection")->click();
        choose(meetings, "us.zoom.xos", "Don't Alert");
        choose(meetings, "com.microsoft.teams2", "Auto Record");
        ExtensionsSettingsTab extensions(shared);
        toggleNamed(&extensions, "Auto-update extensions")->click();
        extensions.portField()->setText("40123");
        emit extensions.portField()->editingFinished();
        extensions.install(*ExtensionManifest::find("ffmpeg"));
        ASSERT_TRUE(TestSupport::waitFor([&] { return !extensions.isInstallingExtension(); }));
        ASSERT_FALSE(extensions.showUpdateAlert()) << extensions.updateAlertMessage().toStdString();
    }
    settle();
    SharedRegistry::reset();

    SettingsWorld w;
    SettingsContext c = w.context();
    SettingsContext shared{c.state, SettingsStore::shared(), c.hotkeys, c.permissions, c.clock, {}, c.revealFolder, c.openURL, {}, c.textProcessing, {}};
    MeetingsSettingsTab meetings(shared);
    EXPECT_TRUE(toggleNamed(&meetings, "Allow agent-triggered recording")->isChecked());
    EXPECT_FALSE(toggleNamed(&meetings, "Enable Meeting App Detection")->isChecked());
    EXPECT_FALSE(MeetingAppMonitor::shared().isMonitoring());
    EXPECT_EQ(pickerText(meetings, "us.zoom.xos"), "Don't Alert");
    EXPECT_EQ(pickerText(meetings, "com.microsoft.teams2"), "Auto Record");
    EXPECT_EQ(pickerText(meetings, "com.slack.Slack"), "Notify");
    ExtensionsSettingsTab extensions(shared);
    extensions.show();
    settle();
    EXPECT_FALSE(toggleNamed(&extensions, "Auto-update extensions")->isChecked());
    EXPECT_EQ(extensions.portField()->text(), QLocale().toString(40123));
    EXPECT_EQ(WebSocketServer::portFromSettings(SettingsStore::shared()), 40123);
    EXPECT_TRUE(extensions.installedRow("ffmpeg"));
}

// ---- Screenshots --------------------------------------------------------------------------------

TEST(SettingsScreenshots, MeetingsAndExtensionsTabs)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    Theme::applyAppearance(*qApp, "dark");
    const QColor accent = Color::accent();
    SettingsWorld w;
    // Zoom and Slack running; an extension installed from a tool of the test, ffmpeg on the system.
    // The shared instances outlive this test's world: they run on the shared settings and clock.
    static Machine machine;
    machine.names = {"zoom", "slack"};
    static FakeNotifications notifications;
    ProcessWatcher& processes = SharedRegistry::install(std::make_unique<ProcessWatcher>(nullptr, machine.lister()));
    SharedRegistry::install(std::make_unique<MeetingAppMonitor>(MeetingAppMonitor::Dependencies{nullptr, &processes, &notifications, {}}));
    MeetingAppMonitor::shared().setAction(MeetingAppAction::autoRecord, "com.slack.Slack");
    QTemporaryDir folder, tools;
    writeTool(tools.path(), "yt-dlp");
    writeTool(tools.path(), "ffmpeg");
    ExtensionsManager::Dependencies c;
    c.folder = folder.path() + "/Extensions";
    c.toolFolders = {tools.path()};
    c.which = "/bin/false";
    ExtensionsManager& manager = SharedRegistry::install(std::make_unique<ExtensionsManager>(c));
    manager.prepare();
    std::optional<bool> installed;
    manager.installExtension("yt-dlp", [&](auto outcome) { installed = bool(outcome); });
    ASSERT_TRUE(TestSupport::waitFor([&] { return installed.has_value(); }));
    ASSERT_TRUE(*installed);

    SettingsView& view = w.open();
    view.resize(1000, 760);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    view.setSelectedTab(SettingsTab::meetings);
    SettingsWorld::settleEvents();
    auto* meetings = qobject_cast<MeetingsSettingsTab*>(view.detail());
    ASSERT_TRUE(meetings);
    EXPECT_EQ(meetings->runningNames(), (QStringList{"Zoom", "Slack Huddles"}));
    meetings->verticalScrollBar()->setValue(meetings->verticalScrollBar()->maximum());
    const QImage meetingsShot = Screenshots::shoot(&view, "settings-meetings-running");
    Screenshots::expectLooksRight(meetingsShot, accent, "Meetings");

    view.setSelectedTab(SettingsTab::extensions);
    SettingsWorld::settleEvents();
    auto* extensions = qobject_cast<ExtensionsSettingsTab*>(view.detail());
    ASSERT_TRUE(extensions);
    ASSERT_TRUE(extensions->installedRow("yt-dlp"));
    extensions->installedRow("yt-dlp")->toggleExpanded();
    extensions->installedRow("yt-dlp")->quickUseField()->setText("ftp://example.com/video");
    extensions->installedRow("yt-dlp")->processButton()->click();
    SettingsWorld::settleEvents();
    const QImage extensionsShot = Screenshots::shoot(&view, "settings-extensions-installed");
    Screenshots::expectLooksRight(extensionsShot, accent, "Extensions");
    EXPECT_EQ(extensions->horizontalScrollBar()->maximum(), 0) << "the rows fit the window";
    EXPECT_TRUE(extensions->installedRow("yt-dlp")->processButton()->visibleRegion().boundingRect().width() > 20);
    // The catalogue shows no accent: its safety badges are green.
    extensions->verticalScrollBar()->setValue(extensions->verticalScrollBar()->maximum() / 2);
    const QImage catalogue = Screenshots::shoot(&view, "settings-extensions-catalogue");
    const Screenshots::Measure m(catalogue, ScreenWidgets::green());
    EXPECT_GT(m.distinctColours, 20) << "blank";
    EXPECT_LT(m.meanLuma, 90) << "not dark";
    EXPECT_GT(m.accentPixels, 30) << "no green safety badges";
}
