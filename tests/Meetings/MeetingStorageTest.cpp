// The meetings store over a real file in the test's home: load and repair, debounced and
// immediate saves on a fake clock, set-aside of unreadable files, search, speaker renames,
// action items, imports and exports.

#include "Meetings/MeetingStorage.h"
#include "Platform/Clock.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

MeetingRecording meetingNamed(const QString& title)
{
    MeetingRecording m;
    m.title = title;
    m.createdAt = QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9), Qt::UTC);
    return m;
}

DiarizedTranscript transcriptSaying(const QString& text)
{
    DiarizedTranscript t;
    t.createdAt = QDateTime(QDate(2026, 3, 2), QTime(14, 6), Qt::UTC);
    DiarizedSegment s;
    s.speaker = Speaker(QStringLiteral("speaker_0"), std::nullopt, 0);
    s.text = text;
    s.startTime = 0;
    s.endTime = 1;
    t.segments = {s};
    t.speakers = {s.speaker};
    return t;
}

class MeetingStorageTest : public ::testing::Test {
protected:
    QString data() const { return root() + QStringLiteral("/Halcyra"); }
    QString file() const { return data() + QStringLiteral("/meetings.json"); }
    std::unique_ptr<MeetingStorage> open() { return std::make_unique<MeetingStorage>(data(), &m_clock); }
    QList<MeetingRecording> onDisk(MeetingStorage& store)
    {
        store.waitForSaves();
        QList<MeetingRecording> out;
        for (const QJsonValue& v : QJsonDocument::fromJson(readAll(file())).array())
            out.append(*MeetingRecording::fromJson(v));
        return out;
    }
    static QString root() { return TestSupport::homeFolder(); }
    FakeClock m_clock;
};

}

TEST_F(MeetingStorageTest, FirstStartMakesPrivateFoldersAndWritesOnlyOnFirstSave)
{
    auto store = open();
    EXPECT_TRUE(store->meetings().isEmpty());
    EXPECT_TRUE(QFileInfo(data() + QStringLiteral("/Meetings")).isDir());
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(data() + QStringLiteral("/Meetings")) & others, QFile::Permissions());
    EXPECT_FALSE(QFile::exists(file()));
    store->addMeeting(meetingNamed(QStringLiteral("First")));
    ASSERT_EQ(onDisk(*store).size(), 1);
    EXPECT_EQ(QFile::permissions(file()) & others, QFile::Permissions());
}

TEST_F(MeetingStorageTest, StuckRecordsAreRepairedAtLoadAndRewrittenAfterTheDebounce)
{
    struct Case {
        MeetingRecording::ProcessingState state;
        bool transcript;
        MeetingRecording::ProcessingState expected;
    };
    using S = MeetingRecording::ProcessingState;
    const std::vector<Case> cases = {{S::processing, true, S::completed}, {S::idle, true, S::completed},
                                     {S::processing, false, S::processing}, {S::recording, true, S::recording},
                                     {S::failed, true, S::failed}};
    QJsonArray array;
    for (const Case& c : cases) {
        MeetingRecording m = meetingNamed(MeetingRecording::rawText(c.state));
        m.processingState = c.state;
        if (c.transcript)
            m.transcript = transcriptSaying(QStringLiteral("hi"));
        array.append(m.toJson());
    }
    QDir().mkpath(data());
    writeFile(file(), QJsonDocument(array).toJson());
    const QByteArray before = readAll(file());

    auto store = open();
    ASSERT_EQ(store->meetings().size(), int(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(store->meetings()[int(i)].processingState, cases[i].expected) << i;
    m_clock.advanceSeconds(0.4);
    store->waitForSaves();
    EXPECT_EQ(readAll(file()), before) << "nothing is written before the debounce ends";
    m_clock.advanceSeconds(0.2);
    const auto saved = onDisk(*store);
    EXPECT_EQ(saved[0].processingState, S::completed);
}

TEST_F(MeetingStorageTest, FileWithoutStuckRecordsIsNotRewritten)
{
    MeetingRecording m = meetingNamed(QStringLiteral("Done"));
    m.processingState = MeetingRecording::ProcessingState::failed;
    QDir().mkpath(data());
    writeFile(file(), QJsonDocument(QJsonArray{m.toJson()}).toJson());
    auto store = open();
    m_clock.advanceSeconds(5);
    store->waitForSaves();
    EXPECT_EQ(store->savesWritten(), 0);
}

TEST_F(MeetingStorageTest, SteadyUpdatesAreWrittenByTheDeadlineOfTheFirst)
{
    auto store = open();
    MeetingRecording m = meetingNamed(QStringLiteral("Progress"));
    store->addMeeting(m);
    store->waitForSaves();
    const int afterAdd = store->savesWritten();
    // A progress ticker: an update every 0.15 s for 3 s. The file never lags more than 0.5 s
    // behind, however steady the stream.
    double lastUpdate = 0;
    QList<double> madeAt; // clock time of each update, by its progress value
    for (int i = 1; i <= 20; ++i) {
        m.processingProgress = i / 20.0;
        store->updateMeeting(m);
        madeAt.append(lastUpdate);
        m_clock.advanceSeconds(0.15);
        lastUpdate += 0.15;
        const double onDiskProgress = onDisk(*store)[0].processingProgress;
        for (int k = 0; k < madeAt.size(); ++k)
            if (lastUpdate - madeAt[k] > 0.5 + 1e-9)
                EXPECT_GE(onDiskProgress, (k + 1) / 20.0) << "update " << k + 1 << " is " << lastUpdate - madeAt[k] << " s old";
    }
    // One write per deadline, not one per update.
    EXPECT_LE(store->savesWritten() - afterAdd, 7);
    m_clock.advanceSeconds(0.5);
    EXPECT_EQ(onDisk(*store)[0].processingProgress, 1.0);
    const int settled = store->savesWritten();
    m_clock.advanceSeconds(5);
    store->waitForSaves();
    EXPECT_EQ(store->savesWritten(), settled) << "nothing left to write";
}

TEST_F(MeetingStorageTest, WritesThatQueueUpMergeIntoTheLatestList)
{
    auto store = open();
    MeetingRecording big = meetingNamed(QStringLiteral("Long meeting"));
    big.transcript = transcriptSaying(QString(3000, QLatin1Char('w')));
    QList<QUuid> ids;
    for (int i = 0; i < 400; ++i) {
        big.id = QUuid::createUuid();
        ids.append(big.id);
        store->addMeeting(big);
    }
    const auto saved = onDisk(*store);
    ASSERT_EQ(saved.size(), 400);
    EXPECT_EQ(saved.first().id, ids.last());
    // Each add asked for a write at once; the writer skipped the lists that were already old.
    EXPECT_LT(store->savesWritten(), 200);
}

TEST_F(MeetingStorageTest, AnImmediateSaveReplacesAWaitingDebouncedOne)
{
    auto store = open();
    MeetingRecording a = meetingNamed(QStringLiteral("A"));
    store->addMeeting(a);
    store->waitForSaves();
    const int afterAdd = store->savesWritten();
    a.processingProgress = 0.5;
    store->updateMeeting(a);
    m_clock.advanceSeconds(0.2);
    store->addMeeting(meetingNamed(QStringLiteral("B")));
    m_clock.advanceSeconds(2);
    const auto saved = onDisk(*store);
    EXPECT_EQ(store->savesWritten(), afterAdd + 1);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[1].processingProgress, 0.5);
}

TEST_F(MeetingStorageTest, ClosingTheStoreWritesAWaitingUpdate)
{
    MeetingRecording m = meetingNamed(QStringLiteral("Late"));
    {
        auto store = open();
        store->addMeeting(m);
        m.processingProgress = 0.75;
        store->updateMeeting(m);
    }
    auto reopened = open();
    ASSERT_EQ(reopened->meetings().size(), 1);
    EXPECT_EQ(reopened->meetings()[0].processingProgress, 0.75);
}

TEST_F(MeetingStorageTest, UnreadableFileIsSetAsideAndNeverOverwritten)
{
    struct Case {
        const char* name;
        QByteArray content;
    };
    MeetingRecording noTags = meetingNamed(QStringLiteral("x"));
    QJsonObject broken = noTags.toJson();
    broken.remove(QStringLiteral("tags"));
    const std::vector<Case> cases = {{"not JSON", QByteArray("{ not json")},
                                     {"an object, not a list", QByteArray("{}")},
                                     {"a record missing a key", QJsonDocument(QJsonArray{broken}).toJson()},
                                     {"fractional seconds", QByteArray(R"([{"createdAt":"2026-03-02T14:05:09.5Z"}])")}};
    for (const Case& c : cases) {
        QDir(data()).removeRecursively();
        QDir().mkpath(data());
        writeFile(file(), c.content);
        auto store = open();
        EXPECT_TRUE(store->meetings().isEmpty()) << c.name;
        ASSERT_TRUE(store->keptAsidePath()) << c.name;
        EXPECT_EQ(readAll(*store->keptAsidePath()), c.content) << c.name;
        store->addMeeting(meetingNamed(QStringLiteral("new")));
        EXPECT_EQ(onDisk(*store).size(), 1) << c.name;
        EXPECT_EQ(readAll(*store->keptAsidePath()), c.content) << c.name;
    }
}

TEST_F(MeetingStorageTest, DuplicateIdsUpdateTheFirstAndDeleteBoth)
{
    auto store = open();
    MeetingRecording m = meetingNamed(QStringLiteral("Twin"));
    store->addMeeting(m);
    store->addMeeting(m);
    MeetingRecording changed = m;
    changed.title = QStringLiteral("Changed");
    store->updateMeeting(changed);
    EXPECT_EQ(store->meetings()[0].title, QStringLiteral("Changed"));
    EXPECT_EQ(store->meetings()[1].title, QStringLiteral("Twin"));
    store->deleteMeeting(m);
    EXPECT_TRUE(store->meetings().isEmpty());
    EXPECT_TRUE(onDisk(*store).isEmpty());

    const int writes = store->savesWritten();
    store->updateMeeting(meetingNamed(QStringLiteral("unknown")));
    m_clock.advanceSeconds(1);
    store->waitForSaves();
    EXPECT_EQ(store->savesWritten(), writes) << "an unknown id neither changes nor saves";
}

TEST_F(MeetingStorageTest, DeleteRemovesTheAudioFileOnlyInsideTheMeetingsFolders)
{
    auto store = open();
    const QString recordings = root() + QStringLiteral("/Documents/Quorvel/Meetings");
    QDir().mkpath(recordings);
    struct Case {
        QString audio;
        bool deleted;
    };
    for (const Case& c : {Case{store->meetingsDirectory() + QStringLiteral("/imported.m4a"), true},
                          Case{recordings + QStringLiteral("/meeting_1.m4a"), true},
                          Case{root() + QStringLiteral("/elsewhere.m4a"), false},
                          Case{store->meetingsDirectory() + QStringLiteral("/../beside.m4a"), false}}) {
        const bool existed = QFile::exists(c.audio);
        if (!existed)
            writeFile(c.audio, "x");
        MeetingRecording m = meetingNamed(QStringLiteral("Audio"));
        m.audioURL = QUrl::fromLocalFile(c.audio);
        store->addMeeting(m);
        store->deleteMeeting(m);
        store->waitForSaves();
        EXPECT_EQ(QFile::exists(c.audio), !c.deleted) << c.audio.toStdString();
        EXPECT_TRUE(store->meetings().isEmpty());
    }
}

TEST_F(MeetingStorageTest, ADeletedMeetingsAudioGoesOnlyAfterTheFileNoLongerNamesIt)
{
    auto store = open();
    const QString audio = store->meetingsDirectory() + QStringLiteral("/meeting_2026.m4a");
    writeFile(audio, "audio");
    MeetingRecording m = meetingNamed(QStringLiteral("Recorded"));
    m.audioURL = QUrl::fromLocalFile(audio);
    store->addMeeting(m);
    ASSERT_EQ(onDisk(*store).size(), 1);

    // The file cannot be replaced (its path is taken by a folder): the record stays on disk,
    // so its audio stays too.
    QFile::rename(file(), file() + QStringLiteral(".saved"));
    QDir().mkpath(file());
    store->deleteMeeting(m);
    store->waitForSaves();
    EXPECT_TRUE(store->meetings().isEmpty());
    EXPECT_TRUE(QFile::exists(audio)) << "the record was never removed from the file";

    // Once a write lands, the audio follows the record.
    QDir(file()).removeRecursively();
    QFile::rename(file() + QStringLiteral(".saved"), file());
    store->addMeeting(meetingNamed(QStringLiteral("Next")));
    ASSERT_EQ(onDisk(*store).size(), 1);
    EXPECT_FALSE(QFile::exists(audio));

    // A record whose audio went missing says so when it loads again.
    const QString gone = store->meetingsDirectory() + QStringLiteral("/meeting_gone.m4a");
    MeetingRecording orphan = meetingNamed(QStringLiteral("Orphan"));
    orphan.audioURL = QUrl::fromLocalFile(gone);
    store->addMeeting(orphan);
    store.reset();
    auto reopened = open();
    ASSERT_EQ(reopened->meetings().size(), 2);
    EXPECT_TRUE(reopened->meeting(orphan.id)->audioMissing);
    EXPECT_FALSE(reopened->meetings().last().audioMissing);
}

TEST_F(MeetingStorageTest, SearchLooksAtTitleTranscriptOverviewAndTags)
{
    auto store = open();
    MeetingRecording inTitle = meetingNamed(QStringLiteral("Budget review"));
    MeetingRecording inTranscript = meetingNamed(QStringLiteral("t"));
    inTranscript.transcript = transcriptSaying(QStringLiteral("the budget is tight"));
    MeetingRecording inOverview = meetingNamed(QStringLiteral("o"));
    inOverview.summary = MeetingSummary();
    inOverview.summary->overview = QStringLiteral("about the budget");
    MeetingRecording inTag = meetingNamed(QStringLiteral("g"));
    inTag.tags = {QStringLiteral("budgets")};
    MeetingRecording inKeyPoint = meetingNamed(QStringLiteral("k"));
    inKeyPoint.summary = MeetingSummary();
    inKeyPoint.summary->keyPoints = {QStringLiteral("budget")};
    for (const auto& m : {inKeyPoint, inTag, inOverview, inTranscript, inTitle})
        store->addMeeting(m);

    const auto found = store->searchMeetings(QStringLiteral("BUDGET"));
    EXPECT_EQ(found, (QList<MeetingRecording>{inTitle, inTranscript, inOverview, inTag}));
    EXPECT_EQ(store->searchMeetings(QString()).size(), 5);
    EXPECT_TRUE(store->searchMeetings(QStringLiteral("  ")).isEmpty());
}

TEST_F(MeetingStorageTest, RenameSpeakerAndToggleActionItem)
{
    auto store = open();
    MeetingRecording m = meetingNamed(QStringLiteral("R"));
    m.transcript = transcriptSaying(QStringLiteral("hello"));
    MeetingSummary summary;
    MeetingSummary::ActionItem item;
    item.task = QStringLiteral("Do");
    summary.actionItems = {item};
    m.summary = summary;
    MeetingRecording bare = meetingNamed(QStringLiteral("bare"));
    store->addMeeting(m);
    store->addMeeting(bare);

    store->renameSpeaker(m.id, QStringLiteral("speaker_0"), QStringLiteral("Anna"));
    const auto renamed = onDisk(*store);
    EXPECT_EQ(renamed[1].transcript->segments[0].speaker.displayName, QStringLiteral("Anna"));
    EXPECT_TRUE(renamed[1].transcriptEditedSinceLastSummary);

    store->renameSpeaker(bare.id, QStringLiteral("speaker_0"), QStringLiteral("Anna"));
    EXPECT_FALSE(store->meeting(bare.id)->transcriptEditedSinceLastSummary);

    store->toggleActionItem(m.id, item.id);
    EXPECT_TRUE(store->meeting(m.id)->summary->actionItems[0].isCompleted);
    store->toggleActionItem(m.id, item.id);
    EXPECT_FALSE(store->meeting(m.id)->summary->actionItems[0].isCompleted);
    m_clock.advanceSeconds(1);
    EXPECT_FALSE(onDisk(*store)[1].summary->actionItems[0].isCompleted);
}

TEST_F(MeetingStorageTest, ImportKeepsKnownExtensionsAndRefusesToOverwrite)
{
    auto store = open();
    m_clock.setWallTime(QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9), Qt::LocalTime).toUTC());
    const QString mp3 = root() + QStringLiteral("/Talk.MP3");
    const QString ogg = root() + QStringLiteral("/talk.ogg");
    writeFile(mp3, "mp3 bytes");
    writeFile(ogg, "ogg bytes");
    const auto a = store->importAudioFile(mp3);
    ASSERT_TRUE(a) << a.error().toStdString();
    EXPECT_EQ(QFileInfo(*a).fileName(), QStringLiteral("meeting_2026-03-07_14-05-09.mp3"));
    const auto b = store->importAudioFile(ogg);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->endsWith(QStringLiteral(".m4a")));
    EXPECT_EQ(readAll(*b), QByteArray("ogg bytes"));
    EXPECT_FALSE(store->importAudioFile(mp3)) << "same second, same name";
    EXPECT_FALSE(store->importAudioFile(root() + QStringLiteral("/missing.wav")));
}

TEST_F(MeetingStorageTest, ExportFolderNamesStayInsideTheDestination)
{
    struct Case {
        const char* title;
        const char* folder;
    };
    for (const Case& c : {Case{"Team: Q3/Q4", "Team_ Q3_Q4"}, Case{"a::b", "a__b"}, Case{".", "Meeting"},
                          Case{"..", "Meeting"}, Case{"", "Meeting"}, Case{"../..", ".._.."}, Case{"/", "_"}})
        EXPECT_EQ(MeetingStorage::exportFolderName(QString::fromUtf8(c.title)), QString::fromUtf8(c.folder)) << c.title;

    auto store = open();
    const QString destination = root() + QStringLiteral("/exports");
    QDir().mkpath(destination);
    const auto out = store->exportMeeting(meetingNamed(QStringLiteral("..")), destination);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, destination + QStringLiteral("/Meeting"));
    EXPECT_TRUE(QFile::exists(destination + QStringLiteral("/Meeting/metadata.json")));
    EXPECT_FALSE(QFile::exists(root() + QStringLiteral("/metadata.json")));
}

TEST_F(MeetingStorageTest, ExportWritesTheMeetingFolder)
{
    auto store = open();
    MeetingRecording m = meetingNamed(QStringLiteral("Team: Q3/Q4"));
    m.transcript = transcriptSaying(QStringLiteral("hello"));
    m.summary = MeetingSummary();
    m.summary->overview = QStringLiteral("ov");
    const QString audio = root() + QStringLiteral("/rec.m4a");
    writeFile(audio, "audio");
    m.audioURL = QUrl::fromLocalFile(audio);
    const QString destination = root() + QStringLiteral("/exports");

    const auto folder = store->exportMeeting(m, destination);
    ASSERT_TRUE(folder) << folder.error().toStdString();
    const QDir dir(*folder);
    EXPECT_EQ(dir.dirName(), QStringLiteral("Team_ Q3_Q4"));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("audio.m4a"))), QByteArray("audio"));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("transcript.txt"))), m.transcript->speakerLabeledText().toUtf8());
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("transcript.srt"))), m.transcript->srtText().toUtf8());
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("summary.md"))), m.summary->markdown().toUtf8());
    const auto metadata = MeetingRecording::fromJson(QJsonDocument::fromJson(readAll(dir.filePath(QStringLiteral("metadata.json")))).object());
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->transcript, m.transcript);

    EXPECT_FALSE(store->exportMeeting(m, destination)) << "audio.m4a is never replaced";
    MeetingRecording silent = m;
    silent.audioURL.reset();
    EXPECT_TRUE(store->exportMeeting(silent, destination)) << "without audio the text files are replaced";
}

TEST_F(MeetingStorageTest, SavedFileLoadsBackIntoEqualRecords)
{
    MeetingRecording m = meetingNamed(QStringLiteral("Round"));
    m.createdAt = QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9, 750), Qt::UTC);
    m.transcript = transcriptSaying(QStringLiteral("words"));
    m.tags = {QStringLiteral("a")};
    {
        auto store = open();
        store->addMeeting(m);
    }
    auto reopened = open();
    ASSERT_EQ(reopened->meetings().size(), 1);
    const MeetingRecording& back = reopened->meetings()[0];
    EXPECT_EQ(back.createdAt, QDateTime(QDate(2026, 3, 2), QTime(14, 5, 9), Qt::UTC)) << "whole seconds";
    EXPECT_EQ(back.transcript->segments, m.transcript->segments);
    EXPECT_EQ(back.tags, m.tags);
}

// Recordings that earlier versions wrote into "Halcyra/Meetings" in Documents move into the one
// user folder, "Quorvel/Meetings": every file, a name already taken there numbered, the meetings
// pointing at their moved audio, nothing lost, and the emptied old folders gone.
TEST_F(MeetingStorageTest, EarlierRecordingsMoveIntoTheQuorvelFolderAndTheirMeetingsFollow)
{
    const QString legacy = root() + QStringLiteral("/Documents/Halcyra/Meetings");
    const QString current = root() + QStringLiteral("/Documents/Quorvel/Meetings");
    QDir().mkpath(legacy);
    QDir().mkpath(current);
    writeFile(legacy + "/meeting_1.m4a", "first");
    writeFile(legacy + "/meeting_2.m4a", "second");
    writeFile(legacy + "/left over.wav", "loose");
    writeFile(current + "/meeting_2.m4a", "already here");
    MeetingRecording one = meetingNamed(QStringLiteral("One"));
    one.audioURL = QUrl::fromLocalFile(legacy + "/meeting_1.m4a");
    MeetingRecording two = meetingNamed(QStringLiteral("Two"));
    two.audioURL = QUrl::fromLocalFile(legacy + "/meeting_2.m4a");
    MeetingRecording elsewhere = meetingNamed(QStringLiteral("Elsewhere"));
    elsewhere.audioURL = QUrl::fromLocalFile(root() + "/elsewhere.m4a");
    QDir().mkpath(data());
    writeFile(file(), QJsonDocument(QJsonArray{one.toJson(), two.toJson(), elsewhere.toJson()}).toJson());

    auto store = open();
    const QList<MeetingRecording> stored = onDisk(*store);
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].audioURL->toLocalFile().toStdString(), (current + "/meeting_1.m4a").toStdString());
    EXPECT_EQ(stored[1].audioURL->toLocalFile().toStdString(), (current + "/meeting_2 2.m4a").toStdString());
    EXPECT_EQ(stored[2].audioURL->toLocalFile().toStdString(), (root() + "/elsewhere.m4a").toStdString()) << "audio outside the old folder stays";
    EXPECT_EQ(readAll(current + "/meeting_1.m4a"), "first");
    EXPECT_EQ(readAll(current + "/meeting_2 2.m4a"), "second");
    EXPECT_EQ(readAll(current + "/meeting_2.m4a"), "already here");
    EXPECT_EQ(readAll(current + "/left over.wav"), "loose");
    EXPECT_FALSE(QDir(root() + "/Documents/Halcyra").exists());
    EXPECT_EQ(MeetingStorage::recordingsFolder(), current);
}
