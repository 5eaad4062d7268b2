// The app walk through the main window: the sidebar and each of its rows, pressed over the
// accessibility bus as a screen reader presses them; the sheets, popups and windows that each
// screen opens from its buttons (what they open must appear, also when it opens a moment later)
// and the pages its page buttons turn to (a page button must show another page); and the Live
// Subtitles page while a session listens. Screenshots go to build/screenshots/walk.

#include "AppWalk.h"

#include "UI/Kit/SidebarButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>

#include "TestSupport.h"

namespace {

/// The Live Subtitles page with a live session: started with its own button over accessibility,
/// its header keeps the page's width while it listens; stopped again.
void walkLiveSession(Walk& walk, QMainWindow* window, QWidget* sidebar, SidebarButton* subtitlesRow)
{
    const QString place = "Main window › Subtitles › Live › listening";
    QWidget* screen = window->centralWidget();
    if (!subtitlesRow) {
        walk.report(place, {"no Subtitles row"});
        return;
    }
    accessiblePress(walk, place, subtitlesRow);
    settle();
    QAbstractButton* live = buttonIn(screen, "Live");
    if (live)
        accessiblePress(walk, place, live);
    settle();
    QAbstractButton* start = live ? buttonIn(screen, "Start Listening") : nullptr;
    if (!start) {
        walk.report(place, {"no visible button \"Start Listening\" on the Live page"});
        return;
    }
    accessiblePress(walk, place, start);
    QAbstractButton* toggle = nullptr;
    if (!TestSupport::waitFor([&] {
            toggle = qobject_cast<QAbstractButton*>(shownIn(screen, "liveToggle"));
            return toggle && toggle->text() == "Stop";
        }, 30s)) {
        walk.report(place, {"the session did not start"});
        return;
    }
    settle();
    walk.stop(place, window, screen, sidebar);
    QWidget* page = toggle->parentWidget();
    walk.report(place + " (at the window's size)", onScreenWhole(page, {"Live Subtitles", "liveToggle", "recognizer", "currentLine", "level"}));
    // The status and the recogniser line run across the page: a line or two each, never a column.
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->isVisible() && (label->objectName() == "recognizer" || label->parentWidget() == page) && label->wordWrap()
            && label->height() > 3 * label->fontMetrics().lineSpacing())
            walk.report(place + " (at the window's size)", {describe(label) + QStringLiteral(" is squeezed into %1 px, %2 px high").arg(label->width()).arg(label->height())});
    accessiblePress(walk, place + " › Stop", toggle);
    if (!TestSupport::waitFor([&] { return toggle->text() == "Start"; }, 30s))
        walk.report(place + " › Stop", {"the session did not stop"});
    // A session with lines asks where it was saved: closed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            box->accept();
}
}

TEST_F(AppWalk, EveryRowOfTheMainWindowOpensFromItsOwnControlsAndSaysWhatIsTrue)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    Walk walk;

    // The main window: the sidebar itself, then each of its rows.
    walk.stop("Main window", window, sidebar);
    for (SidebarButton* row : rows) {
        const QString place = "Main window › " + row->title();
        const QSet<QWidget*> before = shownWindows();
        accessiblePress(walk, place, row);
        settle();
        if (!row->isSelected() && !newWindow(before, 500ms))
            walk.report(place, {"pressing its row did not choose it"});
        if (row->isSelected() && row->isTitleElided()) // chosen, in its bolder font
            walk.report(place + " (its sidebar row)", {QStringLiteral("the selected row shows \"%1\" in %2 of %3 px")
                                                           .arg(row->shownTitle()).arg(row->width()).arg(SidebarButton::widthToShow(row->title(), row->isBeta()))});
        if (QWidget* opened = newWindow(before, 500ms)) { // the footer rows open windows of their own
            walk.stop(place, opened);
            closeWindow(opened);
            continue;
        }
        walk.stop(place, window, window->centralWidget(), sidebar);
        openSheets(walk, place, window->centralWidget());
        openPages(walk, place, window->centralWidget(), window, sidebar);
    }

    walkLiveSession(walk, window, sidebar, rowTitled(rows, "Subtitles"));
    walk.expectDone();
}
