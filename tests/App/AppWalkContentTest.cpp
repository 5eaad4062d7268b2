// The app walk through what the user makes: a new note and its Study tab, the note list after a
// rename, a meeting imported and processed on a fresh profile with its Transcript page, and a
// document imported into the reader, a section of it pressed open; and the Library's row of the
// meeting pressed open in its tab. Each is opened from the app's own controls, pressed over the
// accessibility bus. Screenshots go to build/screenshots/walk-content.

#include "AppWalk.h"

#include "Meetings/MeetingProcessor.h"
#include "UI/Documents/DocumentScreens.h"
#include "UI/Kit/DiarizedTranscriptView.h"
#include "UI/Kit/SidebarButton.h"
#include "UI/MainWindow/Library/LibraryFileRow.h"
#include "UI/Meetings/MeetingWidgets.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QProcess>
#include <QTest>

#include "AccessiblePress.h"
#include "TestSupport.h"

namespace {

/// The meeting's Transcript page, turned to with its segment over accessibility: it fits its
/// pane with its speaker bars and their buttons on screen, and "Adjust" opens the speaker-count
/// sheet.
void walkTranscriptPage(Walk& walk, const QString& place, QMainWindow* window, QWidget* sidebar, MeetingSegmentedControl* pages)
{
    QAbstractButton* transcript = nullptr;
    for (QAbstractButton* b : pages->findChildren<QAbstractButton*>())
        if (b->text() == "Transcript")
            transcript = b;
    if (!transcript) {
        walk.report(place, {"no \"Transcript\" segment to press"});
        return;
    }
    accessiblePress(walk, place, transcript);
    settle();
    if (pages->selected() != 1) {
        walk.report(place, {"the Transcript page did not open"});
        return;
    }
    QWidget* screen = window->centralWidget();
    walk.stop(place, window, screen, sidebar);
    QWidget* page = screen->findChild<QWidget*>("reprocessBar");
    page = page ? page->parentWidget() : screen;
    walk.report(place + " (at the window's size)", onScreenWhole(page, {"reidentifySpeakers", "adjustSpeakers", "Click to rename"}));
    if (auto* adjust = qobject_cast<QAbstractButton*>(shownIn(page, "adjustSpeakers"))) {
        const QSet<QWidget*> before = shownWindows();
        accessiblePress(walk, place + " › Adjust", adjust);
        QWidget* sheet = newWindow(before);
        walk.stop(place + " › Adjust", sheet);
        closeWindow(sheet);
    }
    // "Click to rename": a speaker's chip turns into its name field, the keyboard in it.
    const QList<SpeakerChip*> chips = page->findChildren<SpeakerChip*>();
    if (chips.isEmpty() || !chips.first()->isVisible()) {
        walk.report(place + " › rename a speaker", {"no speaker chip to rename"});
        return;
    }
    SpeakerChip* chip = chips.first();
    accessiblePress(walk, place + " › rename a speaker", chip);
    QStringList found;
    if (!TestSupport::waitFor([&] { return chip->isEditing() && chip->field()->isVisible(); }))
        found << "pressing " + describe(chip) + " opened no name field";
    else if (const QString hidden = AccessiblePress::hiddenPart(chip->field()); !hidden.isEmpty())
        found << describe(chip->field()) + " " + hidden;
    walk.report(place + " › rename a speaker", found);
    if (chip->isEditing())
        QTest::keyClick(chip->field(), Qt::Key_Return); // the name unchanged: nothing is renamed
}

/// The note list after a rename: the renamed row shows its new title whole at the list's width.
void checkRenamedNote(Walk& walk, const QString& place, QWidget* list, const QString& title)
{
    QLabel* shown = nullptr;
    if (!TestSupport::waitFor([&] {
            shown = nullptr;
            for (QLabel* label : list->findChildren<QLabel*>("rowTitle"))
                if (label->isVisible() && label->text() == title)
                    shown = label;
            return shown != nullptr;
        }, 10s)) {
        walk.report(place, {"the list does not show the new title \"" + title + "\""});
        return;
    }
    QWidget* row = shown->parentWidget();
    QStringList found = onScreenWhole(row, {"rowTitle", "rowDate"});
    // The list's column less its margins: a row squeezed to its smallest size is far narrower.
    if (row->width() < list->width() * 4 / 5)
        found << QStringLiteral("the renamed row is %1 px wide in a list of %2 px").arg(row->width()).arg(list->width());
    walk.report(place + " (at the window's size)", found);
}

/// A section of the reader's list, pressed over accessibility, opens: the reader selects it.
void pressSection(Walk& walk, const QString& place, DocumentReaderView* reader, const QString& titled)
{
    const QList<DocumentSection> sections = reader ? reader->document().sections : QList<DocumentSection>();
    const auto wanted = std::find_if(sections.begin(), sections.end(), [&](const DocumentSection& s) { return s.title.value_or(QString()).startsWith(titled); });
    SectionRow* row = nullptr;
    if (wanted != sections.end())
        for (SectionRow* r : reader->findChildren<SectionRow*>())
            if (r->isVisible() && r->accessibleName() == "Select section: " + *wanted->title)
                row = r;
    if (!row) {
        walk.report(place, {"the reader lists no section \"" + titled + "…\""});
        return;
    }
    if (reader->selectedSectionId() == wanted->id) {
        walk.report(place, {"the section is selected before it is pressed"});
        return;
    }
    const QString pressed = describe(row); // the list is made again as the section opens
    accessiblePress(walk, place, row);
    if (!TestSupport::waitFor([&] { return reader->selectedSectionId() == wanted->id; }, 10s))
        walk.report(place, {"pressing " + pressed + " did not open its section"});
}
}

TEST_F(AppWalk, WhatTheUserMakesOpensFromTheAppsOwnControlsAndShowsWhole)
{
    ASSERT_NO_FATAL_FAILURE(launch());
    Walk walk(QStringLiteral("walk-content"));

    // The Notes tab → a new note → its Study tab; a study tool asked of a note without text; the
    // canvas window of the note's canvas card.
    {
        const QString place = "Main window › Notes › New Note › Study";
        QWidget* screen = window->centralWidget();
        SidebarButton* notesRow = rowTitled(rows, "Notes");
        QAbstractButton* study = nullptr;
        if (notesRow) {
            accessiblePress(walk, place, notesRow);
            settle();
            if (QAbstractButton* create = buttonIn(screen, "New Note"))
                accessiblePress(walk, place, create);
            TestSupport::waitFor([&] { return (study = buttonIn(screen, "Study")) != nullptr; });
        }
        // The detail names its tab pages: the Study tab's page is the study tools' panel.
        QWidget* panel = study ? screen->findChild<QWidget*>("studyPage") : nullptr;
        if (!study) {
            walk.report(place, {"no note with a Study tab"});
        } else if (!panel || !panel->findChild<QWidget*>("studyCard-quiz")) {
            walk.report(place, {"the Study tab shows no study tools"});
        } else {
            accessiblePress(walk, place, study);
            settle();
            walk.stop(place, window, panel, sidebar);
            auto generate = [&](const char* card) -> QAbstractButton* {
                QWidget* c = panel->findChild<QWidget*>(card);
                return c ? buttonIn(c, "Generate") : nullptr;
            };
            if (QAbstractButton* quiz = generate("studyCard-quiz")) {
                accessiblePress(walk, place + " › Quiz me › Generate", quiz);
                settle();
                walk.stop(place + " › Quiz me › Generate", window, panel, sidebar);
            }
            const QSet<QWidget*> before = shownWindows();
            if (QAbstractButton* canvas = generate("studyCard-excalidraw"))
                accessiblePress(walk, place + " › Canvas", canvas);
            QWidget* opened = newWindow(before);
            walk.stop(place + " › Canvas", opened);
            closeWindow(opened);
        }
    }

    // The note list after a rename: the renamed row keeps the list's width.
    {
        const QString place = "Main window › Notes › a note renamed";
        QWidget* screen = window->centralWidget();
        auto* title = screen->findChild<QLineEdit*>("noteTitle");
        auto* list = screen->findChild<QWidget*>("notesListColumn");
        if (!title || !list || !title->isVisible()) {
            walk.report(place, {"no note title to type into"});
        } else {
            title->setFocus();
            title->selectAll();
            QTest::keyClicks(title, QStringLiteral("Spring planning"));
            settle();
            checkRenamedNote(walk, place, list, QStringLiteral("Spring planning"));
            walk.stop(place, window, list, sidebar);
        }
    }

    // The Meetings tab: a recording imported through its file dialog is processed on a fresh
    // profile (no model downloaded); the meeting it makes opens with its Transcript page.
    {
        const QString place = "Main window › Meetings › Import Audio › the meeting";
        const QString audio = TestSupport::homeFolder() + "/walk-standup.wav";
        {
            QProcess espeak;
            espeak.start("espeak-ng", {"-v", "en-us", "-w", audio, "We agreed to ship the beta on Friday and to write the release notes together."});
            ASSERT_TRUE(espeak.waitForFinished(30000) && espeak.exitCode() == 0) << "espeak-ng made no recording";
        }
        if (const auto before = importThroughDialog(walk, place, window, rowTitled(rows, "Meetings"), "Import Audio", audio)) {
            QWidget* screen = window->centralWidget();
            // Processed, the meeting is listed; its row opens it.
            auto* list = screen->findChild<QListWidget*>("meetingsList");
            // The meeting's pages: Summary, Transcript and Info side by side in one control.
            MeetingSegmentedControl* pages = nullptr;
            if (list && TestSupport::waitFor([&] { return list->count() > 0 && !MeetingProcessor::shared().isProcessing(); }, 120s)) {
                if (QListWidgetItem* item = list->item(0))
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
                TestSupport::waitFor([&] {
                    pages = screen->findChild<MeetingSegmentedControl*>();
                    return pages && pages->isVisible();
                }, 10s);
            }
            if (QWidget* opened = newWindow(*before, 1s))
                walk.report(place, {"a window opened by itself: " + describe(opened)});
            if (!pages || !pages->isVisible()) {
                walk.report(place, {"the processed meeting did not open"});
            } else {
                walk.stop(place, window, screen, sidebar);
                if (QWidget* detail = screen->findChild<QWidget*>("meetingDetail"))
                    walk.report(place + " (at the window's size)", onScreenWhole(detail, {"titleButton", "facts", "detailTabs"}));
                walkTranscriptPage(walk, place + " › Transcript", window, sidebar, pages);
            }
        }
    }

    // The Documents tab: a document imported through its file dialog opens in the reader, whose
    // sections list long titles.
    {
        const QString place = "Main window › Documents › Import › the reader";
        const QString path = TestSupport::homeFolder() + "/Walk through the long titles.md";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# The first chapter of a book whose chapters have long titles that need two lines\n\nIt begins here.\n\n"
                   "## A section under it with a title longer than the reader's list is wide\n\nAnd goes on.\n");
        file.close();
        if (const auto before = importThroughDialog(walk, place, window, rowTitled(rows, "Documents"), "Import", path)) {
            QWidget* reader = newWindow(*before, 30s);
            walk.stop(place, reader);
            pressSection(walk, place + " › a section", qobject_cast<DocumentReaderView*>(reader), "A section under it");
            closeWindow(reader);
        }
    }

    // The Library: the meeting's row, pressed over accessibility, opens the meeting in its tab.
    {
        const QString place = "Main window › Library › the meeting's row";
        SidebarButton* libraryRow = rowTitled(rows, "Library");
        SidebarButton* meetingsRow = rowTitled(rows, "Meetings");
        LibraryFileRow* row = nullptr;
        if (libraryRow && meetingsRow) {
            accessiblePress(walk, place, libraryRow);
            TestSupport::waitFor([&] {
                for (LibraryFileRow* r : window->centralWidget()->findChildren<LibraryFileRow*>())
                    if (r->isVisible() && r->file().isMeeting())
                        row = r;
                return row != nullptr;
            }, 10s);
        }
        if (!row) {
            walk.report(place, {"the Library lists no meeting"});
        } else {
            const QString pressed = describe(row);
            accessiblePress(walk, place, row);
            if (!TestSupport::waitFor([&] {
                    auto* pages = window->centralWidget()->findChild<MeetingSegmentedControl*>();
                    return meetingsRow->isSelected() && pages && pages->isVisible();
                }, 10s))
                walk.report(place, {"pressing " + pressed + " did not open the meeting in the Meetings tab"});
            else
                walk.stop(place, window, window->centralWidget(), sidebar);
        }
    }

    walk.expectDone();
}
