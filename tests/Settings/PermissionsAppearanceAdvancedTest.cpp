// The Permissions tab with its help sheet, the Appearance tab and the Advanced tab: the status
// rules, the one-second check on the fake clock, the microphone row against a sound server of
// the test's own, "system" following a stand-in desktop portal, the nested update and
// onboarding controls, values kept across a rebuild of the shared instances, and screenshots.

#include "State/AppState.h"
#include "FakeSettingsPortal.h"
#include "Base/DebugConsole.h"
#include "Base/Theme.h"
#include "Base/WindowRegistry.h"
#include "Platform/DesktopColorScheme.h"
#include "Platform/SettingsStore.h"
#include "System/PermissionHelpView.h"
#include "System/PermissionInfo.h"
#include "UI/Kit/BuildInfo.h"
#include "UI/Kit/ScreenWidgets.h"
#include "UI/Settings/AdvancedSettingsTab.h"
#include "Base/UpdateManager.h"
#include "UI/Settings/AppearanceSettingsTab.h"
#include "UI/Settings/PermissionsSettingsTab.h"

#include <QApplication>
#include <QComboBox>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDialog>
#include <QEnterEvent>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "Screenshots.h"
#include "SettingsWorld.h"

using namespace std::chrono_literals;

namespace {
QString symbolOf(const QWidget* tab, const QString& name) { return tab->findChild<QLabel*>(name)->property("symbol").toString(); }
QColor colourOf(const QWidget* tab, const QString& name) { return tab->findChild<QLabel*>(name)->property("colour").value<QColor>(); }
QString statusName(PermissionType t) { return "status:" + rawValue(t); }
QPushButton* actionOf(const QWidget* tab, PermissionType t) { return tab->findChild<QPushButton*>("action:" + rawValue(t)); }

/// Every status-checked permission granted except those named.
void grantAllBut(SettingsWorld& w, const QStringList& missing)
{
    for (const char* p : {"microphone", "accessibility", "speechRecognition", "screenRecording", "inputMonitoring"})
        w.probeAnswers.insert(p, missing.contains(p) ? QStringLiteral("missing in the test") : QString());
    w.permissions.checkAllPermissions();
}

bool lightPaletteInUse() { return QApplication::palette().color(QPalette::Window).lightness() > 128; }
}

// ---- Permissions tab -----------------------------------------------------------------------

TEST(PermissionsTabRules, RowLooksAndTheSummary)
{
    using P = PermissionType;
    const QColor green = ScreenWidgets::green(), orange = ScreenWidgets::orange();
    struct Case {
        P type;
        bool granted;
        const char* symbol;
        const char* action;
    };
    const Case cases[] = {
        {P::microphone, true, "checkmark.circle.fill", "Settings"},     {P::microphone, false, "exclamationmark.circle.fill", "Grant"},
        {P::inputMonitoring, false, "exclamationmark.circle.fill", "Grant"}, {P::automationFinder, true, "checkmark.circle.fill", "Settings"},
        {P::automationBrowser, false, "questionmark.circle", "Request"},
    };
    for (const Case& c : cases) {
        const auto look = PermissionsSettingsTab::rowLook(c.type, c.granted);
        EXPECT_EQ(look.symbol, c.symbol) << rawValue(c.type).toStdString();
        EXPECT_EQ(look.action, c.action) << rawValue(c.type).toStdString();
        if (c.granted)
            EXPECT_EQ(look.colour, green);
        else if (!PermissionsSettingsTab::isAutomation(c.type))
            EXPECT_EQ(look.colour, orange);
    }
    // Only microphone and accessibility together make the summary green.
    const std::tuple<bool, bool, const char*> summaries[] = {{true, true, "All required permissions granted"},
                                                             {true, false, "Some permissions missing"},
                                                             {false, true, "Some permissions missing"},
                                                             {false, false, "Some permissions missing"}};
    for (const auto& [mic, ax, line] : summaries) {
        const auto s = PermissionsSettingsTab::summary(mic, ax);
        EXPECT_EQ(s.line, line);
        EXPECT_EQ(s.symbol, mic && ax ? "checkmark.circle.fill" : "exclamationmark.circle.fill");
        EXPECT_EQ(s.colour, mic && ax ? green : orange);
    }
}

TEST(PermissionsTab, StatusRulesOnTheTab)
{
    struct Case {
        const char* what;
        QStringList missing;
        bool summaryGreen;
        bool resetLink;
    };
    const Case cases[] = {
        {"speech recognition missing", {"speechRecognition"}, true, false},
        {"accessibility missing", {"accessibility"}, false, true},
        {"screen and input missing", {"screenRecording", "inputMonitoring"}, true, false},
        {"microphone missing", {"microphone"}, false, false},
    };
    for (const Case& c : cases) {
        SettingsWorld w;
        grantAllBut(w, c.missing);
        PermissionsSettingsTab tab(w.context());
        tab.resize(700, 1200);
        tab.show();
        SettingsWorld::settleEvents();
        EXPECT_EQ(tab.findChild<QLabel*>("summaryLine")->text(),
                  c.summaryGreen ? "All required permissions granted" : "Some permissions missing")
            << c.what;
        EXPECT_EQ(symbolOf(&tab, "summarySymbol"), c.summaryGreen ? "checkmark.circle.fill" : "exclamationmark.circle.fill") << c.what;
        auto* reset = tab.findChild<QLabel*>("resetLink");
        EXPECT_EQ(reset->isVisible(), c.resetLink) << c.what;
        for (const char* raw : {"microphone", "accessibility", "speechRecognition", "screenRecording", "inputMonitoring"}) {
            const PermissionType type = *permissionTypeFromRawValue(raw);
            const bool granted = !c.missing.contains(raw);
            EXPECT_EQ(symbolOf(&tab, statusName(type)), granted ? "checkmark.circle.fill" : "exclamationmark.circle.fill") << c.what << raw;
            EXPECT_EQ(actionOf(&tab, type)->text(), granted ? "Settings" : "Grant") << c.what << raw;
        }
        if (c.resetLink) {
            // Pressed: the accessibility bus is switched on again and its help opens.
            QSignalSpy help(&w.permissions, &PermissionsManager::helpRequested);
            emit reset->linkActivated("reset");
            SettingsWorld::settleEvents();
            ASSERT_EQ(help.count(), 1);
            EXPECT_EQ(help.at(0).at(0).value<PermissionType>(), PermissionType::accessibility);
            // Between the accessibility row and the speech recognition row.
            const int linkY = reset->mapTo(&tab, QPoint()).y();
            EXPECT_GT(linkY, actionOf(&tab, PermissionType::accessibility)->mapTo(&tab, QPoint()).y());
            EXPECT_LT(linkY, actionOf(&tab, PermissionType::speechRecognition)->mapTo(&tab, QPoint()).y());
        }
    }
}

TEST(PermissionsTab, TheOneSecondTickChecksOffTheMainThreadAndStopsWhenHidden)
{
    SettingsWorld w;
    grantAllBut(w, {"accessibility"});
    SettingsView& view = w.open();
    view.show();
    auto* tab = w.show<PermissionsSettingsTab>(SettingsTab::permissions);
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->timerRunning());
    EXPECT_TRUE(tab->findChild<QLabel*>("resetLink")->isVisible());

    // Switched on outside the app: nothing before the second is up, all of it right after.
    w.probeAnswers.insert("accessibility", QString());
    const int runs = w.probeRuns;
    w.world.clock.advance(999ms);
    SettingsWorld::settleEvents();
    EXPECT_EQ(w.probeRuns, runs);
    EXPECT_EQ(symbolOf(tab, statusName(PermissionType::accessibility)), "exclamationmark.circle.fill");
    w.world.clock.advance(1ms);
    ASSERT_TRUE(TestSupport::waitFor([&] { return w.permissions.hasAccessibilityPermission(); }));
    SettingsWorld::settleEvents();
    EXPECT_EQ(symbolOf(tab, statusName(PermissionType::accessibility)), "checkmark.circle.fill");
    EXPECT_EQ(actionOf(tab, PermissionType::accessibility)->text(), "Settings");
    EXPECT_FALSE(tab->findChild<QLabel*>("resetLink")->isVisible());
    EXPECT_EQ(tab->findChild<QLabel*>("summaryLine")->text(), "All required permissions granted");

    // Another tab: no more checks; back again: a fresh one-second cycle.
    w.show<QWidget>(SettingsTab::about);
    SettingsWorld::settleEvents();
    const int after = w.probeRuns;
    w.world.clock.advance(5s);
    SettingsWorld::settleEvents();
    EXPECT_EQ(w.probeRuns, after);
    auto* again = w.show<PermissionsSettingsTab>(SettingsTab::permissions);
    EXPECT_TRUE(again->timerRunning());
    w.world.clock.advance(1s);
    // All five probes of that check ran (they belong to this test's world).
    EXPECT_TRUE(TestSupport::waitFor([&] { return w.probeRuns >= after + 5; }));
    SettingsWorld::settleEvents();
}

TEST(PermissionsTab, GrantChecksAgainElseOpensTheHelp)
{
    SettingsWorld w;
    grantAllBut(w, {"microphone", "inputMonitoring"});
    PermissionsSettingsTab tab(w.context());
    tab.show();
    QSignalSpy help(&w.permissions, &PermissionsManager::helpRequested);
    // The probes run on a worker; the request answers back here.
    QSignalSpy answered(&w.permissions, &PermissionsManager::requestAnswered);
    // Still missing: the help for it.
    actionOf(&tab, PermissionType::inputMonitoring)->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return answered.count() == 1; }));
    SettingsWorld::settleEvents();
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.at(0).at(0).value<PermissionType>(), PermissionType::inputMonitoring);
    // Fixed meanwhile: the row turns granted, no help.
    w.probeAnswers.insert("microphone", QString());
    actionOf(&tab, PermissionType::microphone)->click();
    ASSERT_TRUE(TestSupport::waitFor([&] { return answered.count() == 2; }));
    SettingsWorld::settleEvents();
    EXPECT_EQ(help.count(), 1);
    EXPECT_EQ(symbolOf(&tab, statusName(PermissionType::microphone)), "checkmark.circle.fill");
    EXPECT_EQ(actionOf(&tab, PermissionType::microphone)->text(), "Settings");
    // "Settings" on a granted row opens its help and changes nothing.
    actionOf(&tab, PermissionType::microphone)->click();
    SettingsWorld::settleEvents();
    EXPECT_EQ(help.count(), 2);
    EXPECT_TRUE(w.permissions.hasMicrophonePermission());
}

TEST(PermissionsTab, AutomationRowsStartUnknownAndRequestAllLeavesTheBrowserAlone)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    SettingsWorld w;
    grantAllBut(w, {});
    PermissionsSettingsTab tab(w.context());
    tab.show();
    for (PermissionType t : {PermissionType::automationFinder, PermissionType::automationSystemEvents, PermissionType::automationBrowser}) {
        EXPECT_EQ(symbolOf(&tab, statusName(t)), "questionmark.circle");
        EXPECT_EQ(actionOf(&tab, t)->text(), "Request");
    }
    tab.findChild<QPushButton*>("requestAll")->click();
    SettingsWorld::settleEvents();
    // The session bus answers on the test bus; the browser probe is not part of the request.
    EXPECT_EQ(symbolOf(&tab, statusName(PermissionType::automationSystemEvents)), "checkmark.circle.fill");
    EXPECT_EQ(symbolOf(&tab, statusName(PermissionType::automationBrowser)), "questionmark.circle");
    EXPECT_EQ(w.permissions.hasFinderAutomationPermission(),
              symbolOf(&tab, statusName(PermissionType::automationFinder)) == "checkmark.circle.fill");
}

TEST(PermissionsTab, HelpSheetsFollowTheSelectionAndUseTheDefaultAccent)
{
    SettingsWorld w;
    ASSERT_FALSE(w.world.store().contains("accentColorHex"));
    PermissionsSettingsTab tab(w.context());
    tab.show();
    const QColor red = Color::hex("E53E3E");
    EXPECT_EQ(tab.findChild<QToolButton*>("help:microphone")->property("colour").value<QColor>(), red);

    tab.findChild<QToolButton*>("help:microphone")->click();
    ASSERT_TRUE(tab.helpSheet());
    EXPECT_EQ(tab.helpSheet()->size(), QSize(500, 600));
    auto* view = tab.helpSheet()->findChild<PermissionHelpView*>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->findChild<QLabel*>("title")->text(), "Microphone Permission");
    // The request keeps the sheet up; the close button ends it and clears the selection.
    view->requestButton()->click();
    SettingsWorld::settleEvents();
    EXPECT_TRUE(tab.helpSheet());
    EXPECT_EQ(tab.selectedPermissionForHelp(), PermissionType::microphone);
    view->closeButton()->click();
    SettingsWorld::settleEvents();
    EXPECT_FALSE(tab.selectedPermissionForHelp());
    EXPECT_FALSE(tab.helpSheet());

    tab.findChild<QToolButton*>("help:accessibility")->click();
    ASSERT_TRUE(tab.helpSheet());
    EXPECT_EQ(tab.selectedPermissionForHelp(), PermissionType::accessibility);
    EXPECT_EQ(tab.helpSheet()->findChild<PermissionHelpView*>()->type(), PermissionType::accessibility);
    tab.helpSheet()->findChild<PermissionHelpView*>()->closeButton()->click();
    SettingsWorld::settleEvents();
    EXPECT_FALSE(tab.selectedPermissionForHelp());
}

TEST(PermissionHelpView, BlocksInOrderAndNumberedSteps)
{
    EXPECT_EQ(PermissionHelpView::stepNumber(0), "1.");
    EXPECT_EQ(PermissionHelpView::stepNumber(9), "10.");
    const auto granted = [] { return QString(); };
    PermissionsManager manager({granted, granted, granted, granted});
    for (PermissionType type : PermissionsSettingsTab::rowOrder()) {
        PermissionHelpView view(type, &manager);
        const PermissionInfo info(type);
        QStringList blocks;
        for (const QLabel* l : view.findChildren<QLabel*>())
            if (l->objectName().startsWith("block:"))
                blocks << l->text();
        EXPECT_EQ(blocks, QStringList({"About This Permission", "Why It's Needed", "How to Enable", "Troubleshooting", "How to Reset Permission"}));
        QList<QLabel*> numbers = view.findChildren<QLabel*>("step");
        ASSERT_EQ(numbers.size(), info.howToEnable.size() + info.howToReset.size()) << rawValue(type).toStdString();
        for (int i = 0; i < info.howToEnable.size(); ++i) {
            EXPECT_EQ(numbers[i]->text(), PermissionHelpView::stepNumber(i));
            EXPECT_EQ(numbers[i]->width(), 24);
            EXPECT_TRUE(numbers[i]->alignment() & Qt::AlignRight);
            EXPECT_EQ(numbers[i]->palette().color(QPalette::WindowText), Color::hex("E53E3E"));
        }
        EXPECT_EQ(numbers[info.howToEnable.size()]->text(), "1.");
    }
}

namespace {
/// A sound server of the test's own with one null sink (its monitor is the microphone), so that
/// stopping it disturbs no other test.
struct PrivateSoundServer {
    QTemporaryDir dir{QStringLiteral("/tmp/qvpa-XXXXXX")};
    QProcess process;
    QByteArray oldServer = qgetenv("PULSE_SERVER");

    QString socket() const { return dir.path() + "/native"; }
    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.insert("PULSE_RUNTIME_PATH", dir.path());
        env.insert("HOME", dir.path());
        // Off the session bus: the test services' own server already holds its bus name there.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.path() + "/no-bus");
        env.remove("DISPLAY");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start("pulseaudio", {"--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1", "-n", "--disallow-exit", "--disable-shm",
                                     "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket(),
                                     "--load=module-null-sink sink_name=privatemic rate=16000 channels=1"});
        if (!process.waitForStarted(10000))
            return false;
        qputenv("PULSE_SERVER", ("unix:" + socket()).toUtf8());
        return TestSupport::waitFor([&] { return QFileInfo::exists(socket()); }, 15s);
    }
    void stop()
    {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(5000);
    }
    ~PrivateSoundServer()
    {
        stop();
        if (oldServer.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", oldServer);
    }
};
}

TEST(PermissionsPulse, StoppingTheSoundServerTurnsTheMicrophoneRowOrangeWithinATick)
{
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty())
        GTEST_SKIP() << "pulseaudio is not installed";
    PrivateSoundServer server;
    ASSERT_TRUE(server.start());
    SettingsWorld w;
    PermissionsManager::Dependencies probes = PermissionsManager::systemProbes();
    PermissionsManager real(probes);
    ASSERT_TRUE(TestSupport::waitFor(
        [&] {
            real.checkAllPermissions();
            return real.hasMicrophonePermission();
        },
        15s))
        << real.problem(PermissionType::microphone).toStdString();
    SettingsContext c{*w.state, w.world.store(), w.hotkeys, real, w.world.clock, {}, {}, {}, {}, &w.text, {}};
    PermissionsSettingsTab tab(c);
    tab.show();
    EXPECT_EQ(symbolOf(&tab, statusName(PermissionType::microphone)), "checkmark.circle.fill");

    server.stop();
    w.world.clock.advance(1s);
    EXPECT_TRUE(TestSupport::waitFor([&] { return !real.hasMicrophonePermission(); }, 15s));
    SettingsWorld::settleEvents();
    EXPECT_EQ(symbolOf(&tab, statusName(PermissionType::microphone)), "exclamationmark.circle.fill");
    EXPECT_EQ(colourOf(&tab, statusName(PermissionType::microphone)), ScreenWidgets::orange());
    EXPECT_EQ(actionOf(&tab, PermissionType::microphone)->text(), "Grant");
    EXPECT_EQ(tab.findChild<QLabel*>("summaryLine")->text(), "Some permissions missing");
    EXPECT_TRUE(real.problem(PermissionType::microphone).startsWith("No microphone could be opened"));

    // Back again: green at the next tick.
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(TestSupport::waitFor(
        [&] {
            w.world.clock.advance(1s);
            return real.hasMicrophonePermission();
        },
        15s));
}

// ---- Appearance tab ------------------------------------------------------------------------

namespace {
QStringList selectedModes(const AppearanceSettingsTab& tab)
{
    QStringList out;
    for (const ThemeModeButton* b : tab.modeButtons())
        if (b->isSelected())
            out << b->mode();
    return out;
}
QStringList selectedAccents(const AppearanceSettingsTab& tab)
{
    QStringList out;
    for (const AccentColorButton* b : tab.accentButtons())
        if (b->isSelected())
            out << b->name();
    return out;
}
}

TEST(AppearanceTab, SelectionFollowsTheStoredSettings)
{
    struct Case {
        std::optional<QString> mode;
        QStringList selected;
    };
    const Case modes[] = {{std::nullopt, {"dark"}}, {"system", {"system"}}, {"light", {"light"}}, {"Light", {}}, {"sepia", {}}};
    for (const Case& c : modes) {
        SettingsWorld w;
        if (c.mode)
            w.world.store().setString("appearanceMode", *c.mode);
        AppearanceSettingsTab tab(w.context());
        EXPECT_EQ(selectedModes(tab), c.selected) << c.mode.value_or("(absent)").toStdString();
    }
    const Case accents[] = {{std::nullopt, {"Red"}}, {"e53e3e", {"Red"}}, {"3b82F6", {"Blue"}}, {"123456", {}}, {"#E53E3E", {}}};
    for (const Case& c : accents) {
        SettingsWorld w;
        if (c.mode)
            w.world.store().setString("accentColorHex", *c.mode);
        AppearanceSettingsTab tab(w.context());
        EXPECT_EQ(selectedAccents(tab), c.selected) << c.mode.value_or("(absent)").toStdString();
    }
    EXPECT_EQ(AppearanceSettingsTab::palette().size(), 10);
}

TEST(AppearanceTab, PressingWritesAtOnceAndChangesElsewhereShow)
{
    SettingsWorld w;
    w.world.store().setString("accentColorHex", "123456");
    AppearanceSettingsTab tab(w.context());
    EXPECT_TRUE(selectedAccents(tab).isEmpty());
    // The selected mode button is drawn with the stored colour, palette entry or not.
    ThemeModeButton* dark = tab.findChild<ThemeModeButton*>("mode:dark");
    EXPECT_EQ(dark->borderColour(), Color::hex("123456"));
    tab.findChild<AccentColorButton*>("accent:3B82F6")->click();
    EXPECT_EQ(w.world.store().stringValue("accentColorHex"), "3B82F6");
    EXPECT_EQ(selectedAccents(tab), QStringList{"Blue"});
    EXPECT_EQ(dark->borderColour(), Color::hex("3B82F6"));
    tab.findChild<ThemeModeButton*>("mode:light")->click();
    EXPECT_EQ(w.world.store().stringValue("appearanceMode"), "light");
    EXPECT_EQ(selectedModes(tab), QStringList{"light"});
    // The onboarding's picker writes the same key.
    w.world.store().setString("appearanceMode", "system");
    EXPECT_EQ(selectedModes(tab), QStringList{"system"});

    // Sync (the shared file's, the sync this system has): on while absent; switching it off writes false.
    ToggleSwitch* sync = tab.syncToggle();
    EXPECT_TRUE(sync->isChecked());
    sync->click();
    EXPECT_EQ(w.world.store().boolValue("cloudKeyValueStoreAvailable"), false);
    EXPECT_FALSE(w.world.store().contains("iCloudSyncEnabled"));
}

TEST(AppearanceTab, HoverTintsOnlyUnselectedModeButtons)
{
    SettingsWorld w;
    AppearanceSettingsTab tab(w.context());
    tab.show();
    ThemeModeButton* light = tab.findChild<ThemeModeButton*>("mode:light");
    ThemeModeButton* dark = tab.findChild<ThemeModeButton*>("mode:dark");
    const QColor idle = light->fill();
    EXPECT_EQ(idle, ScreenWidgets::withAlpha(Theme::themeSurface(), 0.6));
    const QColor selected = dark->fill();
    EXPECT_EQ(selected, ScreenWidgets::withAlpha(Color::accent(w.world.store()), 0.15));
    for (ThemeModeButton* b : {light, dark}) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(b, &enter);
    }
    EXPECT_EQ(light->fill(), ScreenWidgets::withAlpha(QApplication::palette().color(QPalette::Highlight), 0.08));
    EXPECT_EQ(dark->fill(), selected);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(light, &leave);
    EXPECT_EQ(light->fill(), idle);
}

TEST(AppearancePortal, SystemFollowsTheDesktopPortalLiveAndIsLightWithoutOne)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    SettingsWorld w;
    SettingsStore& store = w.world.store();
    store.setString("appearanceMode", "system");
    QObject context;
    // No portal yet: no preference, so light.
    Theme::followAppearance(*qApp, store, &context);
    EXPECT_EQ(DesktopColorScheme::shared().preference(), DesktopColorScheme::Preference::none);
    EXPECT_TRUE(lightPaletteInUse());

    RunningSettingsPortal portal("test-portal");
    ASSERT_TRUE(portal.isRegistered());

    // (portal value, stored mode, light palette expected)
    const std::tuple<uint, const char*, bool> steps[] = {
        {1, "system", false}, {2, "system", true}, {0, "system", true}, {1, "system", false}, {1, "light", true}, {2, "dark", false},
    };
    for (const auto& [value, mode, light] : steps) {
        store.setString("appearanceMode", mode);
        portal.change(value);
        EXPECT_TRUE(TestSupport::waitFor([&, value = value] {
            return DesktopColorScheme::shared().preference() == DesktopColorScheme::fromPortalValue(value);
        })) << value;
        EXPECT_EQ(lightPaletteInUse(), light) << value << mode;
    }

    portal.stop();
    Theme::applyAppearance(*qApp, "dark");
}

// ---- Advanced tab --------------------------------------------------------------------------

namespace {
using AdvancedWorld = SettingsWorld;
QComboBox* bufferPicker(QWidget* tab) { return tab->findChild<QComboBox*>("audioBufferSize"); }
ToggleSwitch* toggleNamed(QWidget* tab, const char* name) { return tab->findChild<ToggleSwitch*>(name); }
}

TEST(AdvancedTab, FreshInstallAndResetToDefaults)
{
    AdvancedWorld w;
    {
        AdvancedSettingsTab tab(w.context());
        EXPECT_EQ(bufferPicker(&tab)->currentText(), "1024 (Default)");
        QStringList labels;
        for (int i = 0; i < bufferPicker(&tab)->count(); ++i)
            labels << bufferPicker(&tab)->itemText(i);
        EXPECT_EQ(labels, QStringList({"512", "1024 (Default)", "2048", "4096"}));
        EXPECT_FALSE(toggleNamed(&tab, "debugLogging")->isChecked());
        EXPECT_FALSE(toggleNamed(&tab, "useAppleSpeechFallback")->isChecked());
        EXPECT_FALSE(toggleNamed(&tab, "automaticUpdateChecks")->isChecked());
        EXPECT_EQ(tab.findChild<QLabel*>("lastChecked")->text(), "Never");
    }
    // Buffer 4096, logging and the fallback on: the reset touches only the first two.
    w.world.store().setInt("audioBufferSize", 4096);
    w.world.store().setBool("debugLogging", true);
    w.state->dictationSettings().setUseAppleSpeechFallback(true);
    w.world.store().setBool("hasCompletedOnboarding", true);
    AdvancedSettingsTab tab(w.context());
    EXPECT_EQ(bufferPicker(&tab)->currentText(), "4096");
    EXPECT_TRUE(toggleNamed(&tab, "debugLogging")->isChecked());
    tab.findChild<QPushButton*>("resetToDefaults")->click();
    EXPECT_EQ(bufferPicker(&tab)->currentText(), "1024 (Default)");
    EXPECT_EQ(w.world.store().intValue("audioBufferSize"), 1024);
    EXPECT_FALSE(toggleNamed(&tab, "debugLogging")->isChecked());
    EXPECT_TRUE(toggleNamed(&tab, "useAppleSpeechFallback")->isChecked());
    EXPECT_TRUE(w.state->dictationSettings().useAppleSpeechFallback());
    EXPECT_EQ(w.world.store().boolValue("hasCompletedOnboarding"), true);
    // The fallback toggle writes the app state at once.
    toggleNamed(&tab, "useAppleSpeechFallback")->click();
    EXPECT_FALSE(w.state->dictationSettings().useAppleSpeechFallback());
}

// With no speech model installed, dictation goes to the system recognizer whatever the toggle
// says: the notes under it say so instead of promising local models only.
TEST(AdvancedTab, TheFallbackNotesSayWhatHappensWithoutAModel)
{
    AdvancedWorld w;
    AdvancedSettingsTab tab(w.context());
    QStringList texts;
    for (QLabel* l : tab.findChildren<QLabel*>())
        texts << l->text();
    const QString all = texts.join('\n');
    EXPECT_FALSE(all.contains("always uses local AI models")) << all.toStdString();
    EXPECT_TRUE(all.contains("no speech model", Qt::CaseInsensitive)) << all.toStdString();
    EXPECT_TRUE(all.contains("pocketsphinx")) << all.toStdString();
}

TEST(AdvancedTab, LastCheckedShowsTheStoredDate)
{
    AdvancedWorld w;
    const struct {
        std::optional<int> hoursAgo;
        const char* shown;
    } rows[] = {{std::nullopt, "Never"}, {3, "3 hours ago"}, {49, "2 days ago"}};
    for (const auto& row : rows) {
        if (row.hoursAgo)
            w.world.store().setDate("HLC_LastUpdateCheck", w.world.clock.now().addSecs(-3600 * *row.hoursAgo));
        UpdateManager updates(w.world.store(), w.world.debug, w.world.clock);
        SettingsContext context = w.context();
        context.updates = &updates;
        AdvancedSettingsTab tab(context);
        EXPECT_EQ(tab.findChild<QLabel*>("lastChecked")->text().toStdString(), row.shown);
    }
}

TEST(AdvancedTab, UpdateControlsAreOffAndSayThereIsNoUpdater)
{
    AdvancedWorld w;
    AdvancedSettingsTab tab(w.context());
    tab.show();
    EXPECT_EQ(tab.findChild<QLabel*>("versionLine")->text(), AdvancedSettingsTab::versionLine(BuildInfo::current().version, BuildInfo::current().buildNumber));
    EXPECT_EQ(AdvancedSettingsTab::versionLine("", ""), "Unknown (Unknown)");
    EXPECT_EQ(AdvancedSettingsTab::versionLine("2.1.0", "7"), "2.1.0 (7)");
    // No updater: "Check for Updates" is off and says why, as in the About window.
    auto* check = tab.findChild<QPushButton*>("checkForUpdates");
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(check->toolTip(), AdvancedSettingsTab::noUpdaterReason());

    // The automatic check cannot be switched on, and says why; so do export and import.
    ToggleSwitch* automatic = toggleNamed(&tab, "automaticUpdateChecks");
    EXPECT_FALSE(automatic->isEnabled());
    QTest::mouseClick(automatic, Qt::LeftButton);
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_EQ(automatic->toolTip(), AdvancedSettingsTab::noUpdaterReason());
    for (const char* title : {"Export Settings...", "Import Settings..."}) {
        QAbstractButton* b = button(&tab, title);
        ASSERT_TRUE(b) << title;
        EXPECT_FALSE(b->isEnabled()) << title;
        EXPECT_EQ(b->toolTip(), AdvancedSettingsTab::noTransferReason());
    }
    const QString shown = labelTexts(&tab).join('\n');
    EXPECT_TRUE(shown.contains(AdvancedSettingsTab::noUpdaterReason()));
    EXPECT_TRUE(shown.contains(AdvancedSettingsTab::noTransferReason()));
    EXPECT_FALSE(shown.contains("weekly"));
}

TEST(AdvancedTab, OnboardingReplayAndTheDebugConsole)
{
    AdvancedWorld w;
    w.world.store().setBool("hasCompletedOnboarding", true);
    AdvancedSettingsTab tab(w.context());
    tab.show();
    auto* reset = tab.findChild<QPushButton*>("resetOnboarding");
    struct Case {
        const char* press;
        bool completedAfter;
    };
    for (const Case& c : {Case{"Cancel", true}, Case{"Reset", false}}) {
        w.world.store().setBool("hasCompletedOnboarding", true);
        EXPECT_FALSE(tab.showResetOnboardingConfirmation());
        reset->click();
        ASSERT_TRUE(tab.showResetOnboardingConfirmation());
        QMessageBox* box = tab.resetOnboardingConfirmation();
        EXPECT_EQ(box->text(), "This will show the onboarding screens again when you restart the app.");
        QAbstractButton* choice = button(box, c.press);
        ASSERT_TRUE(choice) << c.press;
        choice->click();
        SettingsWorld::settleEvents();
        EXPECT_FALSE(tab.showResetOnboardingConfirmation()) << c.press;
        EXPECT_EQ(w.world.store().boolValue("hasCompletedOnboarding"), c.completedAfter) << c.press;
        EXPECT_FALSE(w.state->windowState().showOnboarding()) << c.press; // not before the next start
    }
    w.world.store().setBool("hasCompletedOnboarding", true);
    tab.findChild<QPushButton*>("triggerOnboarding")->click();
    EXPECT_EQ(w.world.store().boolValue("hasCompletedOnboarding"), false);
    EXPECT_TRUE(w.state->windowState().showOnboarding());

    // The Debug Console opens in this process.
    WindowRegistry::shared().registerWindow("debug-console", "Debug Console", [](const QString&) { return new QWidget; });
    const int before = WindowRegistry::shared().openCount("debug-console");
    tab.findChild<QPushButton*>("openDebugConsole")->click();
    EXPECT_EQ(WindowRegistry::shared().openCount("debug-console"), before + 1);
}

// ---- Kept across a restart ----------------------------------------------------------------

namespace {
/// The app state and its settings on the config file of this test's QUORVEL_HOME: what a
/// start of the app builds.
struct RestartWorld {
    AppStateWorld world;
    QString file;
    AppState* state = nullptr;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<PermissionsManager> permissions;

    explicit RestartWorld(const QString& path) : file(path)
    {
        world.settings = std::make_unique<SettingsStore>(file);
        state = &world.make();
        hotkeys = std::make_unique<HotkeyManager>(world.store(), world.clock, std::make_unique<RecordingKeySource>());
        const auto granted = [] { return QString(); };
        permissions = std::make_unique<PermissionsManager>(PermissionsManager::Dependencies{granted, granted, granted, granted});
    }
    SettingsContext context() { return {*state, world.store(), *hotkeys, *permissions, world.clock, {}, {}, {}, {}, nullptr, {}}; }
};
}

TEST(SettingsTabsRestart, ValuesSetOnTheTabsSurviveRebuildingTheSharedInstances)
{
    const QString file = SettingsStore::shared().filePath();
    ASSERT_TRUE(file.startsWith(TestSupport::homeFolder())) << file.toStdString();
    {
        RestartWorld w(file);
        AppearanceSettingsTab appearance(w.context());
        appearance.findChild<ThemeModeButton*>("mode:light")->click();
        appearance.findChild<AccentColorButton*>("accent:14B8A6")->click();
        appearance.syncToggle()->click();
        AdvancedSettingsTab advanced(w.context());
        QComboBox* buffer = bufferPicker(&advanced);
        buffer->setCurrentIndex(3);
        emit buffer->activated(3);
        toggleNamed(&advanced, "debugLogging")->click();
        toggleNamed(&advanced, "useAppleSpeechFallback")->click();
    }
    SharedRegistry::reset();
    SettingsStore& again = SettingsStore::shared();
    EXPECT_EQ(again.stringValue("appearanceMode"), "light");
    EXPECT_EQ(again.stringValue("accentColorHex"), "14B8A6");
    EXPECT_EQ(again.boolValue("cloudKeyValueStoreAvailable"), false);
    EXPECT_EQ(again.intValue("audioBufferSize"), 4096);
    EXPECT_EQ(again.boolValue("debugLogging"), true);
    EXPECT_EQ(again.boolValue("useAppleSpeechFallback"), true);

    RestartWorld w(file);
    AppearanceSettingsTab appearance(w.context());
    EXPECT_EQ(selectedModes(appearance), QStringList{"light"});
    EXPECT_EQ(selectedAccents(appearance), QStringList{"Teal"});
    EXPECT_FALSE(appearance.syncToggle()->isChecked());
    AdvancedSettingsTab advanced(w.context());
    EXPECT_EQ(bufferPicker(&advanced)->currentText(), "4096");
    EXPECT_TRUE(toggleNamed(&advanced, "debugLogging")->isChecked());
    EXPECT_TRUE(toggleNamed(&advanced, "useAppleSpeechFallback")->isChecked());
}

// ---- Screenshots ---------------------------------------------------------------------------

namespace {
/// Not blank, in the palette asked for, with the accent colour drawn somewhere.
void expectThemed(const QImage& image, const char* what, bool light, const QColor& accent)
{
    ASSERT_FALSE(image.isNull()) << what;
    const Screenshots::Measure m(image, accent);
    EXPECT_GT(m.distinctColours, 20) << what << ": blank";
    if (light)
        EXPECT_GT(m.meanLuma, 150) << what << ": not light";
    else
        EXPECT_LT(m.meanLuma, 90) << what << ": not dark";
    EXPECT_GT(m.accentPixels, 20) << what << ": no accent";
}
}

TEST(SettingsScreenshots, PermissionsHelpSheetAndAppearanceLightAndDark)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    Theme::applyAppearance(*qApp, "dark");
    SettingsWorld w;
    const QColor accent = Color::accent(w.world.store());
    grantAllBut(w, {"accessibility", "speechRecognition"});
    SettingsView& view = w.open();
    view.resize(900, 760);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* permissions = w.show<PermissionsSettingsTab>(SettingsTab::permissions);
    expectThemed(Screenshots::shoot(&view, "settings-permissions-dark"), "permissions", false, accent);

    permissions->setSelectedPermissionForHelp(PermissionType::microphone);
    QDialog* sheet = permissions->helpSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    expectThemed(Screenshots::shoot(sheet, "settings-permission-help-sheet-dark"), "help sheet", false, accent);
    sheet->close();

    w.show<AppearanceSettingsTab>(SettingsTab::appearance);
    expectThemed(Screenshots::shoot(&view, "settings-appearance-dark"), "appearance dark", false, accent);
    // The light palette, as "light" applies it, in a window built under it.
    w.world.store().setString("appearanceMode", "light");
    Theme::applyAppearance(*qApp, "light");
    SettingsView& light = w.open();
    light.resize(900, 760);
    light.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&light));
    w.show<AppearanceSettingsTab>(SettingsTab::appearance);
    expectThemed(Screenshots::shoot(&light, "settings-appearance-light"), "appearance light", true, accent);
    Theme::applyAppearance(*qApp, "dark");
}

