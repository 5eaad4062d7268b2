#include "Base/DebugConsole.h"
#include "Platform/CloudKeyValueStore.h"
#include "TextProcessing/DictionaryFormats.h"
#include "TextProcessing/DictionaryManager.h"
#include "TextProcessing/DictionarySyncManager.h"
#include "TextProcessing/SnippetManager.h"
#include "TextProcessing/SnippetSyncManager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "FakeClock.h"

using namespace std::chrono_literals;

namespace {
const QDateTime kStart(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
QString syncFile() { return TestSupport::homeFolder() + "/cloud/store.json"; }

// One computer: its own data folder, clock and log, and its own view of the shared store file.
struct Machine {
    QString name;
    FakeClock clock{kStart};
    DebugConsole debug{clock};
    CloudKeyValueStore cloud{syncFile()};
    std::unique_ptr<DictionaryManager> dictionary;
    std::unique_ptr<SnippetManager> snippets;

    explicit Machine(QString n) : name(std::move(n)) {}
    void start()
    {
        const QString folder = TestSupport::homeFolder() + "/" + name;
        dictionary = std::make_unique<DictionaryManager>(folder + "/dictionary.json", &cloud, clock, debug);
        snippets = std::make_unique<SnippetManager>(folder + "/snippets.json", &cloud, clock, debug);
    }
    QStringList corrected() const
    {
        QStringList out;
        for (const auto& e : dictionary->entries())
            out << e.correctedText;
        return out;
    }
    QByteArray fileBytes(const char* file) const
    {
        QFile f(TestSupport::homeFolder() + "/" + name + "/" + file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Lets the two machines see each other's writes until a quiet spell passes with no change
// announced to either (at most a few seconds).
void settle(Machine& a, Machine& b)
{
    QSignalSpy toA(&a.cloud, &CloudKeyValueStore::externallyChanged);
    QSignalSpy toB(&b.cloud, &CloudKeyValueStore::externallyChanged);
    qsizetype announced = 0;
    QDeadlineTimer limit(5s);
    for (;;) {
        TestSupport::pump(250ms);
        const qsizetype now = toA.count() + toB.count();
        if (now == announced || limit.hasExpired())
            return;
        announced = now;
    }
}

struct SyncCase {
    const char* name;
    std::function<void(Machine& a, Machine& b)> run;
};

DictionaryEntry entryWithId(const char* id, const QString& spoken, const QString& written)
{
    return DictionaryEntry::make(spoken, written, true, QUuid::fromString(QString(id)));
}
const char* kShared = "A1A1A1A1-0000-4000-8000-000000000001";
}

class DictionarySync : public testing::TestWithParam<SyncCase> {};

TEST_P(DictionarySync, TwoMachines)
{
    Machine a("a"), b("b");
    a.start();
    b.start();
    GetParam().run(a, b);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DictionarySync,
    testing::Values(
        SyncCase{"AddsReachTheOtherMachineAndBothAreKept",
                 [](Machine& a, Machine& b) {
                     a.dictionary->addEntry(DictionaryEntry::make("eye phone", "iPhone"));
                     settle(a, b);
                     b.dictionary->addEntry(DictionaryEntry::make("mac book", "MacBook"));
                     settle(a, b);
                     EXPECT_EQ(a.corrected(), (QStringList{"iPhone", "MacBook"}));
                     EXPECT_EQ(b.corrected(), (QStringList{"iPhone", "MacBook"}));
                     EXPECT_EQ(b.dictionary->applyCorrections("my eye phone"), QString("my iPhone"));
                     EXPECT_EQ(a.fileBytes("dictionary.json"), b.fileBytes("dictionary.json"));
                 }},
        SyncCase{"TheStrictlyLaterEditWinsOnBoth",
                 [](Machine& a, Machine& b) {
                     a.dictionary->addEntry(entryWithId(kShared, "tea", "T"));
                     settle(a, b);
                     a.clock.advance(10s);
                     b.clock.advance(20s);
                     auto mine = a.dictionary->entries()[0];
                     mine.correctedText = "from a";
                     auto theirs = b.dictionary->entries()[0];
                     theirs.correctedText = "from b";
                     a.dictionary->updateEntry(mine);   // both edit before either has seen the other
                     b.dictionary->updateEntry(theirs);
                     settle(a, b);
                     EXPECT_EQ(a.corrected(), QStringList{"from b"});
                     EXPECT_EQ(b.corrected(), QStringList{"from b"});
                 }},
        SyncCase{"EqualTimesKeepEachCopyAndDoNotFight",
                 [](Machine& a, Machine& b) {
                     a.dictionary->addEntry(entryWithId(kShared, "tea", "T"));
                     settle(a, b);
                     a.clock.advance(10s);
                     b.clock.advance(10s);
                     auto mine = a.dictionary->entries()[0];
                     mine.correctedText = "from a";
                     auto theirs = b.dictionary->entries()[0];
                     theirs.correctedText = "from b";
                     a.dictionary->updateEntry(mine);
                     b.dictionary->updateEntry(theirs);
                     settle(a, b);
                     EXPECT_EQ(a.corrected(), QStringList{"from a"});
                     EXPECT_EQ(b.corrected(), QStringList{"from b"});
                     QSignalSpy aHears(&a.cloud, &CloudKeyValueStore::externallyChanged);
                     QSignalSpy bHears(&b.cloud, &CloudKeyValueStore::externallyChanged);
                     TestSupport::pump(300ms);
                     EXPECT_EQ(aHears.count() + bHears.count(), 0) << "the two machines keep rewriting the store";
                     b.clock.advance(1s); // the next change settles it
                     theirs.correctedText = "final";
                     b.dictionary->updateEntry(theirs);
                     settle(a, b);
                     EXPECT_EQ(a.corrected(), QStringList{"final"});
                 }},
        SyncCase{"ADeleteBeatsALaterEditEverywhere",
                 [](Machine& a, Machine& b) {
                     a.dictionary->addEntry(entryWithId(kShared, "tea", "T"));
                     settle(a, b);
                     a.clock.advance(10s);
                     b.clock.advance(20s);
                     a.dictionary->deleteEntry(a.dictionary->entries()[0]);
                     auto later = b.dictionary->entries()[0];
                     later.correctedText = "edited later";
                     b.dictionary->updateEntry(later);
                     settle(a, b);
                     EXPECT_TRUE(a.dictionary->entries().isEmpty());
                     EXPECT_TRUE(b.dictionary->entries().isEmpty());
                     EXPECT_TRUE(a.dictionary->syncManager().deletedIDs().contains(kShared));
                     EXPECT_TRUE(b.dictionary->syncManager().deletedIDs().contains(kShared));
                     EXPECT_EQ(b.cloud.array("DeletedDictionaryIDs_v1"), std::optional<QJsonArray>(QJsonArray{kShared}));
                 }},
        SyncCase{"ACloudRecordLackingAFieldLeavesTheListAlone",
                 [](Machine& a, Machine& b) {
                     b.dictionary->addEntry(DictionaryEntry::make("mine", "Mine"));
                     settle(a, b);
                     const QByteArray fileBefore = b.fileBytes("dictionary.json");
                     const QString bad = QString(R"([{"id":"%1","originalText":"x","correctedText":"X","isEnabled":true,"lastModified":"2025-03-01T12:00:00Z"}])").arg(kShared);
                     a.cloud.setValues({{"SyncedDictionary_v1", bad}, {"DeletedDictionaryIDs_v1", QJsonArray{"B2B2B2B2-0000-4000-8000-000000000002"}}});
                     settle(a, b);
                     EXPECT_EQ(b.corrected(), QStringList{"Mine"});
                     EXPECT_EQ(b.fileBytes("dictionary.json"), fileBefore);
                     EXPECT_TRUE(b.dictionary->syncManager().deletedIDs().contains("B2B2B2B2-0000-4000-8000-000000000002"))
                         << "the cloud's tombstones are still taken over";
                 }},
        SyncCase{"CloudRecordsAreNormalisedAndDeletedFlagsIgnored",
                 [](Machine& a, Machine& b) {
                     b.dictionary->addEntry(entryWithId(kShared, "keep", "Keep"));
                     settle(a, b);
                     const QString list = QString(R"([{"id":"%1","originalText":"keep","correctedText":"Keep","isEnabled":true,"lastModified":"2030-01-01T00:00:00Z","isDeleted":true},)"
                                                  R"({"id":"C3C3C3C3-0000-4000-8000-000000000003","originalText":"  EYE Phone ","correctedText":" iPhone ","isEnabled":false,"lastModified":"2025-03-01T12:00:00Z","isDeleted":false}])")
                                              .arg(kShared);
                     a.cloud.setString("SyncedDictionary_v1", list);
                     settle(a, b);
                     ASSERT_EQ(b.dictionary->entries().size(), 2);
                     EXPECT_EQ(b.dictionary->entries()[0].correctedText, QString("iPhone"));
                     EXPECT_EQ(b.dictionary->entries()[0].originalText, QString("eye phone"));
                     EXPECT_FALSE(b.dictionary->entries()[0].isEnabled);
                     EXPECT_EQ(b.dictionary->entries()[1].correctedText, QString("Keep")) << "a record marked deleted removes nothing";
                 }}),
    [](const testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

TEST(PersonalSync, TheFirstMachineUploadsNothingUntilItsFirstChange)
{
    FakeClock clock{kStart};
    DebugConsole debug{clock};
    const QString folder = TestSupport::homeFolder() + "/solo";
    {
        DictionaryManager local(folder + "/dictionary.json", nullptr, clock, debug);
        local.addEntry(DictionaryEntry::make("a", "b"));
    }
    CloudKeyValueStore cloud(syncFile());
    DictionaryManager m(folder + "/dictionary.json", &cloud, clock, debug);
    EXPECT_FALSE(cloud.string("SyncedDictionary_v1").has_value());
    m.addEntry(DictionaryEntry::make("c", "d"));
    ASSERT_TRUE(cloud.string("SyncedDictionary_v1").has_value());
    const QJsonArray uploaded = QJsonDocument::fromJson(cloud.string("SyncedDictionary_v1")->toUtf8()).array();
    ASSERT_EQ(uploaded.size(), 2);
    EXPECT_EQ(uploaded[0].toObject()["isDeleted"], QJsonValue(false));
}

TEST(PersonalSync, AnEmptyMachineAdoptsTheCloudList)
{
    Machine a("a");
    a.start();
    a.dictionary->addEntry(DictionaryEntry::make("one", "1"));
    a.snippets->addSnippet(Snippet::make("Sig", "Best, Ada", "sig", "my signature"));
    Machine fresh("fresh");
    fresh.start(); // its first merge adopts everything
    EXPECT_EQ(fresh.corrected(), QStringList{"1"});
    ASSERT_EQ(fresh.snippets->snippets().size(), 1);
    EXPECT_EQ(fresh.snippets->snippets()[0].dotPhrase, QString(".sig"));
    EXPECT_FALSE(fresh.fileBytes("dictionary.json").isEmpty());
}

TEST(PersonalSync, SnippetRecordsAreAdoptedThroughTheNormalisingInitialiser)
{
    Machine a("a"), b("b");
    a.start();
    b.start();
    const QString list = R"([{"id":"D4D4D4D4-0000-4000-8000-000000000004","title":" Sig ","content":"Best","dotPhrase":"sig","voiceTrigger":" My SIG","isEnabled":true,"lastModified":"2025-03-01T12:00:00Z","isDeleted":false}])";
    a.cloud.setString("SyncedSnippets_v1", list);
    settle(a, b);
    ASSERT_EQ(b.snippets->snippets().size(), 1);
    EXPECT_EQ(b.snippets->snippets()[0].dotPhrase, QString(".sig"));
    EXPECT_EQ(b.snippets->snippets()[0].voiceTrigger, QString("my sig"));
    EXPECT_EQ(b.snippets->expandVoiceTriggers("My Sig"), QString("Best"));

    const QString lacking = R"([{"id":"D4D4D4D4-0000-4000-8000-000000000005","title":"x","content":"y","dotPhrase":"","voiceTrigger":"z","isEnabled":true,"lastModified":"2025-03-01T12:00:00Z"}])";
    a.cloud.setString("SyncedSnippets_v1", lacking);
    settle(a, b);
    ASSERT_EQ(b.snippets->snippets().size(), 1) << "a record without isDeleted makes the list unreadable";
}

TEST(PersonalSync, WithoutAStoreEverythingStaysLocal)
{
    FakeClock clock{kStart};
    DebugConsole debug{clock};
    DictionaryManager m(TestSupport::homeFolder() + "/local/dictionary.json", nullptr, clock, debug);
    m.addEntry(DictionaryEntry::make("a", "b"));
    m.deleteEntry(m.entries()[0]);
    EXPECT_FALSE(QFile::exists(syncFile()));
    EXPECT_FALSE(QFile::exists(TestSupport::homeFolder() + "/data/Halcyra/CloudKV/store.json"));
}
