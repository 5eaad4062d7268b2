// The notes list's rules: which records are notes and in what order, the search that ignores
// case and accents, the tag filter and the chips, and a change that reads the stored note again.

#include "Notes/NoteDictation.h"
#include "Notes/NoteFilters.h"

#include "NotesTestWorld.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
QStringList titles(const std::vector<Meeting>& notes)
{
    QStringList out;
    for (const Meeting& n : notes)
        out << n.title;
    return out;
}
}

TEST(NoteList, NotesAreUntrashedUnarchivedRecordsNewestFirstPinsIncluded)
{
    NotesTestWorld world;
    Meeting pinned = NotesTestWorld::note("Pinned but older", 30);
    pinned.isPinned = true;
    world.add(pinned);
    world.add(NotesTestWorld::note("Newest", 0));
    Meeting trashed = NotesTestWorld::note("Trashed", 1);
    trashed.deletedAt = QDateTime::currentDateTimeUtc();
    trashed.tags = {"hidden"};
    world.add(trashed);
    Meeting archived = NotesTestWorld::note("Archived", 2);
    archived.isArchived = true;
    archived.tags = {"hidden too"};
    world.add(archived);
    Meeting meeting = NotesTestWorld::note("A meeting", 10);
    meeting.transcriptionTypeName = "Meeting";
    world.add(meeting);

    const std::vector<Meeting> notes = world.store->notes();
    EXPECT_EQ(titles(notes), (QStringList{"Newest", "A meeting", "Pinned but older"}));
    EXPECT_TRUE(NoteFilters::allTags(notes).isEmpty()) << "tags of trashed and archived records are not offered";
}

TEST(NoteList, SearchAndTagFilterKeepTheOrder)
{
    auto make = [](const QString& title, const QString& transcript, const QString& notes, QStringList tags, int minutesAgo) {
        Meeting m = NotesTestWorld::note(title, minutesAgo);
        m.transcriptText = transcript;
        m.notes = notes;
        m.tags = std::move(tags);
        return m;
    };
    const std::vector<Meeting> all{
        make("Team meeting", "", "", {"b", "work"}, 0), make("Café", "", "", {"A"}, 1), make("Groceries", "milk and eggs", "", {"a"}, 2),
        make("Ideas", "", "Résumé tips", {"Work"}, 3), make("Spaces", "two  spaces", "", {}, 4),
    };
    const struct {
        std::optional<QString> tag;
        QString search;
        QStringList expected;
    } rows[] = {
        {std::nullopt, "", {"Team meeting", "Café", "Groceries", "Ideas", "Spaces"}},
        {std::nullopt, "MEETING", {"Team meeting"}},
        {std::nullopt, "cafe", {"Café"}},
        {std::nullopt, "EGGS", {"Groceries"}},      // in the transcript
        {std::nullopt, "resume", {"Ideas"}},        // in the notes, accent ignored
        {std::nullopt, "wor", {"Team meeting", "Ideas"}}, // inside tags, case ignored
        {std::nullopt, " ", {"Team meeting", "Groceries", "Ideas", "Spaces"}}, // spaces are a search
        {std::nullopt, "zebra", {}},
        {QString("work"), "", {"Team meeting"}},    // the chip compares exactly
        {QString("a"), "", {"Groceries"}},
        {QString("Work"), "ideas", {"Ideas"}},
        {QString("b"), "groceries", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE((row.tag.value_or("-") + " / '" + row.search + "'").toStdString());
        EXPECT_EQ(titles(NoteFilters::filtered(all, row.tag, row.search)), row.expected);
    }
    EXPECT_EQ(NoteFilters::allTags(all), (QStringList{"A", "Work", "a", "b", "work"}));
    EXPECT_EQ(NoteFilters::toggled(std::nullopt, "a"), std::optional<QString>("a"));
    EXPECT_EQ(NoteFilters::toggled(QString("a"), "a"), std::nullopt);
    EXPECT_EQ(NoteFilters::toggled(QString("a"), "b"), std::optional<QString>("b"));
}

TEST(NoteList, AChangeReadsTheStoredNoteAgainAndWritesOnlyItsFields)
{
    NotesTestWorld world;
    const qint64 id = world.add(NotesTestWorld::note("Lecture"));
    QSignalSpy changed(world.store.get(), &NoteStore::changed);
    // Two holders of the same note: each change lands on what is stored, not on a copy.
    EXPECT_TRUE(world.store->update(id, [](Meeting& n) { n.transcriptText = "late transcription"; }));
    EXPECT_TRUE(world.store->update(id, [](Meeting& n) { n.title = "Lecture 1"; }));
    Meeting stored = world.read(id);
    EXPECT_EQ(stored.title, "Lecture 1");
    EXPECT_EQ(stored.transcriptText, "late transcription");
    EXPECT_EQ(changed.count(), 2);
    // A change that changes nothing writes nothing.
    EXPECT_TRUE(world.store->update(id, [](Meeting&) {}));
    EXPECT_EQ(changed.count(), 2);
    // A deleted note takes no change.
    world.store->remove(id);
    EXPECT_FALSE(world.store->exists(id));
    EXPECT_FALSE(world.store->update(id, [](Meeting& n) { n.title = "ghost"; }));
    EXPECT_TRUE(world.store->notes().empty());
}

TEST(NoteList, DictatedTextJoinsTheTranscriptOrTheNotes)
{
    const struct {
        DictationTarget target;
        const char* before;
        const char* dictated;
        const char* after;
    } rows[] = {
        {DictationTarget::transcript, "", "hello world", "hello world"},
        {DictationTarget::transcript, "word", "next", "word next"},
        {DictationTarget::transcript, "ends with space ", "next", "ends with space  next"},
        {DictationTarget::transcript, "line\n", "next", "line\n next"},
        {DictationTarget::notes, "", "first", "first"},
        {DictationTarget::notes, "letter", "next", "letter next"},
        {DictationTarget::notes, "line\n", "next", "line\nnext"},
        {DictationTarget::notes, "space ", "next", "space next"},
        {DictationTarget::transcript, "kept", "", "kept"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.before) + "|" + row.dictated);
        Meeting note = NotesTestWorld::note("n");
        note.processingStateRaw = "failed";
        (row.target == DictationTarget::transcript ? note.transcriptText : note.notes) = row.before;
        NoteDictation::insert(note, row.dictated, row.target);
        EXPECT_EQ(row.target == DictationTarget::transcript ? note.transcriptText : note.notes, QString(row.after));
        const bool marked = row.target == DictationTarget::transcript && *row.dictated;
        EXPECT_EQ(note.processingStateRaw, marked ? "completed" : "failed");
    }
}
