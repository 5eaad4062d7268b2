// The app walk through the first-run setup of a fresh profile while every download fails: each
// step opened by its own buttons, pressed over the accessibility bus, up to the main window.
// Screenshots go to build/screenshots/walk-setup.

#include "AppWalk.h"

#include "Platform/SettingsStore.h"
#include "UI/MainWindow/MainView.h"
#include "UI/MainWindow/MainWindow.h"
#include "UI/Onboarding/OnboardingView.h"

#include <QAbstractButton>
#include <QMainWindow>
#include <QTest>

#include "TestSupport.h"

TEST_F(AppWalk, TheSetupOfAFreshProfileWhileEveryDownloadFails)
{
    // Offline: the model hub's port takes no connection.
    SettingsStore::shared().setString("modelHubBaseURL", TestSupport::closedLoopbackUrl());
    ASSERT_FALSE(SettingsStore::shared().contains("hasCompletedOnboarding"));
    RunningApp app(false);
    QMainWindow* window = app.main();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* main = qobject_cast<MainWindow*>(window);
    ASSERT_TRUE(main);
    auto* setup = qobject_cast<OnboardingView*>(main->mainView()->onboarding());
    ASSERT_TRUE(setup) << "a fresh profile starts with the setup";
    Walk walk(QStringLiteral("walk-setup"));
    using Step = Onboarding::Step;
    auto press = [&](const QString& text) {
        settle();
        QAbstractButton* button = buttonIn(setup->page(), text);
        if (!button) {
            walk.report("Setup › " + text, {"no visible button \"" + text + "\""});
            return false;
        }
        accessiblePress(walk, "Setup › " + text, button);
        settle();
        return true;
    };
    auto at = [&](Step step) { return TestSupport::waitFor([&] { return setup->currentStep() == step; }, 5s); };

    walk.stop("Setup › Welcome", window);
    ASSERT_TRUE(press("Get Started") && at(Step::pickKit));
    walk.stop("Setup › Starter models", window);
    if (press("Browse more models"))
        walk.stop("Setup › Starter models › Browse more models", window);
    // The download fails: the step says why, offers to try again, and lets the user go on.
    if (QAbstractButton* download = setup->page()->findChild<QAbstractButton*>("primary")) {
        accessiblePress(walk, "Setup › Starter models › Download & Continue", download);
        const bool failed = TestSupport::waitFor([&] { return setup->speechModelError().has_value(); }, 60s);
        settle();
        if (!failed)
            walk.report("Setup › Starter models › Download & Continue", {"no download error was shown"});
        walk.stop("Setup › Starter models › the download failed", window);
        auto* again = setup->page()->findChild<QAbstractButton*>("primary");
        EXPECT_TRUE(again && again->text() == "Try Again") << (again ? again->text().toStdString() : "no button");
    }
    ASSERT_TRUE(press("Skip — I'll set this up later") && at(Step::demo));
    walk.stop("Setup › Autocomplete demo", window);
    ASSERT_TRUE(press("Set it up for me") && at(Step::permissions));
    walk.stop("Setup › Permissions", window);
    QAbstractButton* next = setup->page()->findChild<QAbstractButton*>("primary");
    ASSERT_TRUE(next);
    accessiblePress(walk, "Setup › Permissions › Continue", next);
    ASSERT_TRUE(at(Step::hotkey));
    walk.stop("Setup › Dictation shortcut", window);
    ASSERT_TRUE(press("Finish Setup") && at(Step::complete));
    walk.stop("Setup › Done", window);
    ASSERT_TRUE(press("Start Using Quorvel"));
    EXPECT_TRUE(TestSupport::waitFor([&] { return !main->mainView()->isShowingOnboarding(); }, 5s));
    walk.stop("Setup › the main window after it", window);

    walk.expectDone();
}
