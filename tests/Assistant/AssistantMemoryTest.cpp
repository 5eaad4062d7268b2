#include "Assistant/AssistantMemoryContext.h"
#include "AutoComplete/UserEntityProfile.h"
#include "Platform/AppPaths.h"
#include "Platform/JsonCodec.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
using Kind = UserEntityProfile::EntityRecord::Kind;
const QDateTime kMemoryNow(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

UserEntityProfile::EntityRecord record(const QString& value, Kind kind, double daysAgo, qint64 count)
{
    const QDateTime seen = kMemoryNow.addMSecs(qint64(-daysAgo * 86400000.0));
    return {value, kind, seen, seen, count};
}

QSet<QString> set(const QStringList& l) { return QSet<QString>(l.begin(), l.end()); }
}

TEST(AssistantMemory, Keywords)
{
    const std::pair<std::optional<QString>, QStringList> cases[] = {
        {QString("to be or not"), {"not"}},
        {QString("E-mail: Ada.Lovelace, Example Ltd"), {"mail", "ada", "lovelace", "example", "ltd"}},
        {QString("2026-10-06"), {"2026"}},
        {QString("a, b; of to!"), {}},
        {std::nullopt, {}},
        {QString("ÉCOLE Zürich"), {"école", "zürich"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(AssistantMemoryContext::keywords(text), set(expected)) << text.value_or("<none>").toStdString();
}

TEST(AssistantMemory, RankingWeighsAgeAppAndKeyword)
{
    UserEntityProfile::Bundles bundles;
    bundles.insert("org.app.mail", {"org.app.mail", {record("Ada Lovelace", Kind::person, 30, 4)}});
    auto weight = [&](std::optional<QString> query, std::optional<QString> app) {
        const auto items = AssistantMemoryContext::matchingItems(bundles, query, app, 10, kMemoryNow);
        return items.isEmpty() ? -1.0 : items.first().weight;
    };
    EXPECT_DOUBLE_EQ(weight(std::nullopt, std::nullopt), 2.0);
    EXPECT_DOUBLE_EQ(weight(QString("lovelace?"), std::nullopt), 102.0);
    EXPECT_DOUBLE_EQ(weight(QString("ada lovelace"), QString("org.app.mail")), 103.0); // app factor before the bonus
    EXPECT_DOUBLE_EQ(weight(std::nullopt, QString("org.app.Mail")), 2.0);              // exact key only

    UserEntityProfile::Bundles future;
    future.insert("a", {"a", {record("Paris", Kind::place, -3, 7)}});
    EXPECT_DOUBLE_EQ(AssistantMemoryContext::matchingItems(future, {}, {}, 5, kMemoryNow).first().weight, 7.0);
    EXPECT_TRUE(AssistantMemoryContext::matchingItems(future, {}, {}, 0, kMemoryNow).isEmpty());
}

TEST(AssistantMemory, MergesByKindAndLowercasedValue)
{
    UserEntityProfile::Bundles bundles;
    bundles.insert("a", {"a", {record("Example Ltd", Kind::organization, 0, 3), record("Zed", Kind::person, 0, 1)}});
    bundles.insert("b", {"b", {record("example ltd", Kind::organization, 0, 2), record("Example Ltd", Kind::person, 0, 1),
                               record("Amy", Kind::person, 0, 1)}});
    const auto items = AssistantMemoryContext::matchingItems(bundles, {}, {}, 10, kMemoryNow);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].kind, QString("organization"));
    EXPECT_DOUBLE_EQ(items[0].weight, 5.0);
    // Equal weights in ascending order of value.
    EXPECT_EQ(items[1].value, QString("Amy"));
    EXPECT_EQ(items[2].value, QString("Example Ltd"));
    EXPECT_EQ(items[2].kind, QString("person"));
    EXPECT_EQ(items[3].value, QString("Zed"));
    EXPECT_EQ(AssistantMemoryContext::matchingItems(bundles, {}, {}, 2, kMemoryNow).size(), 2);
}

TEST(AssistantMemory, LinesHitsAndFilter)
{
    const QList<AssistantMemoryContext::Item> items{{"person", "Ada", 1}, {"place", "Paris", 1}};
    EXPECT_EQ(AssistantMemoryContext::formatLines(items), QString("- person: Ada\n- place: Paris"));
    EXPECT_EQ(AssistantMemoryContext::formatLines({}), QString());
    const auto hits = AssistantMemoryContext::hitsFor(items);
    EXPECT_EQ(hits[1], (AssistantReadHit{"place|Paris", "Place", "Paris", std::nullopt}));
    EXPECT_TRUE(AssistantMemoryContext::filterHits(hits, QString("to ad pa")).isEmpty());
    const auto kept = AssistantMemoryContext::filterHits(hits, QString("paris trip"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].snippet, QString("Paris"));
    EXPECT_EQ(AssistantMemoryContext::filterHits(hits, QString("place")).size(), 1); // the title counts too
}

TEST(AssistantMemory, ReadHitsComeFromTheStoredProfileAtMostTwelve)
{
    QJsonArray records;
    const double seen = JsonCodec::referenceSeconds(QDateTime::currentDateTimeUtc());
    for (int i = 0; i < 15; ++i)
        records.append(QJsonObject{{"value", QString("Person %1").arg(i)}, {"kind", "person"}, {"firstSeen", seen},
                                   {"lastSeen", seen}, {"count", i + 1}});
    QDir().mkpath(AppPaths::dataFolder());
    QFile file(QDir(AppPaths::dataFolder()).filePath("EntityProfile.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"org.app", QJsonObject{{"bundleId", "org.app"}, {"records", records}}}}).toJson());
    file.close();

    const auto hits = AssistantMemoryContext::readHits(QString("nothing matches"));
    ASSERT_EQ(hits.size(), 12);
    EXPECT_EQ(hits[0].id, QString("person|Person 14"));
    EXPECT_EQ(hits[0].title, QString("Person"));
}
