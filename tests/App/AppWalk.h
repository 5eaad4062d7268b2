#pragma once
// The app walk's means: the running app as main() starts it, the walk that checks each stop it
// makes (it opened, shows something, fits the 1280x800 screen, says nothing untrue, shows its
// texts whole, gives a disabled control its reason; a screenshot of each), and the steps the
// walks share: a control pressed over the accessibility bus, the windows and sheets a press
// opens, the pages a place turns to, a file dialog answered as a person answers it.

#include "App/AppDelegate.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class QAbstractButton;
class QMainWindow;
class QMenu;
class QWidget;
class SidebarButton;

using namespace std::chrono_literals;

class Walk {
public:
    /// `name` names the walk in the tables of places not built yet and of open faults, and its
    /// screenshots go to build/screenshots/`name`, emptied first.
    explicit Walk(const QString& name = QStringLiteral("walk"));

    /// Checks one stop: `window` is what is shot; `area` (default the window) is what is checked;
    /// widgets under `skip` are left out.
    void stop(const QString& place, QWidget* window, QWidget* area = nullptr, QWidget* skip = nullptr);
    /// Checks the items of a menu (and its submenus): each disabled item says why.
    void menu(const QString& place, QMenu* menu);
    void report(const QString& place, const QStringList& found);

    /// What the walk found, with the lines of its tables it no longer needs.
    QStringList findings() const;
    QStringList checked() const { return m_checked; }
    /// Expects the walk's places listed as not built yet all met, and no findings.
    void expectDone() const;

private:
    QStringList look(const QString& place, QWidget* window);
    QStringList check(QWidget* area, QWidget* skip);

    QString m_name;
    QString m_folder;
    int m_shots = 0;
    QStringList m_places;
    QStringList m_checked;
    QStringList m_findings;
    QMap<QString, bool> m_listedFailing; ///< listed places: whether any of their checks failed
    QSet<int> m_faultsSeen;              ///< the open faults (rows of kOpenFaults) found
};

/// A menu item's or a button's text as shown: without its shortcut and mnemonic marks.
QString plain(QString text);
/// The text a label or a button shows; empty for any other widget.
QString shownText(QWidget* w);
/// A widget's class and the text or name it is known by, for a finding.
QString describe(QWidget* w);

/// Presses `control` over the accessibility bus, as a screen reader or a switch user does, and
/// the walk then checks what the press changed as it would after a click. Where the press does
/// not come to a click, that is a finding of `place`, and the control is clicked so the walk goes
/// on.
void accessiblePress(Walk& walk, const QString& place, QWidget* control);
/// The top-level windows shown now.
QSet<QWidget*> shownWindows();
/// The window that appeared since `before` (the last one made), or none; with `popups`, a menu
/// or popup that a button opened counts too.
QWidget* newWindow(const QSet<QWidget*>& before, std::chrono::milliseconds wait = 3s, bool popups = false);
void closeWindow(QWidget* window);
void settle();

/// The app as main() starts it: after the first-run set-up, or on a fresh profile.
struct RunningApp {
    AppDelegate delegate;
    explicit RunningApp(bool setUp = true);
    ~RunningApp();
    QMainWindow* main() const { return delegate.mainWindow(); }
};

QList<SidebarButton*> rowsOf(QWidget* sidebar);
/// The visible sidebar row of that title among `rows`, or none.
SidebarButton* rowTitled(const QList<SidebarButton*>& rows, const QString& title);
/// The visible button of that text or accessible name; "text#2" is the second of them.
QAbstractButton* buttonIn(QWidget* screen, const QString& text);
/// Opens the sheets listed for `place`: each button is pressed in turn, inside the screen or, once
/// a press opened a window or popup, inside that; whatever opens is checked as a stop of its own
/// (the last press may open it a moment later), then all of it is closed again.
void openSheets(Walk& walk, const QString& place, QWidget* screen);
/// Turns `place` to each of its other pages listed for it and checks it.
void openPages(Walk& walk, const QString& place, QWidget* screen, QWidget* window, QWidget* skip);

/// What became of a file dialog the walk answers: the problem when it could not be answered.
struct FileDialogAnswer {
    bool answered = false;
    QElapsedTimer tried;
    QString problem;
};
/// Answers the next file dialog the app opens with `path`, as a person choosing it would. The
/// choice is confirmed after the poll returns, so a warning the dialog raises is seen, reported and
/// closed; a dialog still open after a minute is cancelled and reported instead of hanging the walk.
std::shared_ptr<FileDialogAnswer> answerNextFileDialog(const QString& path);
/// Opens the sidebar row `row`, presses its button `button` and answers the file dialog with
/// `path`; the windows shown before the press, or none when the button is not there.
std::optional<QSet<QWidget*>> importThroughDialog(Walk& walk, const QString& place, QMainWindow* window, SidebarButton* row,
                                                  const QString& button, const QString& path);
/// The visible widget of that object name or (a label or button) shown text under `area`.
QWidget* shownIn(QWidget* area, const QString& nameOrText);
/// Checks that each of `wanted` (object names or shown texts) is on screen whole in `area` at the
/// window's size, and that no two labels or buttons of `area` are drawn over each other.
QStringList onScreenWhole(QWidget* area, const QStringList& wanted);

/// The walks of the running app: each runs on a display of its own. `launch` starts the app as
/// main() does after the first-run set-up and finds its sidebar's rows.
class AppWalk : public ::testing::Test {
protected:
    void SetUp() override;
    void launch();
    std::unique_ptr<RunningApp> app;
    QMainWindow* window = nullptr;
    QWidget* sidebar = nullptr;
    QList<SidebarButton*> rows;
};
