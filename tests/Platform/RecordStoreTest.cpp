#include "Platform/Database.h"
#include "Platform/RecordStore.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {
struct Note {
    qint64 persistentId = 0;
    QString title;
    qint64 rank = 0;
    bool done = false;
    QDateTime when = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    std::optional<QString> tag;
    QStringList labels;

    static const RecordSchema& recordSchema()
    {
        using T = RecordSchema::ColumnType;
        static const RecordSchema schema{"Note",
                                         {{"title", T::Text, QString()},
                                          {"rank", T::Integer, qint64(0)},
                                          {"done", T::Bool, false},
                                          {"when", T::Date, QVariant()},
                                          {"tag", T::Text, QVariant(), true},
                                          {"labels", T::StringList, QStringList()}}};
        return schema;
    }
    QVariantMap recordValues() const
    {
        return {{"title", title}, {"rank", rank}, {"done", done}, {"when", when}, {"tag", tag ? QVariant(*tag) : QVariant()}, {"labels", labels}};
    }
    static Note fromRecordValues(const QVariantMap& v)
    {
        Note n;
        n.title = v["title"].toString();
        n.rank = v["rank"].toLongLong();
        n.done = v["done"].toBool();
        n.when = v["when"].toDateTime();
        if (!v["tag"].isNull())
            n.tag = v["tag"].toString();
        n.labels = v["labels"].toStringList();
        return n;
    }
};

struct Records : testing::Test {
    std::unique_ptr<Database> db = std::move(*Database::open(TestSupport::homeFolder() + "/r.sqlite"));
    RecordStore store{*db};
    void SetUp() override
    {
        ASSERT_TRUE(store.prepare(Note::recordSchema()));
        const char* titles[] = {"alpha", "Beta", "100% sure", "under_score", "Robert'); DROP TABLE \"Note\";--"};
        for (int i = 0; i < 5; ++i) {
            Note n{0, titles[i], 5 - i, i % 2 == 0, QDateTime(QDate(2025, 1, 1 + i), QTime(0, 0), Qt::UTC),
                   i == 1 ? std::optional<QString>("x") : std::nullopt, {QString::number(i)}};
            ASSERT_TRUE(store.insert(n));
        }
    }
    QStringList titles(const FetchDescriptor& d)
    {
        QStringList out;
        const auto notes = store.fetch<Note>(d).value();
        for (const auto& n : notes)
            out << n.title;
        return out;
    }
};
}

TEST_F(Records, PredicatesSortAndLimitWithEveryValueBound)
{
    using P = Predicate;
    struct Case {
        const char* name;
        FetchDescriptor descriptor;
        QStringList expected;
    } cases[] = {
        {"all in insertion order", {}, {"alpha", "Beta", "100% sure", "under_score", "Robert'); DROP TABLE \"Note\";--"}},
        {"bool", {P::equals("done", true)}, {"alpha", "100% sure", "Robert'); DROP TABLE \"Note\";--"}},
        {"quote in a value is just text", {P::equals("title", "Robert'); DROP TABLE \"Note\";--")}, {"Robert'); DROP TABLE \"Note\";--"}},
        {"sort descending with limit", {P(), {{"rank", false}}, 2}, {"alpha", "Beta"}},
        {"offset", {P(), {{"rank", true}}, 2, 1}, {"under_score", "100% sure"}},
        {"date comparison", {P::compare("when", P::Op::GreaterOrEqual, QDateTime(QDate(2025, 1, 4), QTime(0, 0), Qt::UTC))}, {"under_score", "Robert'); DROP TABLE \"Note\";--"}},
        {"contains folds case", {P::containsText("title", "bet")}, {"Beta"}},
        {"percent matches itself", {P::containsText("title", "0%")}, {"100% sure"}},
        {"underscore matches itself", {P::containsText("title", "r_s")}, {"under_score"}},
        {"null", {P::isNull("tag") && P::compare("rank", P::Op::Greater, 3)}, {"alpha"}},
        {"not equal includes null", {P::notEquals("tag", "y")}, {"alpha", "Beta", "100% sure", "under_score", "Robert'); DROP TABLE \"Note\";--"}},
        {"or and not", {(P::equals("rank", 1) || P::equals("rank", 2)) && !P::equals("done", false)}, {"Robert'); DROP TABLE \"Note\";--"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(c.descriptor), c.expected) << c.name;
    EXPECT_EQ(store.fetchCount<Note>().value(), 5);
}

TEST_F(Records, UnknownColumnsAreRejectedNotSpliced)
{
    auto bad = store.fetch<Note>({Predicate::equals("title\" OR 1=1 --", "x")});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().error, Database::Error::Statement);
    EXPECT_FALSE(store.fetch<Note>({Predicate(), {{"nope", true}}}));
    EXPECT_FALSE(store.insertValues(Note::recordSchema(), {{"evil", 1}}));
}

TEST_F(Records, SaveDeleteAndChangeSignals)
{
    QSignalSpy changed(&store, &RecordStore::changed);
    auto notes = store.fetch<Note>().value();
    notes[0].title = "changed";
    notes[0].labels = {"a", "b"};
    ASSERT_TRUE(store.save(notes[0]));
    ASSERT_TRUE(store.remove(notes[1]));
    EXPECT_EQ(changed.count(), 2);
    auto again = store.fetch<Note>().value();
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[0].title, QString("changed"));
    EXPECT_EQ(again[0].labels, (QStringList{"a", "b"}));
    Note ghost;
    ghost.persistentId = 999;
    EXPECT_FALSE(store.updateValues(Note::recordSchema(), 999, ghost.recordValues()));
    EXPECT_EQ(store.deleteWhere(Note::recordSchema(), Predicate::equals("done", true)).value(), 3);
}

TEST_F(Records, AFailedTransactionLeavesNothingAndAnnouncesNothing)
{
    QSignalSpy changed(&store, &RecordStore::changed);
    auto result = store.transaction([&]() -> Database::Result<void> {
        Note n;
        n.title = "temp";
        if (auto ok = store.insert(n); !ok)
            return ok;
        return std::unexpected(Database::Failure{Database::Error::Other, 0, "stop"});
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(store.fetchCount<Note>().value(), 5);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(Records, TablesFromAnEarlierSchemaGainNewColumnsWithDefaults)
{
    ASSERT_TRUE(db->execute("CREATE TABLE \"Old\" (\"_pk\" INTEGER PRIMARY KEY AUTOINCREMENT, \"title\" TEXT)"));
    ASSERT_TRUE(db->execute("INSERT INTO \"Old\" (\"title\") VALUES (?)", {QString("kept")}));
    RecordSchema schema = Note::recordSchema();
    schema.entity = "Old";
    ASSERT_TRUE(store.prepare(schema));
    auto rows = store.fetchValues(schema, {}).value();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].second["title"].toString(), QString("kept"));
    EXPECT_EQ(rows[0].second["rank"].toLongLong(), 0);
    EXPECT_TRUE(rows[0].second["tag"].isNull());
}

TEST(DatabaseErrors, MapSqliteCodes)
{
    auto db = Database::open(TestSupport::homeFolder() + "/missing/dir/x.sqlite");
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().error, Database::Error::CannotOpen);
    auto mem = Database::openInMemory();
    ASSERT_TRUE(mem);
    EXPECT_EQ((*mem)->query("SELECT ?", {}).error().error, Database::Error::Statement); // placeholder without value
    EXPECT_EQ((*mem)->execute("SELEC nonsense").error().error, Database::Error::Statement);
}
