#include "Store/CustomSummaryPrompt.h"
#include "Store/Meeting.h"
#include "Store/ModelContainer.h"
#include "Store/TranscriptionType.h"
#include "Platform/AppPaths.h"
#include "Platform/Database.h"
#include "Platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {
constexpr qint64 kNow = 1700000000;

struct StoreFixture : testing::Test {
    SettingsStore settings{QString()};
    QString folder = TestSupport::homeFolder() + "/store";
    QString path = folder + "/default.store";

    ModelContainer::Options options(const QString& storePath = {})
    {
        return ModelContainer::Options{storePath.isEmpty() ? path : storePath, &settings, [] { return kNow; }};
    }
    std::unique_ptr<ModelContainer> open()
    {
        auto built = ModelContainer::build(options());
        EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().text().toStdString());
        return built ? std::move(*built) : nullptr;
    }
    static void writeFile(const QString& p, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray readFile(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

Meeting fullMeeting()
{
    Meeting m = Meeting::make("Board review", QUrl::fromLocalFile("/tmp/rec.m4a"), nullptr, 3725.5);
    m.createdAt = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 250), Qt::UTC);
    m.processingStateRaw = "completed";
    m.processingProgress = 0.75;
    m.processingStatus = "Done";
    m.transcriptText = "Hello there — ünïcödé";
    m.hasDiarization = true;
    m.speakerSegmentsData = QByteArray("[]");
    m.summaryData = QByteArray("{\"x\":1}");
    m.summaryVersionsData = QByteArray("[1]");
    m.isRecordingSaved = m.isPinned = m.isArchived = true;
    m.tags = QStringList{"work", "q1", ""};
    m.tagColorsData = QByteArray("{\"work\":\"#FF0000\"}");
    m.notes = "free text";
    m.meetingApp = "zoom";
    m.sttEngineUsed = "Parakeet";
    m.transcriptionTypeName = "Lecture";
    m.transcriptionTypeIcon = "graduationcap";
    m.diarizationRequested = true;
    m.diarizationSpeakerCount = 3;
    m.sourceTypeRaw = "imported";
    m.sourceURL = "https://example.org/talk";
    m.customSummaryPrompt = "Be brief";
    m.speakerEmbeddingsData = QByteArray("\x00\x01\x02", 3);
    m.attachmentsData = QByteArray("att");
    m.toolOutputsData = QByteArray("{}");
    m.excalidrawData = QByteArray("{\"d\":2}");
    m.calendarEventID = "cal-1";
    m.bookmarksData = QByteArray("bm");
    m.deletedAt = QDateTime(QDate(2025, 4, 1), QTime(0, 0), Qt::UTC);
    return m;
}

void expectSameMeeting(const Meeting& a, const Meeting& b)
{
    EXPECT_EQ(a.recordValues(), b.recordValues());
}
}

TEST_F(StoreFixture, FreshStoreIsAWalSqliteFileWithSchemaVersionAndLocalFlags)
{
    auto container = open();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->kind(), ModelContainer::Kind::local);
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(container->database().userVersion().value(), 10000);
    EXPECT_EQ(container->database().scalar("PRAGMA journal_mode")->toString(), QString("wal"));
    // The cloud rung ran (sync on by default) and failed for want of an account.
    EXPECT_EQ(settings.boolValue("cloudKitContainerInitSucceeded").value(), false);
    EXPECT_EQ(settings.boolValue("modelContainerInMemoryFallback").value(), false);
    EXPECT_EQ(settings.boolValue("cloudKitSkippedInDebugBuild").value(), false);
    EXPECT_TRUE(settings.stringValue("cloudKitContainerInitError").has_value());
    EXPECT_FALSE(settings.contains("modelContainerStoreReset"));
    EXPECT_EQ(container->mainContext().fetchCount<Meeting>().value(), 0);
}

TEST_F(StoreFixture, SyncSettingDecidesWhetherTheCloudRungRuns)
{
    settings.setString("cloudKitContainerInitError", "old");
    settings.setBool("iCloudSyncEnabled", false);
    ASSERT_TRUE(open());
    EXPECT_FALSE(settings.contains("cloudKitContainerInitError"));
    EXPECT_FALSE(settings.boolOr("cloudKitContainerInitSucceeded", true));

    settings.setString("iCloudSyncEnabled", "no"); // not a Bool: counts as on
    ASSERT_TRUE(open());
    EXPECT_TRUE(settings.contains("cloudKitContainerInitError"));
}

TEST_F(StoreFixture, ReopenedStoreKeepsEveryFieldOfEveryRecordType)
{
    Meeting meeting = fullMeeting();
    Meeting plain = Meeting::make("Plain", std::nullopt, nullptr, 0);
    TranscriptionType type = TranscriptionType::make("Standup", "person.3", "Summarise blockers", false, false, 9);
    CustomSummaryPrompt prompt = CustomSummaryPrompt::make("", "star", "", 0);
    prompt.isActive = false;
    prompt.isSuggestion = true;
    {
        auto container = open();
        ASSERT_TRUE(container);
        auto& ctx = container->mainContext();
        ASSERT_TRUE(ctx.insert(meeting));
        ASSERT_TRUE(ctx.insert(plain));
        ASSERT_TRUE(ctx.insert(type));
        ASSERT_TRUE(ctx.insert(prompt));
        meeting.title = "Board review (edited)";
        ASSERT_TRUE(ctx.save(meeting));
    }
    auto container = open();
    ASSERT_TRUE(container);
    auto& ctx = container->mainContext();
    auto meetings = ctx.fetch<Meeting>().value();
    ASSERT_EQ(meetings.size(), 2u);
    expectSameMeeting(meetings[0], meeting);
    expectSameMeeting(meetings[1], plain);
    EXPECT_FALSE(meetings[1].audioURL.has_value());
    EXPECT_FALSE(meetings[1].deletedAt.has_value());
    EXPECT_EQ(meetings[1].tags, QStringList());
    EXPECT_EQ(meetings[0].speakerEmbeddingsData, meeting.speakerEmbeddingsData);
    EXPECT_EQ(meetings[0].createdAt, meeting.createdAt);
    auto types = ctx.fetch<TranscriptionType>().value();
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].recordValues(), type.recordValues());
    auto prompts = ctx.fetch<CustomSummaryPrompt>().value();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].recordValues(), prompt.recordValues());
    EXPECT_FALSE(prompts[0].isActive);
}

TEST_F(StoreFixture, NullsWrittenByAnotherWriterReadAsTheSchemaDefaults)
{
    {
        auto container = open();
        ASSERT_TRUE(container);
        ASSERT_TRUE(container->database().execute("INSERT INTO \"Meeting\" (\"id\") VALUES (?)", {QString("X")}));
        ASSERT_TRUE(container->database().execute("INSERT INTO \"CustomSummaryPrompt\" (\"id\", \"isActive\") VALUES (?, ?)",
                                                  {QString("P"), QString("not a number")}));
    }
    auto container = open();
    auto m = container->mainContext().fetch<Meeting>().value().at(0);
    EXPECT_EQ(m.title, QString("New Transcription"));
    EXPECT_EQ(m.processingStateRaw, QString("idle"));
    EXPECT_EQ(m.transcriptionTypeName, QString("General"));
    EXPECT_EQ(m.transcriptionTypeIcon, QString("waveform"));
    EXPECT_EQ(m.sourceTypeRaw, QString("recorded"));
    EXPECT_TRUE(m.createdAt.isValid());
    auto p = container->mainContext().fetch<CustomSummaryPrompt>().value().at(0);
    EXPECT_EQ(p.icon, QString("text.badge.star"));
    EXPECT_TRUE(p.isActive);
}

namespace {
struct UnopenableCase {
    const char* name;
    std::function<void(const QString& path)> make;
    bool wal;
    bool shm;
};

void makeValidStore(const QString& path)
{
    auto db = ModelContainer::openStoreFile(path);
    ASSERT_TRUE(db.has_value());
    Meeting m = Meeting::make("Keep me", std::nullopt, nullptr, 1);
    RecordStore records(**db);
    ASSERT_TRUE(records.insert(m));
    ASSERT_TRUE((*db)->execute("PRAGMA wal_checkpoint(TRUNCATE)"));
}
}

class UnopenableStore : public StoreFixture, public testing::WithParamInterface<UnopenableCase> {};

TEST_P(UnopenableStore, IsMovedAsideWithItsCompanionsAndAFreshStoreOpens)
{
    const auto& c = GetParam();
    c.make(path);
    const QByteArray original = readFile(path);
    ASSERT_FALSE(original.isEmpty());
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");
    if (c.wal)
        writeFile(path + "-wal", "wal bytes");
    if (c.shm)
        writeFile(path + "-shm", "shm bytes");

    auto container = open();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->kind(), ModelContainer::Kind::local);
    EXPECT_EQ(container->mainContext().fetchCount<Meeting>().value(), 0);
    EXPECT_EQ(container->database().userVersion().value(), 10000);

    const QString suffix = ".incompatible-1700000000";
    EXPECT_EQ(readFile(path + suffix), original) << "the store itself is kept, byte for byte";
    EXPECT_EQ(QFileInfo::exists(path + "-wal" + suffix), c.wal);
    EXPECT_EQ(QFileInfo::exists(path + "-shm" + suffix), c.shm);
    if (c.wal)
        EXPECT_EQ(readFile(path + "-wal" + suffix), QByteArray("wal bytes"));
    EXPECT_TRUE(settings.boolValue("modelContainerStoreReset").value());
    EXPECT_TRUE(settings.stringValue("modelContainerLocalInitError").has_value());
    // Only the moved-aside names and the fresh store's own files are in the folder.
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        EXPECT_TRUE(name.startsWith("default.store")) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnopenableStore,
    testing::Values(
        UnopenableCase{"NotADatabase", [](const QString& p) { StoreFixture::writeFile(p, QByteArray(8192, 'x')); }, true, true},
        UnopenableCase{"NotADatabaseWithoutCompanions", [](const QString& p) { StoreFixture::writeFile(p, "plain text, not sqlite"); }, false, false},
        UnopenableCase{"CorruptImage",
                       [](const QString& p) {
                           makeValidStore(p);
                           QFile f(p);
                           ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                           f.seek(100); // keep the header, garble the schema page
                           f.write(QByteArray(4096 - 100, char(0xA5)));
                       },
                       true, true},
        UnopenableCase{"NewerSchema",
                       [](const QString& p) {
                           makeValidStore(p);
                           auto db = Database::open(p);
                           ASSERT_TRUE((*db)->setUserVersion(20000));
                           ASSERT_TRUE((*db)->execute("PRAGMA wal_checkpoint(TRUNCATE)"));
                       },
                       false, true}),
    [](const testing::TestParamInfo<UnopenableCase>& info) { return std::string(info.param.name); });

TEST_F(StoreFixture, AMissingStoreFileIsNotMovedAside)
{
    ModelContainer::moveStoreAside(path, settings, kNow);
    EXPECT_FALSE(settings.contains("modelContainerStoreReset"));
}

TEST_F(StoreFixture, FallsBackToMemoryWhenTheDataFolderCannotBeMade)
{
    // The store's folder would have to pass through a regular file.
    writeFile(TestSupport::homeFolder() + "/blocker", "I am a file");
    auto built = ModelContainer::build(options(TestSupport::homeFolder() + "/blocker/Halcyra/default.store"));
    ASSERT_TRUE(built.has_value());
    auto& container = **built;
    EXPECT_EQ(container.kind(), ModelContainer::Kind::inMemory);
    EXPECT_TRUE(settings.boolValue("modelContainerInMemoryFallback").value());
    EXPECT_TRUE(settings.stringOr("modelContainerLocalInitError", "").contains("blocker"));
    EXPECT_FALSE(settings.contains("modelContainerStoreReset"));
    Meeting m = Meeting::make("Only in memory", std::nullopt, nullptr, 0);
    ASSERT_TRUE(container.mainContext().insert(m));
    EXPECT_EQ(container.mainContext().fetchCount<Meeting>().value(), 1);
}

TEST_F(StoreFixture, SharedContainerUsesTheDataFolderAndFallsBackWhenItIsBlocked)
{
    writeFile(TestSupport::homeFolder() + "/data", "a file where the data folder should be");
    auto& container = ModelContainer::shared();
    EXPECT_EQ(container.kind(), ModelContainer::Kind::inMemory);
    EXPECT_EQ(&container, &ModelContainer::shared());
    EXPECT_TRUE(SettingsStore::shared().boolValue("modelContainerInMemoryFallback").value());
}

TEST(UnopenableStoreError, ClassifiesByKindAndByWords)
{
    using E = Database::Error;
    struct Case {
        E error;
        const char* detail;
        bool unopenable;
    } cases[] = {
        {E::NotADatabase, "file is not a database", true},
        {E::Corrupt, "database disk image is malformed", true},
        {E::NewerSchema, "", true},
        {E::Other, "The store needs a MIGRATION step", true},
        {E::Busy, "mapping model missing", true},
        {E::Statement, "Incompatible store", true},
        {E::CannotOpen, "unable to open database file: permission denied", false},
        {E::ReadOnly, "attempt to write a readonly database", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelContainer::isUnopenableStoreError(Database::Failure{c.error, 0, c.detail}), c.unopenable) << c.detail;
}
