// The steps the walks share: presses over the accessibility bus, the windows and sheets they
// open, the pages a place turns to, file dialogs answered, and what a place shows whole.

#include "AppWalk.h"

#include "App/CanvasWebLoader.h"
#include "Platform/SettingsStore.h"
#include "UI/Kit/SidebarButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "AccessiblePress.h"
#include "TestSupport.h"

namespace {

// The sheets and windows that places open from their buttons: the place, then the buttons to
// press in turn (their text or accessible name); the last one opens the sheet.
const QList<std::pair<QString, QStringList>> kSheetButtons = {
    {"Menu › Help › Keyboard Shortcuts (opened)", {"Customize Shortcuts"}}, // Settings, 0.3 s after the sheet closed
    {"Main window › Dictation", {"browse files"}},
    {"Main window › Autocomplete", {"Open Settings"}},
    {"Main window › Meetings", {"Meetings menu"}},
    {"Main window › Meetings", {"Import Audio"}},
    {"Main window › Subtitles", {"Import Media"}},
    {"Main window › Documents", {"Import"}},
    {"Main window › Help", {"Licenses", "💬 Report an Issue"}},
    {"Main window › Library", {"Manage Tags"}},
    {"Main window › Projects", {"New Project"}},
    {"Main window › Projects", {"Create First Project"}},
    {"Main window › Dictionary", {"Add New"}},
    {"Main window › Snippets", {"Add New"}},
    {"Settings › Hotkeys", {"How this works"}},
    {"Settings › Hotkeys", {"How this works#2"}},
    {"Settings › Hotkeys", {"How this works#3"}},
    {"Settings › Personalization", {"Edit Prompt..."}},
    {"Settings › Storage", {"Choose..."}},
    {"Settings › Models", {"Manage Models..."}},
    {"Settings › Permissions", {"Settings"}},
    {"Settings › Advanced", {"Open Debug Console"}},
    {"Settings › Advanced", {"Reset Onboarding"}},
};

// Buttons that turn a place to another page of itself (a mode, a section): pressed, the page is
// checked like the place.
const QList<std::pair<QString, QString>> kPageButtons = {
    {"Main window › Subtitles", "Live"},
    {"Main window › Help", "✦   Features"},
    {"Main window › Help", "🪄   Voice Commands"},
    {"Main window › Help", "⚙   Settings"},
    {"Main window › Help", "▦   Memory"},
    {"Main window › Help", "◈   AI Models"},
    {"Main window › Help", "📄   Licenses"},
};

/// Presses `button`. What the press opens in a loop of its own (a file dialog, a confirmation, a
/// menu), which the press only returns from once it is closed, is checked as the stop `place` and
/// closed, cancelling it; returns whether it did (what it closed may be gone by then).
bool pressCheckingWhatBlocks(Walk& walk, const QString& place, QAbstractButton* button)
{
    const QSet<QWidget*> before = shownWindows();
    bool blocked = false;
    bool pressing = true;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!pressing || blocked)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && w->windowType() != Qt::ToolTip && (qobject_cast<QDialog*>(w) || qobject_cast<QMenu*>(w))) {
                blocked = true;
                (void)QTest::qWaitForWindowExposed(w);
                walk.stop(place, w);
                if (auto* menu = qobject_cast<QMenu*>(w)) {
                    walk.menu(place, menu);
                    menu->hide();
                } else if (auto* box = qobject_cast<QMessageBox*>(w); box && box->escapeButton()) {
                    box->escapeButton()->click();
                } else {
                    static_cast<QDialog*>(w)->reject();
                }
                return;
            }
    });
    watch.start();
    accessiblePress(walk, place, button);
    pressing = false;
    return blocked;
}

/// The widgets shown under `area` and where.
QList<std::pair<QWidget*, QRect>> shownWidgets(QWidget* area)
{
    QList<std::pair<QWidget*, QRect>> shown;
    for (QWidget* w : area->findChildren<QWidget*>())
        if (w->isVisible())
            shown.append({w, QRect(w->mapTo(area, QPoint(0, 0)), w->size())});
    return shown;
}
}

void accessiblePress(Walk& walk, const QString& place, QWidget* control)
{
    const QString name = describe(control);
    QPointer<QWidget> alive(control);
    if (const QString why = AccessiblePress::press(control); !why.isEmpty()) {
        walk.report(place, {name + " " + why});
        if (alive)
            QTest::mouseClick(alive, Qt::LeftButton);
    }
}

QSet<QWidget*> shownWindows()
{
    QSet<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            out.insert(w);
    return out;
}

QWidget* newWindow(const QSet<QWidget*>& before, std::chrono::milliseconds wait, bool popups)
{
    QWidget* found = nullptr;
    TestSupport::waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && (popups || !qobject_cast<QMenu*>(w)) && w->windowType() != Qt::ToolTip)
                found = w;
        return found != nullptr;
    }, wait);
    if (found)
        (void)QTest::qWaitForWindowExposed(found);
    return found;
}

void closeWindow(QWidget* window)
{
    if (!window)
        return;
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else if (auto* menu = qobject_cast<QMenu*>(window))
        menu->hide();
    else
        window->close();
    TestSupport::pump(100ms);
}

void settle() { TestSupport::pump(200ms); }

RunningApp::RunningApp(bool setUp)
{
    SettingsStore& settings = SettingsStore::shared();
    if (setUp)
        settings.setBool("hasCompletedOnboarding", true);
    settings.setInt("HLC_WebSocketPort", TestSupport::freeLoopbackPort());
    CanvasWebLoader::install();
    delegate.applicationDidFinishLaunching();
}

RunningApp::~RunningApp()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != delegate.mainWindow())
            w->close();
    delegate.applicationWillTerminate();
    // The windows closed above go now, while the shared services they hold on to are alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QList<SidebarButton*> rowsOf(QWidget* sidebar)
{
    QList<SidebarButton*> rows;
    for (SidebarButton* b : sidebar->findChildren<SidebarButton*>())
        if (b->isVisible())
            rows << b;
    return rows;
}

SidebarButton* rowTitled(const QList<SidebarButton*>& rows, const QString& title)
{
    const auto row = std::find_if(rows.begin(), rows.end(), [&](SidebarButton* r) { return r->title() == title; });
    return row != rows.end() ? *row : nullptr;
}

QAbstractButton* buttonIn(QWidget* screen, const QString& text)
{
    const QString name = text.section(QLatin1Char('#'), 0, 0);
    int wanted = text.contains(QLatin1Char('#')) ? text.section(QLatin1Char('#'), 1).toInt() : 1;
    for (QAbstractButton* b : screen->findChildren<QAbstractButton*>())
        if (b->isVisible() && (plain(b->text()) == name || b->accessibleName() == name) && --wanted == 0)
            return b;
    return nullptr;
}

void openSheets(Walk& walk, const QString& place, QWidget* screen)
{
    if (std::getenv("QUORVEL_WALK_LIST")) { // what a place offers, for writing the table
        QStringList buttons;
        for (QAbstractButton* b : screen->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->isEnabled())
                buttons << (b->text().isEmpty() ? "[" + b->accessibleName() + "]" : plain(b->text()));
        std::printf("%s: %s\n", qPrintable(place), qPrintable(buttons.join(" | ")));
    }
    for (const auto& [where, clicks] : kSheetButtons) {
        if (where != place)
            continue;
        QWidget* scope = screen;
        QList<QPointer<QWidget>> opened; // a press may close and delete what an earlier one opened
        QString chain = place;
        for (int i = 0; i < clicks.size(); ++i) {
            chain += " › " + clicks[i];
            QAbstractButton* button = buttonIn(scope, clicks[i]);
            if (!button) {
                walk.report(chain, {"no visible button \"" + clicks[i] + "\""});
                break;
            }
            const QSet<QWidget*> before = shownWindows();
            if (pressCheckingWhatBlocks(walk, chain, button))
                break; // checked and closed while the press waited for it
            settle();
            const bool last = i == clicks.size() - 1;
            if (QWidget* now = newWindow(before, last ? 3s : 0ms, true)) {
                walk.stop(chain, now);
                if (auto* menu = qobject_cast<QMenu*>(now))
                    walk.menu(chain, menu);
                opened << now;
                scope = now;
            } else if (last) {
                walk.report(chain, {"opened nothing"});
            }
        }
        for (auto it = opened.rbegin(); it != opened.rend(); ++it)
            if (*it && it->data()->isVisible())
                closeWindow(*it);
    }
}

void openPages(Walk& walk, const QString& place, QWidget* screen, QWidget* window, QWidget* skip)
{
    for (const auto& [where, text] : kPageButtons) {
        if (where != place)
            continue;
        const QString page = place + " › " + plain(text).simplified();
        QAbstractButton* button = buttonIn(screen, text);
        if (!button) {
            walk.report(page, {"no visible button \"" + text + "\""});
            continue;
        }
        const auto before = shownWidgets(screen);
        accessiblePress(walk, page, button);
        settle();
        if (shownWidgets(screen) == before) // its own check mark moving is no new page
            walk.report(page, {"pressing " + describe(button) + " showed no other page"});
        walk.stop(page, window, screen, skip);
    }
}

std::shared_ptr<FileDialogAnswer> answerNextFileDialog(const QString& path)
{
    auto answer = std::make_shared<FileDialogAnswer>();
    auto* poll = new QTimer(qApp);
    poll->setInterval(50);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path, answer, clock] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            answer->problem = "the file dialog said: " + box->text().simplified();
            box->reject();
        }
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                dialog = d;
        if (dialog) {
            if (!answer->problem.isEmpty() || clock->elapsed() > 60000) {
                if (answer->problem.isEmpty())
                    answer->problem = "the file dialog stayed open";
                dialog->reject();
            } else if (!answer->answered || answer->tried.elapsed() > 1000) {
                // The path typed into the name field, as a person would; typed again while the
                // dialog is still busy listing its folder.
                answer->answered = true;
                answer->tried.start();
                if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                    name->setText(path);
                else
                    dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
            }
            return;
        }
        if (answer->answered && !dialog)
            poll->deleteLater();
        else if (!answer->answered && clock->elapsed() > 60000) {
            answer->problem = "no file dialog opened";
            poll->deleteLater();
        }
    });
    poll->start();
    return answer;
}


/// Opens the sidebar row `row`, presses its button `button` and answers the file dialog with
/// `path`; the windows shown before the press, or none when the button is not there.
std::optional<QSet<QWidget*>> importThroughDialog(Walk& walk, const QString& place, QMainWindow* window, SidebarButton* row,
                                                  const QString& button, const QString& path)
{
    QAbstractButton* import = nullptr;
    if (row) {
        QTest::mouseClick(row, Qt::LeftButton);
        settle();
        import = buttonIn(window->centralWidget(), button);
    }
    if (!import) {
        walk.report(place, {"no visible button \"" + button + "\""});
        return std::nullopt;
    }
    const QSet<QWidget*> before = shownWindows();
    const auto answer = answerNextFileDialog(path);
    QTest::mouseClick(import, Qt::LeftButton);
    if (!answer->problem.isEmpty())
        walk.report(place + " (file dialog)", {answer->problem});
    return before;
}

QWidget* shownIn(QWidget* area, const QString& nameOrText)
{
    for (QWidget* w : area->findChildren<QWidget*>())
        if (w->isVisible() && (w->objectName() == nameOrText || plain(shownText(w)) == nameOrText))
            return w;
    return nullptr;
}

QStringList onScreenWhole(QWidget* area, const QStringList& wanted)
{
    QStringList found;
    for (const QString& name : wanted) {
        QWidget* w = shownIn(area, name);
        if (!w)
            found << "\"" + name + "\" is not shown";
        else if (const QString hidden = AccessiblePress::hiddenPart(w); !hidden.isEmpty())
            found << describe(w) + " " + hidden;
    }
    QList<QWidget*> drawn;
    for (QWidget* w : area->findChildren<QWidget*>())
        if (w->isVisible() && ((qobject_cast<QLabel*>(w) && !static_cast<QLabel*>(w)->text().isEmpty()) || qobject_cast<QAbstractButton*>(w)))
            drawn << w;
    const auto onWindow = [area](QWidget* w) { return QRect(w->mapTo(area->window(), QPoint(0, 0)), w->size()); };
    for (int i = 0; i < drawn.size(); ++i)
        for (int j = i + 1; j < drawn.size(); ++j)
            if (!drawn[i]->isAncestorOf(drawn[j]) && !drawn[j]->isAncestorOf(drawn[i]) && onWindow(drawn[i]).intersects(onWindow(drawn[j])))
                found << describe(drawn[i]) + " and " + describe(drawn[j]) + " are drawn over each other";
    return found;
}

void AppWalk::SetUp()
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_EQ(QGuiApplication::platformName(), QString("xcb")) << "runs with QUORVEL_TEST_QPA=xcb";
}

void AppWalk::launch()
{
    app = std::make_unique<RunningApp>();
    window = app->main();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    settle();
    sidebar = window->findChild<QWidget*>("sidebar");
    ASSERT_TRUE(sidebar);
    rows = rowsOf(sidebar);
    ASSERT_GE(rows.size(), 15);
}
