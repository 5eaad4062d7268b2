// The one-time import of "meetings.json" into a real store file: each kind of file (empty,
// missing, already imported, malformed, wrong dates or states) and what a full meeting becomes;
// a write that fails leaves no record behind, and a rerun, or a run over records already there,
// adds none.

#include "Meetings/LegacyMeetingMigration.h"
#include "Platform/RecordStore.h"
#include "Platform/SettingsStore.h"
#include "Store/Meeting.h"
#include "Store/ModelContainer.h"
#include "Store/SettingsTable.h"
#include "StdoutCapture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

const char* kFull = R"([
 {"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"Planning","createdAt":"2024-05-01T09:30:00Z","duration":754.5,
  "audioURL":"file:///home/ana/Documents/Halcyra/Meetings/meeting.m4a","meetingApp":"Zoom","tags":["q3"],"notes":"bring slides",
  "processingProgress":1,"processingStatus":"Complete","summaryVersions":[],"projectId":null,
  "transcript":{"id":"x","segments":[
     {"id":"s1","speaker":{"id":"speaker_0","displayName":"Ana","color":"#FF0000"},"text":"Hello there","startTime":0,"endTime":1.5,"confidence":0.9},
     {"speaker":{"id":"speaker_1","displayName":"Ben"},"text":"Hi","startTime":1.5,"endTime":2}],
   "speakers":[{"id":"speaker_0","displayName":"Ana"}],"durationSeconds":2},
  "summary":{"overview":"We planned","keyPoints":["one"],"decisions":[],"modelUsed":"gemma","generatedAt":"2024-05-01T10:00:00Z",
   "actionItems":[{"id":"a","assignee":"Ben","task":"Send notes","isCompleted":true},{"task":"Book room","isCompleted":false}]}},
 {"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","title":"Standup","createdAt":"2024-05-02T08:00:00+02:00","duration":60,
  "processingState":"failed","transcript":{"segments":[]}}
])";

class LegacyMeetingMigrationTest : public testing::Test {
protected:
    LegacyMeetingMigrationTest()
    {
        auto opened = ModelContainer::openStoreFile(TestSupport::homeFolder() + "/test.store");
        EXPECT_TRUE(opened.has_value());
        db = std::move(*opened);
        store = std::make_unique<RecordStore>(*db);
    }
    void write(const QByteArray& json)
    {
        QDir().mkpath(QFileInfo(source).absolutePath());
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    /// Runs the import; what it printed.
    QString migrate()
    {
        StdoutCapture out;
        LegacyMeetingMigration::migrate(*store, SettingsStore::shared(), source);
        return out.text();
    }
    std::vector<Meeting> records() { return store->fetch<Meeting>().value_or(std::vector<Meeting>{}); }
    bool migrated() { return SettingsStore::shared().value(Settings::meetingsJsonMigrated); }

    QString source = TestSupport::homeFolder() + "/data/meetings.json";
    std::unique_ptr<Database> db;
    std::unique_ptr<RecordStore> store;
};

}

TEST_F(LegacyMeetingMigrationTest, EachKindOfFile)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> file; ///< none: no file
        bool flagBefore;
        bool flagAfter;
        const char* printed; ///< a part of the printed line, "" for nothing printed
    };
    const Case cases[] = {
        {"an empty list", QByteArray("[]"), false, true, "[Migration] Successfully migrated 0 meetings from JSON to test.store"},
        {"no file", std::nullopt, false, true, ""},
        {"already imported: nothing is read", QByteArray("not json"), true, true, ""},
        {"not JSON", QByteArray("{{"), false, false, "[Migration] Failed to migrate meetings: not JSON"},
        {"not a list", QByteArray("{}"), false, false, "[Migration] Failed to migrate meetings: not a list of meetings"},
        {"one element without a title", QByteArray(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"A","createdAt":"2024-05-01T09:30:00Z","duration":1},
                                                     {"id":"1B4E28BA-2FA1-11D2-883F-0016D3CCA427","createdAt":"2024-05-01T09:30:00Z","duration":1}])"),
         false, false, "[1].title"},
        {"a date with fractions", QByteArray(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"A","createdAt":"2024-05-01T09:30:00.5Z","duration":1}])"),
         false, false, "createdAt"},
        {"an unknown state", QByteArray(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"A","createdAt":"2024-05-01T09:30:00Z","duration":1,
                                          "processingState":"done"}])"),
         false, false, "processingState"},
        {"a segment without its speaker", QByteArray(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","title":"A","createdAt":"2024-05-01T09:30:00Z",
                                                       "duration":1,"transcript":{"segments":[{"text":"x","startTime":0,"endTime":1}]}}])"),
         false, false, "speaker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(source);
        SettingsStore::shared().set(Settings::meetingsJsonMigrated, c.flagBefore);
        if (c.file)
            write(*c.file);
        const QString printed = migrate();
        EXPECT_EQ(migrated(), c.flagAfter);
        if (QByteArray(c.printed).isEmpty())
            EXPECT_TRUE(printed.isEmpty()) << printed.toStdString();
        else
            EXPECT_TRUE(printed.contains(QString::fromUtf8(c.printed))) << printed.toStdString();
        EXPECT_TRUE(records().empty());
        EXPECT_EQ(QFile::exists(source), c.file.has_value()) << "the file is never changed or deleted";
    }
}

TEST_F(LegacyMeetingMigrationTest, AFullMeetingBecomesARecord)
{
    write(kFull);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    EXPECT_TRUE(migrate().contains("Successfully migrated 2 meetings from JSON to test.store"));
    EXPECT_TRUE(migrated());
    const auto all = records();
    ASSERT_EQ(all.size(), 2u);
    const Meeting& m = all[0];
    EXPECT_EQ(m.id, "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(m.title, "Planning");
    EXPECT_EQ(m.createdAt, QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC));
    EXPECT_DOUBLE_EQ(m.duration, 754.5);
    EXPECT_EQ(m.audioURL, QUrl("file:///home/ana/Documents/Halcyra/Meetings/meeting.m4a"));
    EXPECT_EQ(m.processingStateRaw, "completed") << "a meeting without a state is completed";
    EXPECT_EQ(m.processingStatus, "Complete");
    EXPECT_EQ(m.tags, QStringList{"q3"});
    EXPECT_EQ(m.notes, "bring slides");
    EXPECT_EQ(m.meetingApp, std::optional<QString>("Zoom"));
    EXPECT_EQ(m.transcriptionTypeName, "Meeting");
    EXPECT_EQ(m.transcriptionTypeIcon, "person.2.wave.2");
    EXPECT_EQ(m.sourceTypeRaw, "recorded");
    EXPECT_EQ(m.transcriptText, "Hello there Hi");
    EXPECT_TRUE(m.hasDiarization);
    const auto segments = m.speakerSegments();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0].speaker, (SyncDiarizedSpeaker{"speaker_0", "Ana", "#4A90D9"}));
    EXPECT_EQ(segments[1].speaker.colorHex, "#4A90D9");
    EXPECT_NE(segments[0].id, "s1");
    EXPECT_NE(segments[0].id, segments[1].id);
    EXPECT_FLOAT_EQ(segments[0].confidence, 0.9f);
    EXPECT_FLOAT_EQ(segments[1].confidence, 0.0f);
    const auto summary = m.summary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->overview, "We planned");
    EXPECT_EQ(summary->keyPoints, QStringList{"one"});
    EXPECT_EQ(summary->modelUsed, "gemma");
    EXPECT_GE(summary->generatedAt, before) << "the moment of the import, not the stored one";
    ASSERT_EQ(summary->actionItems.size(), 2);
    EXPECT_EQ(summary->actionItems[0].assignee, "Ben");
    EXPECT_TRUE(summary->actionItems[0].isCompleted);
    EXPECT_EQ(summary->actionItems[1].assignee, "");
    EXPECT_NE(summary->actionItems[0].id, "a");

    const Meeting& standup = all[1];
    EXPECT_EQ(standup.createdAt, QDateTime(QDate(2024, 5, 2), QTime(6, 0), Qt::UTC));
    EXPECT_EQ(standup.processingStateRaw, "failed");
    EXPECT_EQ(standup.transcriptText, "");
    EXPECT_FALSE(standup.hasDiarization);
    EXPECT_EQ(standup.speakerSegmentsData, std::optional<QByteArray>("[]"));
    EXPECT_FALSE(standup.summaryData.has_value());
    EXPECT_FALSE(standup.audioURL.has_value());
}

TEST_F(LegacyMeetingMigrationTest, AFailedWriteLeavesNothingAndRerunsAddNoDuplicates)
{
    write(kFull);
    // The second insert fails the way a full disk would.
    ASSERT_TRUE(db->execute(R"(CREATE TRIGGER fail_standup BEFORE INSERT ON "Meeting" WHEN NEW."title" = 'Standup'
                               BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END)"));
    const QString failed = migrate();
    EXPECT_TRUE(failed.contains("[Migration] Failed to migrate meetings: ")) << failed.toStdString();
    EXPECT_TRUE(records().empty()) << "the meeting written before the failure went with it";
    EXPECT_FALSE(migrated());

    // The next launch imports both once.
    ASSERT_TRUE(db->execute("DROP TRIGGER fail_standup"));
    EXPECT_TRUE(migrate().contains("Successfully migrated 2 meetings"));
    EXPECT_EQ(records().size(), 2u);

    // Run again over the same store (the flag lost): nothing is added.
    SettingsStore::shared().set(Settings::meetingsJsonMigrated, false);
    const QString again = migrate();
    EXPECT_TRUE(again.contains("2 of them were in the store already and were skipped")) << again.toStdString();
    EXPECT_EQ(records().size(), 2u);
    EXPECT_TRUE(migrated());
}
