// The Work Journal window: status line, hour rows, the exclusions menu, the enable sheet's
// consent, deleting, and screenshots of the window and the sheet on the real X server.

#include "Base/Theme.h"
#include "Assistant/WorkJournalSampler.h"
#include "Assistant/WorkJournalSettings.h"
#include "Assistant/WorkJournalSummarizer.h"
#include "AnotherAppProcess.h"
#include "Assistant/WorkJournalTestSupport.h"
#include "Heartbeat.h"
#include "Platform/Workspace.h"
#include "Platform/SettingsStore.h"
#include "Screenshots.h"
#include "UI/Assistant/HoverButton.h"
#include "UI/Assistant/WorkJournalWindow.h"

#include <QCheckBox>
#include <QMenu>
#include <QToolButton>
#include <QLabel>

#include "HeldXServer.h"

namespace {

const QTimeZone berlin("Europe/Berlin");

struct StillProbe : WorkJournalProbing {
    double secondsSinceLastInput() override { return 0; }
    std::optional<WorkJournalFrontApp> frontApp() override { return WorkJournalFrontApp{"Editor", "org.example.editor", 1}; }
    void focus(const QString&, qint32, std::function<void(WorkJournalFocusRead)> done) override { done({}); }
};

struct JournalWindowWorld : ::testing::Test {
    SettingsStore settingsStore;
    WorkJournalSettings settings{settingsStore};
    std::shared_ptr<MemoryJournalKey> key = std::make_shared<MemoryJournalKey>();
    WorkJournalStore store{journalFolder(), key, berlin};
    WorkJournalSampler sampler{settings, store, std::make_shared<StillProbe>(),
                               std::make_unique<WorkJournalSummarizer>(
                                   store, [](const AssistantActionRequest&, AssistantDispatcher::Completion) {}, [] { return false; }, berlin),
                               QStringLiteral("org.example.quorvel")};
    QStringList labels(QWidget& w)
    {
        QStringList out;
        for (auto* l : w.findChildren<QLabel*>())
            if (l->isVisibleTo(&w))
                out << l->text();
        return out;
    }
    QStringList buttons(QWidget& w)
    {
        QStringList out;
        for (auto* b : w.findChildren<HoverButton*>())
            out << b->text() + (b->isEnabled() ? "" : " (disabled)");
        return out;
    }
    void fill()
    {
        const QDateTime day = at("2026-03-04 00:00:00", berlin);
        for (int i = 0; i < 6; ++i)
            store.append(sampleAt(day.addSecs(9 * 3600 + 60 * i), i % 2 ? "Mail" : "Editor", QStringLiteral("Plan")));
        store.append(sampleAt(day.addSecs(10 * 3600 + 60), "Browser"));
        store.upsertSummary(summaryOf(WorkJournalSummaryKind::hour, day.addSecs(9 * 3600), "You drafted the plan in Editor and answered mail."));
        store.upsertSummary(summaryOf(WorkJournalSummaryKind::day, day, "A planning day."));
    }
};

}

TEST(JournalWindowTexts, StatusLinesHourRowsAndDisclosure)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QDateTime t = QDateTime(QDate(2026, 3, 4), QTime(14, 5), berlin);
    EXPECT_EQ(WorkJournalWindow::statusLine(false, true, t, us, berlin), "Off. Nothing is being recorded.");
    EXPECT_EQ(WorkJournalWindow::statusLine(true, true, t, us, berlin), "Paused. Resume here or from the menu bar.");
    EXPECT_EQ(WorkJournalWindow::statusLine(true, false, std::nullopt, us, berlin), "On. A sample is taken every minute while you work.");
    EXPECT_EQ(WorkJournalWindow::statusLine(true, false, t, us, berlin), "On. Last sample at 2:05 PM.");

    WorkJournalTimeline::Hour hour{QDateTime(QDate(2026, 3, 4), QTime(9, 0), berlin), {}, {"A", "B", "C", "D", "E", "F"}, 6};
    EXPECT_EQ(WorkJournalWindow::hourDescription(hour, us, berlin), "9:00 AM to 10:00 AM. Summary pending. Apps: A, B, C, D, E");
    hour.state = {WorkJournalTimeline::HourState::Kind::summarized, "You wrote."};
    hour.apps.clear();
    EXPECT_EQ(WorkJournalWindow::hourDescription(hour, us, berlin), "9:00 AM to 10:00 AM. You wrote.");

    EXPECT_EQ(WorkJournalCaptureDisclosure::displayPath("/home/ana/.local/share/Halcyra/Assistant/WorkJournal", "/home/ana"),
              "~/.local/share/Halcyra/Assistant/WorkJournal");
}

TEST(JournalWindowTexts, ExcludableAppsMenu)
{
    using App = WorkJournalExclusionsView::RunningApp;
    const QList<App> running = {{"cherry", "org.cherry"}, {"Banana", "org.banana"}, {"apple", "org.apple"},
                                {"KeePassXC", "org.keepassxc.KeePassXC"}, {"Mine", "org.example.quorvel"},
                                {"Chat", "org.chat"}, {"", "org.nameless"}, {"No id", ""}};
    EXPECT_EQ(WorkJournalExclusionsView::excludableApps(running, {"org.chat"}, "org.example.quorvel"),
              QList<App>({{"apple", "org.apple"}, {"Banana", "org.banana"}, {"cherry", "org.cherry"}, {"org.nameless", "org.nameless"}}));
    EXPECT_EQ(WorkJournalExclusionsView::displayName("org.not.installed"), "org.not.installed");
}

TEST_F(JournalWindowWorld, EmptyOffAndTurningOnThroughTheSheet)
{
    WorkJournalWindow window(settings, store, sampler);
    EXPECT_TRUE(labels(window).contains("The journal is off."));
    EXPECT_TRUE(labels(window).contains("Off. Nothing is being recorded."));
    EXPECT_TRUE(buttons(window).contains("Summarize now (disabled)"));
    EXPECT_FALSE(buttons(window).contains("Pause"));

    std::function<void(bool)> pending;
    window.presentEnableSheet = [&](std::function<void(bool)> done) { pending = std::move(done); };
    auto* toggle = window.findChild<QCheckBox*>();
    toggle->click();
    ASSERT_TRUE(pending);
    EXPECT_FALSE(settings.isEnabled());
    EXPECT_FALSE(toggle->isChecked());
    pending(false); // "Not now"
    EXPECT_FALSE(settings.isEnabled());
    settings.setIsPaused(true);
    toggle->click();
    pending(true); // "Turn on"
    EXPECT_TRUE(settings.isEnabled());
    EXPECT_FALSE(settings.isPaused());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(labels(window).contains("Your first hour will show up here."));
    EXPECT_TRUE(buttons(window).contains("Pause"));
}

TEST_F(JournalWindowWorld, TimelineErrorAndDelete)
{
    fill();
    settings.setIsEnabled(true);
    WorkJournalWindow window(settings, store, sampler);
    window.setNow(at("2026-03-04 10:30:00", berlin));
    const QStringList shown = labels(window);
    EXPECT_TRUE(shown.contains("A planning day."));
    EXPECT_TRUE(shown.contains("You drafted the plan in Editor and answered mail."));
    EXPECT_TRUE(shown.contains("Editor \u00B7 Mail"));
    EXPECT_TRUE(shown.contains("\u25C9 In progress"));
    EXPECT_TRUE(buttons(window).contains("Summarize now"));

    key->refuse = WorkJournalCryptoError::corruptKey();
    store.append(sampleAt(at("2026-03-04 10:31:00", berlin)));
    ASSERT_TRUE(store.lastError().has_value());
    EXPECT_TRUE(labels(window).contains(*store.lastError()));
    key->refuse.reset();

    const auto pressDelete = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // drop the buttons of earlier renderings
        for (auto* b : window.findChildren<HoverButton*>())
            if (b->text() == "Delete journal")
                return b->click();
    };
    window.confirmDelete = [] { return false; };
    pressDelete();
    EXPECT_TRUE(settings.isEnabled());
    window.confirmDelete = [] { return true; };
    pressDelete();
    EXPECT_FALSE(settings.isEnabled());
    EXPECT_TRUE(labels(window).contains("The journal is off."));
    EXPECT_EQ(key->deletes, 1);
}

TEST_F(JournalWindowWorld, ScreenshotsOfWindowAndSheet)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "screenshots need the X server";
    Theme::applyAppearance(*qApp, "dark");
    fill();
    settings.setIsEnabled(true);
    WorkJournalWindow window(settings, store, sampler);
    window.show();
    window.setNow(at("2026-03-04 12:30:00", berlin)); // the 10 o'clock hour waits for its note (orange)
    const QImage shot = Screenshots::shoot(&window, "work-journal");
    Screenshots::expectLooksRight(shot, Theme::themeWarning(), "work journal window");

    WorkJournalEnableSheet sheet(store.directory(), [](bool) {});
    sheet.show();
    const QImage sheetShot = Screenshots::shoot(&sheet, "work-journal-enable-sheet");
    Screenshots::expectLooksRight(sheetShot, Color::accent(), "enable sheet");
}

// The excluded apps' "Exclude an open app…" menu lists the apps with a window as the workspace
// read them off the main thread: opened while another client holds the X server, it opens at
// once (asking the server for each window's app waited for the hold's end) and lists the app
// that is open.
TEST(JournalExclusionsDesktop, TheOpenAppsMenuOpensWhileTheXServerIsHeld)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    AnotherAppProcess other;
    ASSERT_TRUE(other.start()) << other.error().toStdString();
    const auto listed = [&](const QList<WorkJournalExclusionsView::RunningApp>& apps) {
        return std::any_of(apps.begin(), apps.end(), [](const auto& app) { return app.bundleID.contains("another", Qt::CaseInsensitive); });
    };
    // The app's shared workspace has read the client list, as it does from the app's start.
    ASSERT_TRUE(TestSupport::waitFor([&] {
        QList<WorkJournalExclusionsView::RunningApp> apps;
        for (const auto& app : Workspace::shared().openApplications())
            apps << WorkJournalExclusionsView::RunningApp{app.localizedName, app.bundleIdentifier};
        return listed(apps);
    }, std::chrono::seconds(10)));
    SettingsStore store;
    WorkJournalSettings settings(store);
    WorkJournalExclusionsView view(settings);
    auto* button = view.findChild<QToolButton*>();
    ASSERT_TRUE(button && button->menu());
    QStringList entries;
    const HeldXServerRun run = holdXServerDuring(std::chrono::milliseconds(1000), [&](const HeldXServer&) {
        emit button->menu()->aboutToShow();
        for (QAction* action : button->menu()->actions())
            entries << action->text();
    });
    ASSERT_TRUE(run.held) << "the X server could not be held";
    EXPECT_LT(run.longestGap, 500) << "the main thread waited " << run.longestGap << " ms of the " << run.heldFor << " ms the server was held";
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const QString& e) { return e.contains("another", Qt::CaseInsensitive); }))
        << entries.join(" | ").toStdString();
}
