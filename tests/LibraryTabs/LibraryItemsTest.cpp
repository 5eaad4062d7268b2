// The Library's items over a real export tree and the real meeting store: what is gathered,
// the texts of an item, the search, the tag filter, the orders and the day groups on a fixed
// clock; and that contents are read once per path and modification time.

#include "Meetings/MeetingStorage.h"
#include "UI/MainWindow/Library/LibraryListModel.h"

#include <gtest/gtest.h>

#include "LibraryTestSupport.h"

using namespace LibraryTest;

namespace {
// The clock of these tests: 14:00 local time on 10 March 2026.
const QDateTime kNow(QDate(2026, 3, 10), QTime(14, 0));
const QLocale kLocale(QLocale::English, QLocale::UnitedStates);

QStringList titles(const QList<LibraryFile>& files, LibraryContents& contents)
{
    QStringList out;
    for (const LibraryFile& f : files)
        out << contents.displayTitle(f);
    return out;
}

const LibraryFile* named(const QList<LibraryFile>& files, const QString& name)
{
    for (const LibraryFile& f : files)
        if (f.displayName() == name || QFileInfo(f.path()).fileName() == name)
            return &f;
    return nullptr;
}

/// The export tree of most cases here, and two meetings of the store.
struct Tree {
    MeetingStorage storage{TestSupport::homeFolder() + "/data/Halcyra"};
    LibraryContents contents;
    QList<LibraryFile> files;

    Tree()
    {
        const QDateTime at = kNow.addSecs(-3600);
        write(exportFile("Transcripts", "notes.md"), "  \n# Standup\nWe agreed on the plan.\n", at);
        write(exportFile("Transcripts", ".directory"), "[Desktop Entry]\nIcon=folder\n", at.addSecs(-60));
        write(exportFile("Transcripts", "latin1.txt"), QByteArray("caf\xe9 au lait"), at.addSecs(-120));
        write(exportFile("Subtitles", "talk.srt"), "1\n00:00:01,000 --> 00:00:02,000\nThe aurora was bright\n", at.addDays(-1));
        write(exportFile("Subtitles", "LYRICS.TXT"), "Sing along", at.addDays(-1));
        write(exportFile("Audio", "interview.wav"), QByteArray(2048, '\0'), at.addDays(-2));
        write(exportFile("Audio", "empty.m4a"), QByteArray(), at.addDays(-2));
        write(exportFile("Audio", "readme.txt"), "Recorded on the balcony", at.addDays(-2));
        QDir().mkpath(exportFile("Audio", "Takes"));
        write(exportFile("Audio", "Takes/one.wav"), "x");
        storage.addMeeting(meeting("Planning", kNow.addSecs(-600), 3725, {"First we plan.", "Then we build."}, "  We planned the quarter.\n"));
        storage.addMeeting(meeting("Draft", kNow.addSecs(-500), 10, {}, std::nullopt, MeetingRecording::ProcessingState::processing));
        storage.addMeeting(meeting("Failed", kNow.addSecs(-400), 10, {}, std::nullopt, MeetingRecording::ProcessingState::failed));
        storage.addMeeting(meeting("", kNow.addSecs(-300), 59.9));
        files = LibraryItems::gather(exportBase(), storage.meetings());
    }
};
}

TEST(LibraryItems, GatheringListsEveryEntryOfTheFourFoldersThenTheCompletedMeetings)
{
    Tree tree;
    QStringList seen;
    for (const LibraryFile& f : tree.files)
        seen << LibraryCategories::rawValue(f.category) + ":" + (f.isMeeting() ? *f.meetingTitle : QFileInfo(f.path()).fileName());
    QStringList expected{"Transcripts:notes.md", "Transcripts:.directory", "Transcripts:latin1.txt", "Subtitles:talk.srt", "Subtitles:LYRICS.TXT",
                         "Audio:interview.wav",  "Audio:empty.m4a",        "Audio:readme.txt",       "Audio:Takes",        "Meetings:Planning",
                         "Meetings:"};
    // Within a folder, entries keep the order the folder lists them in.
    QStringList sortedSeen = seen, sortedExpected = expected;
    sortedSeen.sort();
    sortedExpected.sort();
    EXPECT_EQ(sortedSeen, sortedExpected);
    EXPECT_EQ(seen.mid(seen.size() - 2), QStringList({"Meetings:", "Meetings:Planning"})) << "meetings last, in store order (newest first)";

    const LibraryFile* folder = named(tree.files, "Takes");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->isFolder);
    EXPECT_EQ(folder->size, 0);
    EXPECT_EQ(named(tree.files, "interview.wav")->size, 2048);

    const LibraryFile* planning = named(tree.files, "Planning");
    ASSERT_NE(planning, nullptr);
    EXPECT_EQ(planning->url, QUrl::fromLocalFile("/")) << "no audio file: the root folder";
    EXPECT_EQ(planning->path(), "/");
    EXPECT_EQ(planning->meetingSummaryPreview, QString("We planned the quarter."));
    EXPECT_EQ(planning->size, 0);
    EXPECT_EQ(planning->id, tree.storage.meetings().last().id) << "a meeting's item has the meeting's id";
}

TEST(LibraryItems, IdsLastAcrossGatherings)
{
    Tree tree;
    const QList<LibraryFile> again = LibraryItems::gather(exportBase(), tree.storage.meetings());
    ASSERT_EQ(again.size(), tree.files.size());
    for (const LibraryFile& f : tree.files) {
        const auto same = std::find_if(again.begin(), again.end(), [&](const LibraryFile& g) { return g.path() == f.path() && g.meetingId == f.meetingId; });
        ASSERT_NE(same, again.end());
        EXPECT_EQ(same->id, f.id);
    }
    EXPECT_EQ(LibraryFile::itemId("/a/b.txt"), LibraryFile::itemId("/a/b.txt"));
    EXPECT_NE(LibraryFile::itemId("/a/b.txt"), LibraryFile::itemId("/a/c.txt"));
}

TEST(LibraryItems, PreviewsTitlesAndBadges)
{
    Tree tree;
    LibraryContents& c = tree.contents;
    auto file = [&](const QString& name) { return *named(tree.files, name); };
    // A transcript previews its content whatever its extension; a subtitle file only as .txt.
    EXPECT_EQ(c.previewText(file("notes.md")), QString("# Standup\nWe agreed on the plan."));
    EXPECT_EQ(c.displayTitle(file("notes.md")), "# Standup\nWe agreed on the plan.");
    EXPECT_EQ(c.previewText(file("talk.srt")), std::nullopt);
    EXPECT_EQ(c.displayTitle(file("talk.srt")), "talk");
    EXPECT_EQ(c.previewText(file("LYRICS.TXT")), QString("Sing along"));
    EXPECT_EQ(c.previewText(file("readme.txt")), QString("Recorded on the balcony"));
    // Not UTF-8: no preview, the name as title.
    EXPECT_EQ(c.previewText(file("latin1.txt")), std::nullopt);
    EXPECT_EQ(c.displayTitle(file("latin1.txt")), "latin1");
    // A hidden file's name has no extension.
    EXPECT_EQ(file(".directory").displayName(), ".directory");
    EXPECT_EQ(file(".directory").extension(), "");
    EXPECT_EQ(file("interview.wav").extension(), "wav");
    // Meetings: the title, "Untitled Meeting" for an empty one.
    EXPECT_EQ(c.displayTitle(file("Planning")), "Planning");
    const LibraryFile untitled = tree.files[tree.files.size() - 2];
    ASSERT_EQ(untitled.meetingTitle, QString());
    EXPECT_EQ(c.displayTitle(untitled), "Untitled Meeting");
    EXPECT_EQ(untitled.meetingSummaryPreview, std::nullopt);

    // What offers copying and reading aloud.
    EXPECT_TRUE(file("notes.md").hasText());
    EXPECT_TRUE(file("readme.txt").hasText()) << ".txt in the Audio folder";
    EXPECT_FALSE(file("interview.wav").hasText());
    EXPECT_FALSE(file("talk.srt").hasText());
    EXPECT_TRUE(file("Planning").hasText());
}

TEST(LibraryItems, TextsAreShortenedAfterEightyCharactersAsPeopleCountThem)
{
    const QString eighty = QString(79, 'a') + QString::fromUtf8("e\u0301"); // the last one is e + a combining accent
    EXPECT_EQ(LibraryFile::shortened(eighty), eighty);
    EXPECT_EQ(LibraryFile::shortened(eighty + "b"), eighty + "...");
    const QString flags = QString::fromUtf8("\U0001F1EB\U0001F1F7").repeated(81);
    EXPECT_EQ(LibraryFile::shortened(flags), QString::fromUtf8("\U0001F1EB\U0001F1F7").repeated(80) + "...");
    // A long text only needs its start looked at.
    const QString long5k = QString(5000, 'x');
    EXPECT_EQ(LibraryFile::shortened(long5k), QString(80, 'x') + "...");

    MeetingStorage storage(TestSupport::homeFolder() + "/data/Halcyra");
    storage.addMeeting(meeting("A", kNow, 1, {}, QString(80, 'o')));
    storage.addMeeting(meeting("B", kNow, 1, {}, QString(81, 'o')));
    storage.addMeeting(meeting("C", kNow, 1, {}, QString("   ")));
    const auto files = LibraryItems::gather(TestSupport::homeFolder() + "/nothing-saved", storage.meetings());
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(named(files, "A")->meetingSummaryPreview, QString(80, 'o'));
    EXPECT_EQ(named(files, "B")->meetingSummaryPreview, QString(80, 'o') + "...");
    EXPECT_EQ(named(files, "C")->meetingSummaryPreview, QString()) << "an empty overview gives an empty preview, not none";
}

TEST(LibraryItems, DurationTexts)
{
    const std::pair<std::optional<double>, std::optional<QString>> cases[] = {
        {59.9, QString("0 min")}, {60, QString("1 min")}, {3599, QString("59 min")}, {3600, QString("1h 0m")},
        {3725, QString("1h 2m")}, {7384.5, QString("2h 3m")}, {0, std::nullopt}, {-5, std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& [seconds, text] : cases) {
        LibraryFile f;
        f.category = LibraryCategory::meetings;
        f.meetingDuration = seconds;
        EXPECT_EQ(f.durationText(), text) << (seconds ? *seconds : -1);
    }
}

TEST(LibraryItems, SearchFindsNamesSummariesAndTheTextOfTranscriptsAndSubtitles)
{
    Tree tree;
    auto found = [&](const QString& text) {
        LibraryItems::Filter filter;
        filter.searchText = text;
        QStringList names;
        for (const LibraryFile& f : LibraryItems::filtered(tree.files, filter, {}, tree.contents, kLocale))
            names << (f.isMeeting() ? *f.meetingTitle : QFileInfo(f.path()).fileName());
        names.sort();
        return names;
    };
    EXPECT_EQ(found("AGREED"), QStringList{"notes.md"}) << "a word only in a transcript's text, any case";
    EXPECT_EQ(found("aurora"), QStringList{"talk.srt"}) << "a subtitle file's text";
    EXPECT_EQ(found("balcony"), QStringList{}) << "audio files are found by name only";
    EXPECT_EQ(found("INTERVIEW"), QStringList{"interview.wav"});
    EXPECT_EQ(found("quarter"), QStringList{"Planning"}) << "a meeting's summary preview";
    EXPECT_EQ(found("build"), QStringList{}) << "a meeting's transcript is not searched";
    EXPECT_EQ(found("talk "), QStringList{}) << "a trailing space is part of the search";
    EXPECT_EQ(found("caf"), QStringList{}) << "a file that is not UTF-8 does not match by content";
}

TEST(LibraryItems, EverySelectedTagMustBeCarried)
{
    Tree tree;
    const QUuid red = QUuid::createUuid(), blue = QUuid::createUuid(), removed = QUuid::createUuid();
    QHash<QString, QSet<QUuid>> tags{{exportFile("Audio", "interview.wav"), {red, blue}}, {exportFile("Audio", "empty.m4a"), {red}}};
    const LibraryItems::TagsOf tagsOf = [&](const QString& path) { return tags.value(path); };
    auto kept = [&](const QSet<QUuid>& selected) {
        LibraryItems::Filter filter;
        filter.selectedTags = selected;
        QStringList names;
        for (const LibraryFile& f : LibraryItems::filtered(tree.files, filter, tagsOf, tree.contents, kLocale))
            names << QFileInfo(f.path()).fileName();
        names.sort();
        return names;
    };
    EXPECT_EQ(kept({red}), QStringList({"empty.m4a", "interview.wav"}));
    EXPECT_EQ(kept({red, blue}), QStringList{"interview.wav"});
    EXPECT_EQ(kept({removed}), QStringList{});
}

TEST(LibraryItems, OrdersAreStable)
{
    Tree tree;
    LibraryItems::Filter filter;
    filter.sortOrder = LibrarySortOrder::sizeDesc;
    const auto bySize = LibraryItems::filtered(tree.files, filter, {}, tree.contents, kLocale);
    // Largest first; equal sizes keep the gathering order, so empty files come before meetings.
    ASSERT_EQ(bySize.first().size, 2048);
    QStringList zeroes;
    for (const LibraryFile& f : bySize)
        if (f.size == 0)
            zeroes << (f.isMeeting() ? "meeting" : "file");
    EXPECT_EQ(zeroes.mid(zeroes.size() - 2), QStringList({"meeting", "meeting"}));
    EXPECT_EQ(zeroes.first(), "file");

    filter.sortOrder = LibrarySortOrder::nameAsc;
    QStringList names;
    for (const LibraryFile& f : LibraryItems::filtered(tree.files, filter, {}, tree.contents, kLocale))
        names << f.displayName();
    EXPECT_EQ(names.indexOf("empty"), names.indexOf("interview") - 1);
    EXPECT_LT(names.indexOf("LYRICS"), names.indexOf("notes")) << "case is ignored";
    filter.sortOrder = LibrarySortOrder::nameDesc;
    QStringList reversed;
    for (const LibraryFile& f : LibraryItems::filtered(tree.files, filter, {}, tree.contents, kLocale))
        reversed << f.displayName();
    EXPECT_LT(reversed.indexOf("notes"), reversed.indexOf("LYRICS"));
    for (LibrarySortOrder order : LibrarySortOrders::all())
        EXPECT_FALSE(LibrarySortOrders::rawValue(order).isEmpty());
    EXPECT_EQ(LibrarySortOrders::rawValue(LibrarySortOrder::sizeDesc), "Largest First");
}

TEST(LibraryItems, DaysAreGroupedLatestFirstOnTheGivenClock)
{
    auto item = [](const QDateTime& at) {
        LibraryFile f;
        f.modifiedDate = at;
        return f;
    };
    const QDateTime midnight(kNow.date(), QTime(0, 1));
    const QList<LibraryFile> files{item(kNow.addDays(-1)), item(midnight), item(kNow.addDays(-40)), item(LibraryFile::earliestDate()), item(kNow)};
    QList<LibraryFile> sorted = files;
    LibraryItems::sort(sorted, LibrarySortOrder::dateAsc, kLocale);
    const auto groups = LibraryItems::grouped(sorted, kNow, kLocale);
    QStringList labels;
    for (const auto& g : groups)
        labels << g.label + ":" + QString::number(g.files.size());
    EXPECT_EQ(labels, QStringList({"TODAY:2", "YESTERDAY:1", "JANUARY 29, 2026:1", "JANUARY 1, 0001:1"}))
        << "days run latest first in every order; an item without a date comes last";
    EXPECT_EQ(groups[0].files[0].modifiedDate, midnight) << "inside a day, the order of the list (oldest first here)";
}

// The list is worked out per change: a longer search text narrows the list found so far, with
// the same result as filtering everything; contents are read once per path and date.
TEST(LibraryList, FiltersPerChangeAndReadsEachFileOnce)
{
    Tree tree;
    LibraryListModel model({&tree.contents, {}, [] { return kNow; }, kLocale});
    int changes = 0;
    QObject::connect(&model, &LibraryListModel::changed, [&] { ++changes; });
    model.setFiles(tree.files);
    EXPECT_EQ(model.filteredFiles().size(), tree.files.size());
    const int readsAtStart = tree.contents.reads();
    for (const QString& typed : {"t", "th", "the", "the "}) {
        model.setSearchText(typed);
        LibraryItems::Filter filter;
        filter.searchText = typed;
        EXPECT_EQ(model.filteredFiles(), LibraryItems::filtered(tree.files, filter, {}, tree.contents, kLocale)) << typed.toStdString();
    }
    EXPECT_EQ(model.narrowings(), 3);
    EXPECT_EQ(model.fullPasses(), 1 + 1); // the gathering and the first letter
    const int readsAfterTyping = tree.contents.reads();
    EXPECT_LE(readsAfterTyping - readsAtStart, 5) << "each transcript and subtitle file once at most";
    model.setSearchText("th");
    model.setSearchText("AGREED");
    EXPECT_EQ(tree.contents.reads(), readsAfterTyping) << "read once per path and modification date";

    // A file written again is read again once the next gathering sees its new date.
    write(exportFile("Transcripts", "notes.md"), "Now about dinner.", kNow);
    model.setFiles(LibraryItems::gather(exportBase(), tree.storage.meetings()));
    EXPECT_TRUE(model.filteredFiles().isEmpty());
    model.setSearchText("dinner");
    ASSERT_EQ(model.filteredFiles().size(), 1);
    EXPECT_EQ(tree.contents.reads(), readsAfterTyping + 1);

    // The category and removal.
    model.setSearchText("");
    model.setCategory(LibraryCategory::meetings);
    ASSERT_EQ(model.filteredFiles().size(), 2);
    model.removeItem(model.filteredFiles()[0].id);
    EXPECT_EQ(model.filteredFiles().size(), 1);
    EXPECT_EQ(model.files().size(), tree.files.size() - 1);
    EXPECT_GT(changes, 0);
}

// The search's own finder ignores case exactly as QString's case-insensitive search does.
TEST(LibraryItems, TheFinderIgnoresCaseAsQtDoes)
{
    const QStringList texts{
        "The Harbour at night",     "harbouR",
        "harbou",                   "\u212Aelvin",                     // the Kelvin sign folds to k
        "ſtraße",                   "ΣΊΣΥΦΟΣ and σίσυφος",            // long s, final and other sigmas
        "İstanbul ıs",              "emoji 👋🏽 wave",                   // dotted capital I, dotless i
        "",                         "aaaaaaaaab",                      // repetitive text, Horspool's worst case
        QString(5000, 'x') + "Zephyr",
        "aZephyrb zephy",           "zephyr",                          // at the very start and end, across the eight-unit steps
    };
    const QStringList needles{"harbour", "HARBOUR", "kelvin", "STRASSE", "straße", "ſtraße", "σίσυφος", "ΣΊΣΥΦΟΣ",
                              "istanbul", "İSTANBUL", "IS", "👋🏽", "WAVE", "", " ", "aab", "ab", "b", "zephyr", "x z", "Harbour at night "};
    for (const QString& needle : needles) {
        const LibraryItems::TextFinder finder(needle);
        for (const QString& text : texts) {
            const bool expected = text.contains(needle, Qt::CaseInsensitive);
            EXPECT_EQ(finder.foundIn(text), expected) << needle.toStdString() << " in " << text.left(40).toStdString();
            const QString searched = finder.needsOriginal() ? text : LibraryItems::TextFinder::folded(text);
            EXPECT_EQ(finder.foundInFolded(searched), expected) << needle.toStdString() << " in folded " << text.left(40).toStdString();
        }
    }
}

// Many files not read yet are read together, each once, with the same results as one by one.
TEST(LibraryList, ManyUnreadFilesAreReadTogetherOnce)
{
    for (int i = 0; i < 100; ++i)
        write(exportFile("Transcripts", QStringLiteral("t%1.txt").arg(i)), i % 3 == 0 ? "the lantern is lit" : "nothing here", kNow.addSecs(-i));
    MeetingStorage storage(TestSupport::homeFolder() + "/data/Halcyra");
    const QList<LibraryFile> files = LibraryItems::gather(exportBase(), storage.meetings());
    LibraryContents together, oneByOne;
    LibraryItems::Filter filter;
    filter.searchText = "LANTERN";
    const auto found = LibraryItems::filtered(files, filter, {}, together, kLocale);
    EXPECT_EQ(found.size(), 34);
    EXPECT_EQ(together.reads(), 100);
    QList<LibraryFile> expected;
    for (const LibraryFile& f : files)
        if (LibraryItems::matchesSearch(f, "LANTERN", oneByOne))
            expected.append(f);
    LibraryItems::sort(expected, LibrarySortOrder::dateDesc, kLocale);
    EXPECT_EQ(found, expected);
    LibraryItems::filtered(files, filter, {}, together, kLocale);
    EXPECT_EQ(together.reads(), 100) << "nothing read twice";
}
