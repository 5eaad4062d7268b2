#include "Base/DebugConsole.h"
#include "TextProcessing/SnippetManager.h"
#include "TextProcessing/SnippetSyncManager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "FakeClock.h"

namespace {
const char* kId1 = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
const char* kId2 = "1B4E28BA-2FA1-11D2-883F-0016D3CCA427";

struct SnippetFiles : testing::Test {
    FakeClock clock{QDateTime(QDate(2025, 6, 1), QTime(8, 0, 0, 400), Qt::UTC)};
    DebugConsole debug{clock};
    QString path = TestSupport::homeFolder() + "/data/Halcyra/snippets.json";

    std::unique_ptr<SnippetManager> open() { return std::make_unique<SnippetManager>(path, nullptr, clock, debug); }
    void write(const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QJsonArray onDisk() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).array() : QJsonArray();
    }
};
}

TEST(SnippetRecord, NormalisingInitialiser)
{
    struct Case {
        QString dotPhrase;
        QString expected;
    } dots[] = {{"Sig", ".sig"}, {" sig ", ".sig"}, {". s i g", ".sig"}, {"", ""}, {" My Sig ", ".mysig"}, {".Sig", ".sig"}, {"a\tb", ".a\tb"}};
    for (const auto& c : dots)
        EXPECT_EQ(Snippet::make("t", "c", c.dotPhrase, "").dotPhrase, c.expected) << c.dotPhrase.toStdString();
    auto s = Snippet::make("  Title ", "\tBody text \n", "", "  Add My EMAIL ");
    EXPECT_EQ(s.title, QString("Title"));
    EXPECT_EQ(s.content, QString("Body text \n"));
    EXPECT_EQ(s.voiceTrigger, QString("add my email"));
    ASSERT_EQ(Snippet::examples().size(), 4);
    EXPECT_EQ(Snippet::examples()[3].dotPhrase, QString(".intro"));
}

TEST(SnippetRecord, OlderFileFormAndRejectedRecords)
{
    const QDateTime now(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    auto legacy = Snippet::fromJson(QJsonObject{{"id", kId1}, {"triggerPhrase", "My Sig"}, {"expansion", "Best, Ada"}}, now);
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->title, QString("My Sig"));
    EXPECT_EQ(legacy->voiceTrigger, QString("My Sig")) << "older records are not normalised";
    EXPECT_EQ(legacy->content, QString("Best, Ada"));
    EXPECT_EQ(legacy->dotPhrase, QString());
    EXPECT_TRUE(legacy->isEnabled);
    EXPECT_EQ(legacy->lastModified, now);
    const QJsonObject written = legacy->toJson();
    EXPECT_FALSE(written.contains("triggerPhrase"));
    EXPECT_FALSE(written.contains("expansion"));
    auto both = Snippet::fromJson(QJsonObject{{"id", kId1}, {"title", "New"}, {"triggerPhrase", "Old"}}, now);
    EXPECT_EQ(both->title, QString("New"));
    EXPECT_EQ(both->voiceTrigger, QString("Old"));

    EXPECT_FALSE(Snippet::fromJson(QJsonObject{{"title", "no id"}}, now));
    EXPECT_FALSE(Snippet::fromJson(QJsonObject{{"id", kId1}, {"content", true}}, now));
    EXPECT_FALSE(Snippet::fromJson(QJsonObject{{"id", kId1}, {"triggerPhrase", 3}}, now));
    EXPECT_FALSE(Snippet::fromJson(QJsonObject{{"id", kId1}, {"lastModified", "yesterday"}}, now));
}

TEST_F(SnippetFiles, LegacyFileWithOneBadRecordLoadsTheRestAndWritesCurrentKeys)
{
    write(QByteArray(R"([{"id":")") + kId1 + R"(","triggerPhrase":"sig","expansion":"Best, Ada"},{"id":"broken"},)"
          + R"({"id":")" + kId2 + R"(","title":"Addr","content":"1 Main St","dotPhrase":".addr","voiceTrigger":"my address","isEnabled":true,"lastModified":"2025-05-01T10:00:00Z"}])");
    auto m = open();
    ASSERT_EQ(m->snippets().size(), 2);
    EXPECT_EQ(m->snippets()[0].content, QString("Best, Ada"));
    EXPECT_EQ(m->snippets()[1].lastModified, QDateTime(QDate(2025, 5, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList({"snippets.json.bad-records-*"}).size(), 1);
    const QJsonArray disk = onDisk();
    ASSERT_EQ(disk.size(), 2);
    for (const auto& key : {"id", "title", "content", "dotPhrase", "voiceTrigger", "isEnabled", "lastModified"})
        EXPECT_TRUE(disk[0].toObject().contains(key)) << key;
    EXPECT_FALSE(disk[0].toObject().contains("triggerPhrase"));
    EXPECT_EQ(disk[0].toObject()["lastModified"].toString(), QString("2025-06-01T08:00:00Z"));

    m->addSnippet(Snippet::make("Hi", "Hello there", "hi", "say hi"));
    m.reset();
    auto reopened = open();
    ASSERT_EQ(reopened->snippets().size(), 3);
    EXPECT_EQ(reopened->snippets()[2].dotPhrase, QString(".hi"));
}

TEST_F(SnippetFiles, UpdateOfAnUnknownIdDoesNothing)
{
    auto m = open();
    m->addSnippet(Snippet::make("a", "b", "", "c"));
    const QJsonArray before = onDisk();
    m->updateSnippet(Snippet::make("x", "y", "", "z"));
    EXPECT_EQ(onDisk(), before);
    m->deleteSnippet(Snippet::make("x", "y", "", "z"));
    EXPECT_EQ(m->snippets().size(), 1);
    EXPECT_EQ(m->syncManager().deletedIDs().size(), 1);
}

TEST(SnippetExpansion, FollowsThePhraseRuleInListOrder)
{
    FakeClock clock;
    DebugConsole debug{clock};
    const QString intro = "Hey, would love to find some time to chat. Let me know what works for you!";
    struct Case {
        QList<Snippet> snippets;
        QString input;
        QString expected;
    } cases[] = {
        {{}, "add intro email", "add intro email"},
        {{Snippet::examples()[3]}, "please add intro email now", "please " + intro + " now"},
        {{Snippet::examples()[3]}, "Add Intro Email", intro},
        {{Snippet::examples()[3]}, "add intro emails", "add intro emails"},
        {{Snippet::make("t", "x", "", "")}, "anything", "anything"},
        {{Snippet::make("t", "x", "", "word", false)}, "word", "word"},
        {{Snippet::make("t", "cost $1 and \\n", "", "PRICE")}, "the price.", "the cost $1 and \\n."},
        {{Snippet::make("a", "see sig", "", "first"), Snippet::make("b", "Best, Ada", "", "sig")}, "first", "see Best, Ada"},
        {{Snippet::make("b", "Best, Ada", "", "sig"), Snippet::make("a", "see sig", "", "first")}, "first", "see sig"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SnippetManager m(TestSupport::homeFolder() + QString("/e%1/snippets.json").arg(i++), nullptr, clock, debug);
        for (const auto& s : c.snippets)
            m.addSnippet(s);
        EXPECT_EQ(m.expandVoiceTriggers(c.input), c.expected) << c.input.toStdString();
    }
}
