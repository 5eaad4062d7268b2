// Note exports: the four texts of three fixture notes against golden files byte for byte, the
// cue times, the file's base name, the cue texts that must not break a subtitle file, the one
// date text, and a write that fails.

#include "Notes/NoteExport.h"

#include "Meetings/SrtTimestamp.h"

#include "NotesTestWorld.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

struct LocaleGuard {
    QLocale previous;
    LocaleGuard() : previous(QLocale()) { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~LocaleGuard() { QLocale::setDefault(previous); }
};

SyncDiarizedSegment segment(const QString& id, const QString& speakerId, const QString& name, const QString& color, const QString& text,
                            double start, double end)
{
    SyncDiarizedSegment s;
    s.id = id;
    s.speaker = SyncDiarizedSpeaker{speakerId, name, color};
    s.text = text;
    s.startTime = start;
    s.endTime = end;
    s.confidence = 0.9f;
    return s;
}

/// "/" and ":" in the title, tags, a summary, speaker segments from 65.9 to 125.2 s, a blank
/// line and markup in the texts.
Meeting planNote()
{
    Meeting m = NotesTestWorld::note("Q1/Q2: plan");
    m.duration = 3725.5;
    m.tags = {"work", "Q1", "café"};
    m.transcriptText = "Budget first.\n\nThen <b>hiring</b> & the --> arrow.";
    m.notes = "Call Ana";
    TranscriptionSummary s;
    s.overview = "We planned Q1 and Q2.";
    s.keyPoints = {"Budget is fixed", "Hiring starts in March"};
    s.decisions = {"Hire two engineers"};
    s.actionItems = {TranscriptionSummary::ActionItem{"A1", "Ana", "Draft the budget", true},
                     TranscriptionSummary::ActionItem{"A2", "", "Post the job ads", false}};
    s.generatedAt = QDateTime(QDate(2025, 1, 5), QTime(16, 0), Qt::UTC);
    s.modelUsed = "gemma-3";
    m.setSummary(s);
    m.hasDiarization = true;
    m.speakerSegmentsData = SyncDiarizedSegment::encodeList(
        {segment("s1", "S0", "Ana", "#4A90D9", "Budget first.", 65.9, 125.2),
         segment("s2", "S1", "Ben <lead>", "#10B981", "Then <b>hiring</b>\n\n& the --> arrow.", 125.2, 3725.5)});
    return m;
}

/// No title, no duration, nothing else.
Meeting emptyNote()
{
    Meeting m = NotesTestWorld::note("");
    m.duration = 0;
    return m;
}

/// Segments without diarization, a summary of an overview alone, a four-character title with
/// an accent.
Meeting undiarizedNote()
{
    Meeting m = NotesTestWorld::note("Café");
    m.duration = 75;
    m.transcriptText = "Hello there.\n\n\nSecond --> part & <tag>\n";
    TranscriptionSummary s;
    s.overview = "A short greeting.";
    s.generatedAt = QDateTime(QDate(2025, 1, 5), QTime(16, 0), Qt::UTC);
    s.modelUsed = "m";
    m.setSummary(s);
    m.speakerSegmentsData = SyncDiarizedSegment::encodeList({segment("s1", "S0", "Speaker 1", "#4A90D9", "Hello there.", 0, 1.001),
                                                              segment("s2", "S0", "Speaker 1", "#4A90D9", "Second part", 2.675, 360000)});
    return m;
}

/// No segments: one cue of the whole transcript, with a blank line and markup in it.
Meeting unsegmentedNote()
{
    Meeting m = NotesTestWorld::note("Lecture: week 1");
    m.duration = 90.25;
    m.transcriptText = "First line.\n\nSecond <b>bold</b> & --> arrow.";
    return m;
}

QByteArray golden(const QString& name)
{
    QFile file(TestSupport::fixture("notes/" + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

} // namespace

TEST(NoteExport, FixtureNotesMatchTheirGoldenFilesByteForByte)
{
    LocaleGuard english;
    const QList<std::pair<QString, Meeting>> notes{{"plan", planNote()}, {"empty", emptyNote()}, {"undiarized", undiarizedNote()},
                                                    {"unsegmented", unsegmentedNote()}};
    for (const auto& [name, note] : notes)
        for (const NoteExportFormat& format : noteExportFormats()) {
            const QString file = name + "." + format.extension;
            SCOPED_TRACE(file.toStdString());
            const QByteArray built = format.build(note).toUtf8();
            EXPECT_EQ(built, golden(file));
            EXPECT_FALSE(built.contains('\r'));
        }
}

TEST(NoteExport, TheMenuOffersFourFormatsWithTheirExtensions)
{
    QStringList entries;
    for (const NoteExportFormat& f : noteExportFormats())
        entries << f.menuTitle + "=" + f.extension + (f.isSubtitle ? "*" : "");
    EXPECT_EQ(entries, (QStringList{"Markdown=md", "Plain Text=txt", "SRT Subtitles=srt*", "VTT Subtitles=vtt*"}));
}

TEST(NoteExport, CueTimesAreOnePairForEverySubtitleWriter)
{
    const struct {
        double seconds;
        const char* srt;
    } rows[] = {
        {0, "00:00:00,000"},       {65.9, "00:01:05,900"},   {125.2, "00:02:05,200"},    {1.001, "00:00:01,001"},
        {2.675, "00:00:02,675"},   {3599.9995, "01:00:00,000"}, {360000, "100:00:00,000"}, {-1, "00:00:00,000"},
        {std::nan(""), "00:00:00,000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(srtTimestamp(row.seconds), QString(row.srt));
        QString vtt = row.srt;
        vtt[vtt.size() - 4] = '.';
        EXPECT_EQ(vttTimestamp(row.seconds), vtt);
    }
}

TEST(NoteExport, TheBaseNameReplacesSlashesAndColonsOnly)
{
    const std::pair<const char*, const char*> rows[] = {
        {"Q1/Q2: plan", "Q1-Q2- plan"}, {"", ""}, {"a:b/c\\d", "a-b-c\\d"}, {"  spaced  ", "  spaced  "}, {"Café ✓", "Café ✓"},
    };
    for (const auto& [title, base] : rows)
        EXPECT_EQ(noteExportBaseName(QString::fromUtf8(title)), QString::fromUtf8(base)) << title;
}

TEST(NoteExport, CueTextsCannotEndACueOrBreakItsTiming)
{
    const struct {
        const char* text;
        const char* srt;
        const char* vtt;
    } rows[] = {
        {"plain", "plain", "plain"},
        {"a\n\nb", "a\nb", "a\nb"},
        {"a\n \t\n\r\n\rb\n", "a\nb", "a\nb"},
        {"1 --> 2", "1 -> 2", "1 -&gt; 2"},
        {"x ---> y", "x -> y", "x -&gt; y"},
        {"<b>bold</b> & co", "<b>bold</b> & co", "&lt;b&gt;bold&lt;/b&gt; &amp; co"},
        {"&amp;", "&amp;", "&amp;amp;"},
        {"\n\n", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(srtCueText(row.text), QString(row.srt));
        EXPECT_EQ(vttCueText(row.text), QString(row.vtt));
    }
}

TEST(NoteExport, OneDateTextInTheUsersLanguage)
{
    LocaleGuard english;
    EXPECT_EQ(noteDateText(QDateTime(QDate(2025, 1, 5), QTime(15, 4), Qt::LocalTime)), "Jan 5, 2025 at 3:04 PM");
    EXPECT_EQ(noteDateText(QDateTime(QDate(2025, 12, 31), QTime(0, 9), Qt::LocalTime)), "Dec 31, 2025 at 12:09 AM");
    // Stored times are UTC; the text is local time.
    const QDateTime local(QDate(2025, 6, 1), QTime(9, 30), Qt::LocalTime);
    EXPECT_EQ(noteDateText(local.toUTC()), noteDateText(local));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_FALSE(noteDateText(local).contains("AM"));
    EXPECT_EQ(noteMinutesSeconds(125.2), "2:05");
    EXPECT_EQ(noteMinutesSeconds(3725), "62:05");
}

TEST(NoteExport, AFailedWriteSaysWhyAndLeavesTheEarlierFile)
{
    const QString folder = TestSupport::homeFolder();
    const QString path = QDir(folder).filePath("Q1-Q2- plan.md");
    {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export");
    }
    // The disk fills half way through.
    const auto failed = saveNoteExport(path, "# new text", [](QIODevice& device, const QByteArray& bytes) {
        device.write(bytes.left(3));
        return false;
    });
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().startsWith("Could not save Q1-Q2- plan.md: ")) << failed.error().toStdString();
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "earlier export");
    EXPECT_EQ(QDir(folder).entryList({"*.md*"}, QDir::Files | QDir::Hidden), QStringList{"Q1-Q2- plan.md"}) << "no temporary file left";

    // A folder that cannot exist: a regular file stands where it would be.
    QFile blocker(QDir(folder).filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto blocked = saveNoteExport(QDir(folder).filePath("blocker/note.txt"), "text");
    ASSERT_FALSE(blocked.has_value());
    EXPECT_TRUE(blocked.error().startsWith("Could not save note.txt: ")) << blocked.error().toStdString();
    EXPECT_GT(blocked.error().size(), QString("Could not save note.txt: ").size());

    // A write that works replaces the file whole, as UTF-8.
    kept.close();
    ASSERT_TRUE(saveNoteExport(path, "# Café").has_value());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QString("# Café").toUtf8());
}
