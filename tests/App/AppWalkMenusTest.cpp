// The app walk through the menus, the tray panel and the Settings window: every menu item (a
// disabled one says why), the places the items open, the language-model picker, the tabs that
// have no sidebar row, the read-aloud overlay and its Stop, the tray panel's rows and every row
// of the Settings window with the sheets its tabs open. Screenshots go to build/screenshots/walk-menus.

#include "AppWalk.h"

#include "App/AppMenuCommands.h"
#include "App/MenuBarExtra.h"
#include "Speech/TTSOverlayView.h"
#include "State/AppState.h"
#include "State/ReadAloudStatus.h"
#include "UI/Kit/SidebarButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include "TestSupport.h"

TEST_F(AppWalk, EveryMenuTheTrayAndEverySettingsTabOpenAndSayWhatIsTrue)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    Walk walk(QStringLiteral("walk-menus"));

    // Every menu item; those that open a place are chosen and the place is checked.
    QMenuBar* bar = window->menuBar();
    for (QAction* top : bar->actions())
        if (QMenu* menu = top->menu())
            walk.menu("Menu › " + plain(menu->title()), menu);
    AppMenuCommands* commands = app->delegate.menuCommands();
    const QList<std::pair<QString, QString>> openers = {
        {"about", "Menu › Quorvel › About Quorvel"},          {"settings", "Menu › Quorvel › Settings..."},
        {"showDebugConsole", "Menu › View › Show Debug Console"}, {"manageModels", "Menu › Models › Manage Models..."},
        {"keyboardShortcuts", "Menu › Help › Keyboard Shortcuts"}, {"whatsNew", "Menu › Help › What's New"},
        {"reportIssue", "Menu › Help › Report an Issue..."},
    };
    for (const auto& [id, place] : openers) {
        QAction* action = commands->action(id);
        ASSERT_TRUE(action) << id.toStdString();
        if (!action->isEnabled())
            continue; // reported above with its reason, or as a finding
        const QSet<QWidget*> before = shownWindows();
        action->trigger();
        QPointer<QWidget> opened = newWindow(before);
        walk.stop(place + " (opened)", opened);
        if (opened)
            openSheets(walk, place + " (opened)", opened); // may close it
        closeWindow(opened);
    }
    { // The language-model picker, as a feature that needs a model opens it (the model hint's
      // "Choose Model", the meeting summary, agent mode).
        const QSet<QWidget*> before = shownWindows();
        AppState::shared().windowState().setShowLLMModelSelector(true);
        QWidget* opened = newWindow(before);
        walk.stop("The language-model picker", opened);
        closeWindow(opened);
    }
    { // File → Import Text File...: the file chosen, its text goes to the Read Aloud tab.
        const QString text = TestSupport::homeFolder() + "/walk.txt";
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("The walk reads this aloud.");
        file.close();
        const auto answer = answerNextFileDialog(text);
        commands->action("importTextFile")->trigger();
        settle();
        if (!answer->problem.isEmpty())
            walk.report("Menu › File › Import Text File... (file dialog)", {answer->problem});
        walk.stop("Menu › File › Import Text File...", window, window->centralWidget(), sidebar);
    }
    { // The read-aloud overlay shows while reading; its Stop, pressed over accessibility, stops
      // it. The walk's session has no speakers to read to: reading is begun as the engine
      // reports it when it starts to speak.
        const QString place = "The read-aloud overlay › Stop";
        ReadAloudStatus& reading = AppState::shared().readAloudStatus();
        reading.setIsReading(true);
        TTSOverlayView* overlay = nullptr;
        TestSupport::waitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* view = w->findChild<TTSOverlayView*>(); view && view->isVisible())
                    overlay = view;
            return overlay != nullptr;
        }, 10s);
        if (!overlay) {
            walk.report(place, {"no overlay showed while reading"});
        } else {
            walk.stop("The read-aloud overlay", overlay->window());
            accessiblePress(walk, place, overlay);
            if (!TestSupport::waitFor([&] { return !reading.isReading() && !overlay->window()->isVisible(); }, 10s))
                walk.report(place, {"pressing the overlay did not stop reading"});
        }
        reading.setIsReading(false);
    }
    { // The Extensions tab has no sidebar row: the View menu opens it.
        QAction* extensions = commands->action("openExtensionsTab");
        ASSERT_TRUE(extensions);
        extensions->trigger();
        settle();
        walk.stop("Menu › View › Open Extensions Tab (opened)", window, window->centralWidget(), sidebar);
    }
    { // The Canvas tab has no sidebar row either: the View menu opens the library of canvases, whose
      // "New Canvas" makes a note with an empty canvas and opens its window.
        QAction* canvas = commands->action("openCanvasTab");
        ASSERT_TRUE(canvas);
        canvas->trigger();
        settle();
        walk.stop("Menu › View › Open Canvas Tab (opened)", window, window->centralWidget(), sidebar);
        const QSet<QWidget*> before = shownWindows();
        if (QAbstractButton* create = buttonIn(window->centralWidget(), "New Canvas")) {
            accessiblePress(walk, "Menu › View › Open Canvas Tab › New Canvas", create);
            QWidget* opened = newWindow(before);
            walk.stop("Menu › View › Open Canvas Tab › New Canvas", opened);
            closeWindow(opened);
        } else {
            walk.report("Menu › View › Open Canvas Tab", {"no visible button \"New Canvas\""});
        }
    }
    if (QAction* models = commands->action("openModelsTab"); models && models->isEnabled()) {
        models->trigger();
        settle();
        walk.stop("Menu › Models › Open Models Tab (opened)", window, window->centralWidget(), sidebar);
    }

    // The tray panel, as a click on the tray icon opens it, and the windows its rows open.
    MenuBarExtra* tray = app->delegate.menuBarExtra();
    ASSERT_TRUE(tray);
    tray->togglePanel(QRect());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tray->panel()));
    walk.stop("Tray panel", tray->panel());
    for (const QString& title : {QStringLiteral("Assistant"), QStringLiteral("Work Journal")}) {
        MenuBarRow* row = tray->view()->row(title);
        if (!row) {
            walk.report("Tray panel › " + title, {"no such row"});
            continue;
        }
        if (!tray->panel()->isVisible())
            tray->togglePanel(QRect());
        const QSet<QWidget*> before = shownWindows();
        accessiblePress(walk, "Tray panel › " + title, row);
        QWidget* opened = newWindow(before);
        walk.stop("Tray panel › " + title, opened);
        closeWindow(opened);
    }
    if (tray->panel()->isVisible())
        tray->togglePanel(QRect());

    // The Settings window: every row of its sidebar.
    const QSet<QWidget*> before = shownWindows();
    commands->action("settings")->trigger();
    QWidget* settings = newWindow(before);
    ASSERT_TRUE(settings) << "Settings... opened no window";
    QWidget* settingsSidebar = settings->findChild<QWidget*>("settingsSidebar");
    ASSERT_TRUE(settingsSidebar);
    walk.stop("Settings", settings, settingsSidebar);
    for (SidebarButton* row : rowsOf(settingsSidebar)) {
        const QString place = "Settings › " + row->title();
        accessiblePress(walk, place, row);
        settle();
        if (!row->isSelected())
            walk.report(place, {"pressing its row did not choose it"});
        if (row->isSelected() && row->isTitleElided())
            walk.report(place + " (its sidebar row)", {"the selected row shows \"" + row->shownTitle() + "\""});
        QWidget* detail = settings->findChild<QWidget*>("settingsDetail");
        walk.stop(place, settings, detail);
        openSheets(walk, place, detail);
    }
    settings->close();

    walk.expectDone();
}
