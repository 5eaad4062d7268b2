// The Notes tab offscreen: the list over the store (rows, chips, search, count), the selection
// that filters keep and the store clears, the empty state and "New Note".

#include "Base/Theme.h"
#include "UI/Notes/NoteDetailView.h"
#include "UI/Notes/NoteWidgets.h"
#include "UI/Notes/NotesView.h"

#include "NotesScreenWorld.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
QStringList chipNames(const NotesView& view)
{
    QStringList out;
    for (NoteTagFilterChip* c : view.chips())
        out << c->name() + (c->isSelected() ? "*" : "");
    return out;
}

QStringList rowTitles(const NotesView& view)
{
    QStringList out;
    for (int i = 0; i < view.list()->count(); ++i)
        out << static_cast<NoteRowView*>(view.list()->itemWidget(view.list()->item(i)))->note().title;
    return out;
}

NoteRowView* row(const NotesView& view, int i) { return static_cast<NoteRowView*>(view.list()->itemWidget(view.list()->item(i))); }

Meeting tagged(const QString& title, QStringList tags, int minutesAgo)
{
    Meeting m = NotesTestWorld::note(title, minutesAgo);
    m.tags = std::move(tags);
    return m;
}
}

TEST(NotesView, AnEmptyStoreShowsNoChipsNoRowsZeroNotesAndTheEmptyState)
{
    NotesScreenWorld world;
    NotesView view(world.services());
    view.resize(1000, 700);
    view.show();
    EXPECT_FALSE(child(&view, "notesTagChips")->isVisible());
    EXPECT_EQ(view.list()->count(), 0);
    EXPECT_EQ(view.countText(), "0 notes");
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_TRUE(shownTexts(view.emptyState()).contains("Select a note or create a new one"));
    EXPECT_EQ(view.detailView(), nullptr);
}

TEST(NotesView, NewNoteSelectsItAtOnceAndWaitsForTheStore)
{
    NotesScreenWorld world;
    NotesView view(world.services());
    view.resize(1000, 700);
    view.show();
    world.storeReady = false;
    QTest::mouseClick(child<QAbstractButton>(&view, "newNoteEmpty"), Qt::LeftButton);
    QTest::mouseClick(child<QAbstractButton>(&view, "newNoteBar"), Qt::LeftButton);
    EXPECT_EQ(view.list()->count(), 0) << "nothing before the store is ready";
    world.makeStoreReady();
    settleNotes();
    ASSERT_EQ(view.list()->count(), 2) << "each press made its note";
    ASSERT_TRUE(view.selectedTranscription().has_value());
    ASSERT_NE(view.detailView(), nullptr);
    EXPECT_EQ(view.detailView()->persistentId(), *view.selectedTranscription());
    const Meeting made = world.notes.read(*view.selectedTranscription());
    EXPECT_EQ(made.title, "New Note");
    EXPECT_EQ(made.transcriptionTypeName, "Note");
    EXPECT_EQ(made.transcriptionTypeIcon, "note.text");
    EXPECT_EQ(made.processingStateRaw, "completed");
    NoteRowView* top = row(view, 0);
    EXPECT_EQ(top->note().title, "New Note");
    EXPECT_NE(top->findChild<QLabel*>("symbol:note.text"), nullptr);
    EXPECT_EQ(top->findChild<QLabel*>("rowDate")->text(), NoteRowView::dateText(QDateTime::currentDateTimeUtc()));
    EXPECT_EQ(top->findChild<QLabel*>("rowDuration"), nullptr);
    EXPECT_EQ(top->findChild<QLabel*>("rowPreview"), nullptr);
    EXPECT_EQ(view.countText(), "2 notes");
}

TEST(NotesView, ChipsSearchAndTheSelectionThatFiltersKeep)
{
    NotesScreenWorld world;
    const qint64 b = world.notes.add(tagged("Bee", {"b"}, 3));
    world.notes.add(tagged("Upper", {"A"}, 2));
    const qint64 lower = world.notes.add(tagged("Lower", {"a", "b"}, 1));
    NotesView view(world.services());
    view.resize(1000, 700);
    view.show();
    EXPECT_EQ(chipNames(view), (QStringList{"All*", "A", "a", "b"}));
    EXPECT_EQ(rowTitles(view), (QStringList{"Lower", "Upper", "Bee"}));

    view.toggleTagFilter("b");
    EXPECT_EQ(chipNames(view), (QStringList{"All", "A", "a", "b*"}));
    EXPECT_EQ(rowTitles(view), (QStringList{"Lower", "Bee"}));
    view.toggleTagFilter("b"); // the same chip again shows all
    EXPECT_EQ(rowTitles(view).size(), 3);
    view.toggleTagFilter("a");
    QTest::mouseClick(view.chips().first(), Qt::LeftButton); // "All"
    EXPECT_EQ(view.selectedTag(), std::nullopt);

    // Selecting a row shows its note; a search that hides it leaves it shown.
    view.list()->setCurrentRow(2);
    ASSERT_EQ(view.selectedTranscription(), b);
    ASSERT_NE(view.detailView(), nullptr);
    QTest::keyClicks(view.searchField(), "LOW");
    EXPECT_EQ(rowTitles(view), (QStringList{"Lower"}));
    EXPECT_EQ(view.countText(), "1 note");
    EXPECT_EQ(view.selectedTranscription(), b);
    EXPECT_EQ(view.detailView()->persistentId(), b);
    QAbstractButton* clear = accessibleButton(&view, "Clear search");
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(view.searchText(), "");
    EXPECT_FALSE(clear->isVisible());

    // Trashed elsewhere in the app: the selection clears and the empty state returns.
    world.notes.store->update(b, [](Meeting& m) { m.deletedAt = QDateTime::currentDateTimeUtc(); });
    settleNotes();
    EXPECT_EQ(view.selectedTranscription(), std::nullopt);
    EXPECT_EQ(view.detailView(), nullptr);
    EXPECT_TRUE(view.emptyState()->isVisible());
    EXPECT_EQ(chipNames(view), (QStringList{"All*", "A", "a", "b"})) << "b is still a tag of Lower";

    // Archived elsewhere: gone from the list and its tags from the chips.
    world.notes.store->update(lower, [](Meeting& m) { m.isArchived = true; });
    settleNotes();
    EXPECT_EQ(chipNames(view), (QStringList{"All*", "A"}));
}

TEST(NotesView, RowsShowPinDurationPreviewAndThreeTags)
{
    NotesScreenWorld world;
    Meeting full = tagged("Planning", {"t1", "t2", "t3", "t4", "t5"}, 0);
    full.isPinned = true;
    full.duration = 75;
    full.notes = "Remember the milk";
    world.notes.add(full);
    Meeting spoken = NotesTestWorld::note("Spoken", 1);
    spoken.transcriptText = "What was said";
    spoken.notes = "ignored while there is a transcript";
    world.notes.add(spoken);
    NotesView view(world.services());
    view.show();
    NoteRowView* first = row(view, 0);
    EXPECT_NE(first->findChild<QLabel*>("rowPin"), nullptr);
    EXPECT_EQ(first->findChild<QLabel*>("rowDuration")->text(), "1:15");
    EXPECT_EQ(first->findChild<QLabel*>("rowPreview")->text(), "Remember the milk");
    EXPECT_EQ(first->shownTags(), (QStringList{"t1", "t2", "t3"}));
    EXPECT_EQ(first->findChildren<QAbstractButton*>("rowTag").size(), 3);
    NoteRowView* second = row(view, 1);
    EXPECT_EQ(second->findChild<QLabel*>("rowPin"), nullptr);
    EXPECT_EQ(second->findChild<QLabel*>("rowPreview")->text(), "What was said");

    // A preview longer than the row shows its first two lines whole, tags below them.
    Meeting longer = tagged("Long", {"home"}, 2);
    longer.transcriptText = "please remember to water the plants on monday morning and then the ferns by the pond";
    world.notes.add(longer);
    settleNotes();
    NoteRowView* wrapped = row(view, 2);
    ASSERT_EQ(wrapped->note().title, "Long");
    auto* preview = wrapped->findChild<QLabel*>("rowPreview");
    EXPECT_GE(preview->height(), 2 * preview->fontMetrics().lineSpacing()) << "the second line is cut";
    EXPECT_GE(view.list()->visualItemRect(view.list()->item(2)).height(), wrapped->heightForWidth(wrapped->width()))
        << "the row is shorter than its content";

    // A title typed in the detail shows in its row at once, and the row keeps its height.
    view.list()->setCurrentRow(1);
    ASSERT_NE(view.detailView(), nullptr);
    settleNotes();
    const int before = view.list()->visualItemRect(view.list()->item(1)).height();
    auto* title = child<QLineEdit>(view.detailView(), "noteTitle");
    title->setFocus();
    QTest::keyClicks(title, " 2");
    settleNotes();
    EXPECT_EQ(row(view, 1)->note().title, "Spoken 2");
    EXPECT_EQ(view.list()->visualItemRect(view.list()->item(1)).height(), before) << "the row changed height when its note changed";
    EXPECT_TRUE(row(view, 1)->findChild<QLabel*>("rowPreview")->isVisible());
}

// A row rebuilt for a changed note (renamed in the detail, pinned there) keeps the list's width:
// its title is not squeezed into a narrow column until the list is next rebuilt.
TEST(NotesView, ARenamedOrPinnedRowKeepsTheWidthOfTheList)
{
    struct Case {
        const char* name;
        std::function<void(NoteDetailView*)> change;
    };
    const std::vector<Case> cases{
        {"renamed", [](NoteDetailView* detail) {
             auto* title = child<QLineEdit>(detail, "noteTitle");
             title->setFocus();
             QTest::keyClicks(title, " plan");
         }},
        {"pinned", [](NoteDetailView* detail) { QTest::mouseClick(child<QAbstractButton>(detail, "pinButton"), Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotesScreenWorld world;
        Meeting note = NotesTestWorld::note("Café planning");
        note.notes = "Agenda for the week";
        world.notes.add(note);
        NotesView view(world.services());
        view.resize(1100 - 220, 760);
        view.show();
        settleNotes();
        view.list()->setCurrentRow(0);
        ASSERT_NE(view.detailView(), nullptr);
        settleNotes();
        const QRect item = view.list()->visualItemRect(view.list()->item(0));
        c.change(view.detailView());
        settleNotes();
        NoteRowView* changed = row(view, 0);
        EXPECT_GE(changed->width(), item.width() - 2 * 6) << "the row shrank to its smallest width";
        auto* title = changed->findChild<QLabel*>("rowTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text())) << "the title is cut";
    }
}
