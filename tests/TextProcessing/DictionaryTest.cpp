#include "Base/DebugConsole.h"
#include "Platform/CloudKeyValueStore.h"
#include "TextProcessing/DictionaryFormats.h"
#include "TextProcessing/DictionaryManager.h"
#include "TextProcessing/DictionarySyncManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "FakeClock.h"

using namespace std::chrono_literals;

namespace {
const char* kId1 = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
const char* kId2 = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";

struct DictionaryFiles : testing::Test {
    FakeClock clock{QDateTime(QDate(2025, 1, 31), QTime(9, 5, 0, 700), Qt::UTC)};
    DebugConsole debug{clock};
    QString path = TestSupport::homeFolder() + "/data/Halcyra/dictionary.json";

    std::unique_ptr<DictionaryManager> open() { return std::make_unique<DictionaryManager>(path, nullptr, clock, debug); }
    void write(const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& p) const
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList aside(const QString& pattern) const { return QDir(QFileInfo(path).absolutePath()).entryList({pattern}); }
};
}

TEST(DictionaryEntryRecord, NormalisingInitialiser)
{
    auto e = DictionaryEntry::make("  Eye Phone\t", "  iPhone Pro ");
    EXPECT_EQ(e.originalText, QString("eye phone"));
    EXPECT_EQ(e.correctedText, QString("iPhone Pro"));
    EXPECT_TRUE(e.isEnabled);
    EXPECT_EQ(DictionaryEntry::make("\u00A0Word\u2003", "x").originalText, QString("word")); // Unicode spaces trim
    EXPECT_EQ(DictionaryEntry::make("two\nlines\n", "x").originalText, QString("two\nlines\n"));  // line breaks stay
    ASSERT_EQ(DictionaryEntry::examples().size(), 5);
    EXPECT_EQ(DictionaryEntry::examples()[0].correctedText, QString("GitHub"));
}

TEST(DictionaryEntryRecord, FileFormReadsLeniently)
{
    const QDateTime now(QDate(2026, 2, 2), QTime(1, 2, 3), Qt::UTC);
    auto only = DictionaryEntry::fromJson(QJsonObject{{"id", kId1}}, now);
    ASSERT_TRUE(only);
    EXPECT_EQ(only->originalText, QString());
    EXPECT_TRUE(only->isEnabled);
    EXPECT_EQ(only->lastModified, now);
    auto nulls = DictionaryEntry::fromJson(QJsonObject{{"id", kId1}, {"originalText", QJsonValue::Null}, {"isEnabled", QJsonValue::Null}}, now);
    ASSERT_TRUE(nulls);
    EXPECT_TRUE(nulls->isEnabled);
    auto dated = DictionaryEntry::fromJson(QJsonObject{{"id", QString(kId1).toLower()}, {"lastModified", "2025-01-31T09:05:00Z"}}, now);
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->lastModified, QDateTime(QDate(2025, 1, 31), QTime(9, 5), Qt::UTC));
    EXPECT_EQ(dated->toJson()["id"].toString(), QString(kId1)); // written upper-case

    const QJsonObject rejected[] = {
        QJsonObject{{"originalText", "no id"}},
        QJsonObject{{"id", "not-a-uuid"}},
        QJsonObject{{"id", kId1}, {"isEnabled", "yes"}},
        QJsonObject{{"id", kId1}, {"originalText", 5}},
        QJsonObject{{"id", kId1}, {"lastModified", "2025-01-31T09:05:00.250Z"}},
        QJsonObject{{"id", kId1}, {"lastModified", "2025-01-31T10:05:00+01:00"}},
        QJsonObject{{"id", kId1}, {"lastModified", 12345}},
    };
    for (const auto& o : rejected)
        EXPECT_FALSE(DictionaryEntry::fromJson(o, now)) << QJsonDocument(o).toJson().toStdString();
}

TEST_F(DictionaryFiles, AddedEntriesLoadBackWithFlagsAndTimesToTheSecond)
{
    {
        auto m = open();
        m->addEntry(DictionaryEntry::make("eye phone", "iPhone"));
        auto off = DictionaryEntry::make("mac book", "MacBook", false);
        m->addEntry(off);
    }
    const QJsonArray onDisk = QJsonDocument::fromJson(read(path)).array();
    ASSERT_EQ(onDisk.size(), 2);
    EXPECT_EQ(onDisk[0].toObject()["lastModified"].toString(), QString("2025-01-31T09:05:00Z"));
    EXPECT_FALSE(read(path).contains('\n')) << "written compactly";
    auto reopened = open();
    ASSERT_EQ(reopened->entries().size(), 2);
    EXPECT_EQ(reopened->entries()[0].originalText, QString("eye phone"));
    EXPECT_FALSE(reopened->entries()[1].isEnabled);
    EXPECT_EQ(reopened->entries()[1].lastModified, QDateTime(QDate(2025, 1, 31), QTime(9, 5), Qt::UTC));
    EXPECT_TRUE(aside("*-*").isEmpty());
}

TEST_F(DictionaryFiles, OneBadRecordIsSkippedAndTheOriginalKeptAside)
{
    const QByteArray original = QByteArray(R"([{"id":")") + kId1 + R"(","originalText":"eye phone","correctedText":"iPhone"},)"
                                + R"({"originalText":"lost id"},{"id":")" + kId2 + R"(","originalText":"k8s","correctedText":"Kubernetes","isEnabled":false}])";
    write(original);
    auto m = open();
    ASSERT_EQ(m->entries().size(), 2);
    EXPECT_EQ(m->entries()[1].correctedText, QString("Kubernetes"));
    const QStringList kept = aside("dictionary.json.bad-records-*");
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(read(QFileInfo(path).absolutePath() + "/" + kept[0]), original);
    EXPECT_EQ(QJsonDocument::fromJson(read(path)).array().size(), 2) << "the good records were written back";
    m.reset();
    auto again = open();
    EXPECT_EQ(aside("dictionary.json.bad-records-*").size(), 1) << "no second copy on the next start";
}

TEST_F(DictionaryFiles, AFileThatIsNotAListIsMovedAsideNeverOverwritten)
{
    write("{\"truncated\": ");
    auto m = open();
    EXPECT_TRUE(m->entries().isEmpty());
    ASSERT_EQ(aside("dictionary.json.unreadable-*").size(), 1);
    m->addEntry(DictionaryEntry::make("a", "b"));
    EXPECT_EQ(read(QFileInfo(path).absolutePath() + "/" + aside("dictionary.json.unreadable-*")[0]), QByteArray("{\"truncated\": "));
}

TEST_F(DictionaryFiles, UpdateAndDeleteFollowTheirRules)
{
    auto m = open();
    auto a = DictionaryEntry::make("a", "A");
    m->addEntry(a);
    m->addEntry(a); // a second element with the same id: both apply
    EXPECT_EQ(m->applyCorrections("a"), QString("A"));
    auto stranger = DictionaryEntry::make("x", "y");
    const QByteArray before = read(path);
    clock.advance(5s);
    m->updateEntry(stranger);
    EXPECT_EQ(read(path), before) << "an unknown id neither writes nor pushes";
    auto edited = a;
    edited.correctedText = "Alpha";
    m->updateEntry(edited);
    EXPECT_EQ(m->entries()[0].correctedText, QString("Alpha"));
    EXPECT_EQ(m->entries()[1].correctedText, QString("A")) << "only the first match is replaced";
    EXPECT_EQ(m->entries()[0].lastModified, QDateTime(QDate(2025, 1, 31), QTime(9, 5, 5), Qt::UTC));
    m->deleteEntry(a);
    EXPECT_TRUE(m->entries().isEmpty());
    m->deleteEntry(stranger);
    EXPECT_TRUE(m->syncManager().deletedIDs().contains(JsonCodec::uuidText(stranger.id)));
    EXPECT_EQ(read(path), QByteArray("[]"));
}

TEST(DictionaryCorrections, FollowThePhraseRule)
{
    FakeClock clock;
    DebugConsole debug{clock};
    struct Case {
        QList<std::pair<QString, QString>> entries;
        QString input;
        QString expected;
    } cases[] = {
        {{}, "eye phone", "eye phone"},
        {{{"eye phone", "iPhone"}}, "My Eye Phone and EYE PHONE", "My iPhone and iPhone"},
        {{{"eye phone", "iPhone"}}, "eyephone, eye phones, eye  phone", "eyephone, eye phones, eye  phone"},
        {{{"c++", "C++"}}, "c++x", "C++x"},
        {{{"c++", "C++"}}, "c++ is", "c++ is"},
        {{{"price", "$1 \\ $0"}}, "the price", "the $1 \\ $0"},
        {{{"", "nothing"}}, "text", "text"},
        {{{"foo", "bar"}, {"bar", "baz"}}, "foo", "baz"},
        {{{"bar", "baz"}, {"foo", "bar"}}, "foo", "bar"},
        {{{"a.b", "X"}}, "a.b axb", "X axb"},
    };
    for (const auto& c : cases) {
        DictionaryManager m(TestSupport::homeFolder() + "/c/dictionary.json", nullptr, clock, debug);
        for (const auto& [from, to] : c.entries)
            m.addEntry(DictionaryEntry::make(from, to));
        EXPECT_EQ(m.applyCorrections(c.input), c.expected) << c.input.toStdString();
        for (const auto& e : QList<DictionaryEntry>(m.entries()))
            m.deleteEntry(e);
    }
    DictionaryManager m(TestSupport::homeFolder() + "/d/dictionary.json", nullptr, clock, debug);
    auto off = DictionaryEntry::make("eye phone", "iPhone", false);
    m.addEntry(off);
    EXPECT_EQ(m.applyCorrections("eye phone"), QString("eye phone"));
}
