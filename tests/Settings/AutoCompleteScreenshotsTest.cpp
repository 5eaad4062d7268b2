// Screenshots of the Auto-Complete tab on the real X server: the whole tab switched on, and its
// diagnostics after a real cursor diagnosis and a real inspector run on the "another app"
// helper's field over the test services' accessibility bus.

#include "Base/Theme.h"
#include "AutoComplete/AXInspector.h"
#include "AutoComplete/AtSpiFieldAccess.h"
#include "AutoComplete/UserEntityProfile.h"
#include "Models/ModelManager.h"
#include "Platform/Workspace.h"
#include "Platform/X11FrontApp.h"
#include "UI/Settings/AutoCompleteDiagnostics.h"
#include "UI/Settings/AutoCompleteSettingsTab.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <signal.h>

#include "AnotherAppProcess.h"
#include "Heartbeat.h"
#include "Screenshots.h"
#include "SettingsWorld.h"

using namespace std::chrono_literals;
using Screenshots::expectLooksRight;
using Screenshots::shoot;

namespace {
void seedMemory()
{
    UserEntityProfile::AppEntityBundle bundle;
    bundle.bundleId = "org.gnome.Evolution";
    const QDateTime t = QDateTime::currentDateTimeUtc();
    for (const char* name : {"Ada Lovelace", "Grace Hopper"})
        bundle.records << UserEntityProfile::EntityRecord{name, UserEntityProfile::EntityRecord::Kind::person, t, t, 1};
    UserEntityProfile::shared().setBundles({{bundle.bundleId, bundle}});
}

AutoCompleteSettingsTab* scrollTo(SettingsView& view, double fraction)
{
    auto* tab = qobject_cast<AutoCompleteSettingsTab*>(view.detail());
    if (tab)
        tab->verticalScrollBar()->setValue(int(tab->verticalScrollBar()->maximum() * fraction));
    return tab;
}
}

TEST(SettingsScreenshots, AutoCompleteTab)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    Theme::applyAppearance(*qApp, "dark");
    const QColor accent = Color::accent();
    SettingsWorld w;
    SharedRegistry::install(std::make_unique<ModelManager>(w.world.store(), w.world.clock));
    w.state->autoCompleteState().setAutoCompleteEnabledConfirmed(true);
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    w.state->autoCompleteState().setAutoCompleteExcludedAppBundleIds({"org.keepassxc.KeePassXC"});
    w.world.store().setString("autoCompleteAppInstructions.org.gnome.evolution", "Formal, complete sentences.");
    seedMemory();
    SettingsView& view = w.open();
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setSelectedTab(SettingsTab::autoComplete);
    SettingsWorld::settleEvents();
    ASSERT_TRUE(scrollTo(view, 0));
    expectLooksRight(shoot(&view, "settings-auto-complete-on"), accent, "auto-complete tab, top");
    scrollTo(view, 0.45);
    expectLooksRight(shoot(&view, "settings-auto-complete-middle"), accent, "auto-complete tab, middle");
}

TEST(SettingsScreenshots, AutoCompleteInspector)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
    Theme::applyAppearance(*qApp, "dark");
    const QColor accent = Color::accent();

    AnotherAppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    app.command("set line " + AnotherAppProcess::quoted("Dear Ada,"));
    app.command("focus line");
    app.command("cursor line 4");

    SettingsWorld w;
    SharedRegistry::install(std::make_unique<ModelManager>(w.world.store(), w.world.clock));
    w.state->autoCompleteState().setAutoCompleteEnabledConfirmed(true);
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    // The diagnosis and the inspector as the app runs them, on the helper's window.
    AtSpiFieldAccess access;
    ContextCaptureService::Dependencies env;
    const ContextCaptureService::FrontApp front{app.pid(), QStringLiteral("org.quorvel.TestAnotherApp"), QStringLiteral("Another App")};
    env.frontApp = [front] { return std::optional(front); };
    env.accessibility = &access;
    ContextCaptureService capture(env);
    const QString desktop = TestSupport::homeFolder() + "/Desktop";
    auto ports = std::make_shared<AutoCompleteTabDependencies>();
    ports->diagnoseCursorPosition = [&capture] { return capture.cursorDiagnosisJob([] { return std::make_unique<AtSpiFieldAccess>(); }); };
    ports->dumpFocusedField = [desktop] { return AXInspector::focusedFieldDump(Workspace::shared(), "support@quorvel.app", desktop); };
    SettingsContext context = w.context();
    context.autoComplete = ports;
    SettingsView view(context);
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setSelectedTab(SettingsTab::autoComplete);
    SettingsWorld::settleEvents();
    auto* tab = qobject_cast<AutoCompleteSettingsTab*>(view.detail());
    ASSERT_TRUE(tab);

    // Start both, switch to the helper as a user would, and let the countdowns end.
    tab->startDiagnosis();
    tab->startInspector();
    X11FrontApp::activate(app.pid());
    ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::inputFocusPid() == app.pid(); }, 5s));
    app.command("focus line");
    // Both read the desktop when their countdowns end: the window manager's active window, and
    // the helper's focused field over the accessibility bus. The window manager and the helper
    // get there in their own time, later than the input focus on a loaded machine.
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto frontmost = Workspace::shared().frontmostApplication();
        if (!frontmost || frontmost->processIdentifier != app.pid())
            return false;
        const AXInspector::Snapshot s = AXInspector::snapshotOf(app.pid(), frontmost->localizedName, frontmost->bundleIdentifier);
        return s.element && s.element->selectedRange == std::pair(4, 0);
    }, 20s));
    w.world.clock.advance(5s);
    // Both read the field on a worker thread.
    ASSERT_TRUE(TestSupport::waitFor([&] { return tab->inspectorResult() && (tab->diagnosticReport() || tab->diagnosisFailure()); }, 20s));
    ASSERT_TRUE(tab->inspectorResult()->success) << tab->inspectorResult()->pathOrMessage.toStdString();
    QFile report(tab->inspectorResult()->pathOrMessage);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(text.contains("- AXSelectedTextRange: loc=4 len=0")) << text.toStdString();
    EXPECT_TRUE(text.contains("**STRATEGY A works.**")) << text.toStdString();
    ASSERT_TRUE(tab->diagnosticReport()) << tab->diagnosisFailure().value_or(QString()).toStdString();
    EXPECT_EQ(tab->diagnosticReport()->appName, "Another App");
    EXPECT_TRUE(tab->diagnosticReport()->elementRect);

    // Back to Settings as a user would, through the window manager (as a pager asks), until it
    // has the focus and so is raised over the helper's window: on a loaded machine that can take
    // longer than any fixed pause, and the shot would show the helper's window instead.
    X11FrontApp::activateWindow(view.winId());
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return view.isActiveWindow() && X11FrontApp::inputFocusPid() == QCoreApplication::applicationPid();
    }, 20s));
    SettingsWorld::settleEvents();
    tab->verticalScrollBar()->setValue(tab->verticalScrollBar()->maximum());
    expectLooksRight(shoot(&view, "settings-auto-complete-diagnostics"), accent, "auto-complete diagnostics");
}

// The field's app stops answering (stopped) while both diagnostics read it: they read it on a
// worker thread, so the window goes on answering while their reads of the stuck app time out,
// the tab says it is reading meanwhile, and each then shows what it found.
TEST(SettingsScreenshots, AutoCompleteDiagnosticsOfAStuckAppHoldNothingUp)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
    AnotherAppProcess app;
    ASSERT_TRUE(app.start()) << app.error().toStdString();
    app.command("set line " + AnotherAppProcess::quoted("Dear Ada,"));
    app.command("focus line");

    SettingsWorld w;
    SharedRegistry::install(std::make_unique<ModelManager>(w.world.store(), w.world.clock));
    w.state->autoCompleteState().setAutoCompleteEnabledConfirmed(true);
    w.state->autoCompleteState().setAutoCompleteEnabled(true);
    Workspace::RunningApplication helper;
    helper.processIdentifier = app.pid();
    helper.bundleIdentifier = "org.quorvel.TestAnotherApp";
    helper.localizedName = "Another App";
    w.world.workspace.front = helper;
    ContextCaptureService::Dependencies env;
    const ContextCaptureService::FrontApp front{app.pid(), helper.bundleIdentifier, helper.localizedName};
    env.frontApp = [front] { return std::optional(front); };
    ContextCaptureService capture(env);
    const QString desktop = TestSupport::homeFolder() + "/Desktop";
    auto ports = std::make_shared<AutoCompleteTabDependencies>();
    ports->diagnoseCursorPosition = [&capture] { return capture.cursorDiagnosisJob([] { return std::make_unique<AtSpiFieldAccess>(); }); };
    ports->dumpFocusedField = [&w, desktop] { return AXInspector::focusedFieldDump(w.world.workspace, "support@quorvel.app", desktop); };
    SettingsContext context = w.context();
    context.autoComplete = ports;
    AutoCompleteSettingsTab tab(context);
    tab.resize(900, 2400);
    tab.show();

    // The helper is on the bus with its field, then stops answering.
    ASSERT_TRUE(TestSupport::waitFor([&] { return AXInspector::snapshotOf(app.pid(), "Another App", helper.bundleIdentifier).element.has_value(); }, 30s));
    TestSupport::StoppedProcess stopped(app.pid());
    ASSERT_TRUE(stopped.sent()) << "the helper had gone";
    ASSERT_TRUE(stopped.waitUntilStopped()) << "the helper did not stop";

    TestSupport::Heartbeat heartbeat(20);
    tab.startDiagnosis();
    tab.startInspector();
    QElapsedTimer timer;
    timer.start();
    w.world.clock.advance(5s); // both countdowns end; the deadline is not reached on this clock
    EXPECT_LT(timer.elapsed(), 1000) << "the countdowns' end waited on the stuck app";
    EXPECT_TRUE(tab.isDiagnosing());
    EXPECT_TRUE(tab.isInspecting());
    SettingsWorld::settleEvents();
    EXPECT_TRUE(labelTexts(&tab).contains("Reading the focused field..."));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !tab.isDiagnosing() && !tab.isInspecting(); }, 150s));
    EXPECT_TRUE(stopped.isStopped()) << "the helper was continued during the test";
    const qint64 waited = timer.elapsed();
    EXPECT_GT(heartbeat.beats, int(waited / 20 / 4)) << heartbeat.beats << " beats in " << waited << " ms";
    ASSERT_TRUE(tab.diagnosticReport());
    EXPECT_EQ(tab.diagnosticReport()->appName, "Another App");
    ASSERT_TRUE(tab.inspectorResult());
    SettingsWorld::settleEvents();
    EXPECT_FALSE(labelTexts(&tab).contains("Reading the focused field..."));
}
