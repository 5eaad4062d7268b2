// Learned names per app on an injected clock: decay and pruning, case merging, the global key,
// lookup order, the prompt section, one write per burst, a bad file kept aside; and the
// extraction of names, e-mail addresses and dates from text (with a scripted tagger and with
// our own).

#include <gtest/gtest.h>

#include "AutoComplete/NameTagger.h"
#include "AutoComplete/UserEntityProfile.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using Kind = UserEntityProfile::EntityRecord::Kind;
using Lists = UserEntityProfile::EntityLists;

namespace {
class EntityProfileTest : public ::testing::Test {
protected:
    QString path = QDir(TestSupport::homeFolder()).filePath(QStringLiteral("data/EntityProfile.json"));
    FakeClock clock;
    std::unique_ptr<UserEntityProfile> make() { return std::make_unique<UserEntityProfile>(path, clock); }
    QByteArray file() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
}

TEST_F(EntityProfileTest, RecordsAgeOutAfterAbout130DaysSeenOnce)
{
    struct Case {
        double days;
        bool kept;
    };
    for (const Case c : {Case{129, true}, Case{130, false}}) {
        QFile::remove(path);
        auto profile = make();
        profile->learnEntities(Lists{{QStringLiteral("Anna")}, {}, {}, {}, {}}, QStringLiteral("app"));
        clock.advanceSeconds(c.days * 86400);
        profile->learnEntities(Lists{{}, {}, {QStringLiteral("Paris")}, {}, {}}, QStringLiteral("app"));
        EXPECT_EQ(profile->entities(QStringLiteral("app"), 5).people.contains(QStringLiteral("Anna")), c.kept) << c.days;
    }
    UserEntityProfile::EntityRecord thrice{QStringLiteral("x"), Kind::person, {}, clock.now().addDays(-177), 3};
    EXPECT_GE(UserEntityProfile::relevance(thrice, clock.now()), 0.05);
    thrice.lastSeen = clock.now().addDays(1);
    EXPECT_DOUBLE_EQ(UserEntityProfile::relevance(thrice, clock.now()), 3) << "a future sighting counts as now";
}

TEST_F(EntityProfileTest, CaseMergesKindsApartAndTheGlobalKey)
{
    auto profile = make();
    profile->learnEntities(Lists{{}, {QStringLiteral("acme corp")}, {}, {}, {}}, QStringLiteral("app"));
    clock.advanceSeconds(60);
    profile->learnEntities(Lists{{QStringLiteral("Jordan")}, {QStringLiteral(" ACME CORP ")}, {QStringLiteral("Jordan")}, {}, {}},
                           QStringLiteral("app"));
    const auto& records = profile->bundles().value(QStringLiteral("app")).records;
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].value, QStringLiteral("acme corp"));
    EXPECT_EQ(records[0].count, 2);
    EXPECT_EQ(records[0].lastSeen, clock.now());
    EXPECT_EQ(records[1].kind, Kind::person);
    EXPECT_EQ(records[2].kind, Kind::place);

    profile->learnEntities(Lists{{QStringLiteral("Sam")}, {}, {}, {}, {}}, std::nullopt);
    EXPECT_TRUE(profile->bundles().contains(QStringLiteral("__global__")));
    EXPECT_FALSE(profile->entities(QStringLiteral("app"), 5).people.contains(QStringLiteral("Sam")));
    EXPECT_EQ(profile->totalRecordCount(), 4);

    // Blank values store the bundle without records; empty lists change nothing.
    profile->learnEntities(Lists{{QStringLiteral("  ")}, {}, {}, {}, {}}, QStringLiteral("other"));
    EXPECT_TRUE(profile->bundles().value(QStringLiteral("other")).records.isEmpty());
    EXPECT_TRUE(profile->bundles().contains(QStringLiteral("other")));
    const auto before = profile->bundles();
    profile->learnEntities(Lists{}, QStringLiteral("third"));
    EXPECT_EQ(profile->bundles(), before);
}

TEST_F(EntityProfileTest, LookupStrongestFirstThenLearningOrder)
{
    auto profile = make();
    const QStringList names{"P1", "P2", "P3", "P4", "P5", "P6", "P7"};
    profile->learnEntities(Lists{names, {}, {}, {}, {}}, QStringLiteral("app"));
    profile->learnEntities(Lists{{QStringLiteral("P7"), QStringLiteral("P6")}, {}, {}, {}, {}}, QStringLiteral("app"));
    EXPECT_EQ(profile->entities(QStringLiteral("app"), 5).people, (QStringList{"P6", "P7", "P1", "P2", "P3"}));
    EXPECT_EQ(UserEntityProfile::promptSection(Lists{{}, {}, {}, {}, {QStringLiteral("Monday"), QStringLiteral("May 3")}}),
              QStringLiteral("## Known entities from context (prefer these over guesses when relevant)\n- Dates: Monday, May 3"));
    EXPECT_EQ(UserEntityProfile::promptSection(Lists{}), QString());
}

TEST_F(EntityProfileTest, ABurstIsWrittenOnceFiveSecondsAfterItsLastChange)
{
    auto profile = make();
    profile->learnEntities(Lists{{QStringLiteral("Anna")}, {}, {}, {}, {}}, QStringLiteral("app"));
    clock.advanceSeconds(1);
    profile->learnEntities(Lists{{}, {}, {}, {QStringLiteral("a@b.io")}, {}}, QStringLiteral("app"));
    clock.advanceSeconds(4.9);
    EXPECT_FALSE(QFile::exists(path));
    clock.advanceSeconds(0.2);
    ASSERT_TRUE(QFile::exists(path));
    const QJsonObject top = QJsonDocument::fromJson(file()).object();
    const QJsonObject record = top.value(QStringLiteral("app")).toObject().value(QStringLiteral("records")).toArray().at(0).toObject();
    EXPECT_EQ(record.value(QStringLiteral("value")).toString(), QStringLiteral("Anna"));
    EXPECT_DOUBLE_EQ(record.value(QStringLiteral("firstSeen")).toDouble(), clock.now().toMSecsSinceEpoch() / 1000.0 - 978307200.0 - 6.1);
    EXPECT_FALSE(profile->isDirty());

    // Read back; "Forget all" writes "{}".
    auto again = make();
    EXPECT_EQ(again->totalRecordCount(), 2);
    again->setBundles({});
    again->scheduleSave();
    clock.advanceSeconds(5);
    EXPECT_EQ(file(), QByteArray("{}"));
}

TEST_F(EntityProfileTest, AnUnreadableFileIsKeptAsideNotReplaced)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray bad = R"({"app":{"bundleId":"app","records":[{"value":"x","kind":"alien","firstSeen":1,"lastSeen":1,"count":1}]}})";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bad);
    }
    auto profile = make();
    EXPECT_EQ(profile->totalRecordCount(), 0);
    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("EntityProfile.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(path).absolutePath() + QLatin1Char('/') + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bad);
    profile->learnEntities(Lists{{QStringLiteral("Anna")}, {}, {}, {}, {}}, QStringLiteral("app"));
    profile->flush();
    EXPECT_TRUE(file().contains("Anna"));
}

// ---- extraction ----------------------------------------------------------------------------

namespace {
class ScriptedTagger : public NameTagger {
public:
    QList<Token> tokens;
    mutable int calls = 0;
    QList<Token> tag(const QString&) const override
    {
        ++calls;
        return tokens;
    }
};
}

TEST(EntityExtraction, PatternsAndPlausibility)
{
    ScriptedTagger tagger;
    EXPECT_TRUE(UserEntityProfile::extractEntities({}, 5, &tagger).isEmpty());
    EXPECT_TRUE(UserEntityProfile::extractEntities({QString()}, 5, &tagger).isEmpty());
    EXPECT_EQ(tagger.calls, 0) << "nothing to tag";

    const QString text = QStringLiteral("Dear Dr. Smith,\nmeet on 2026-03-04 or March 5, 2026 or 3/4/26, Friday. "
                                        "Mail A@x.io, a@X.io and b@y.org. dear mr. Low. Hello Ann Bee Cee Dee");
    const Lists l = UserEntityProfile::extractEntities({text}, 5, &tagger);
    EXPECT_EQ(l.people, (QStringList{"Dr. Smith", "Ann Bee Cee"}));
    EXPECT_EQ(l.emails, (QStringList{"A@x.io", "b@y.org"}));
    EXPECT_EQ(l.dates, (QStringList{"March 5, 2026", "3/4/26", "2026-03-04", "Friday"}));

    struct Case {
        const char* text;
        bool plausible;
    };
    for (const Case c : {Case{"IBM", false}, Case{"NASA", true}, Case{"U.S.A", true}, Case{"A", false}, Case{"3M Company", false},
                         Case{"Ok", true}})
        EXPECT_EQ(UserEntityProfile::isPlausibleEntity(QString::fromLatin1(c.text)), c.plausible) << c.text;
    EXPECT_FALSE(UserEntityProfile::isPlausibleEntity(QString(61, QLatin1Char('a'))));

    const QStringList eight{"a1@x.io", "a2@x.io", "a3@x.io", "a4@x.io", "a5@x.io", "a6@x.io", "a7@x.io", "a8@x.io"};
    EXPECT_EQ(UserEntityProfile::extractEntities({eight.join(QLatin1Char(' '))}, 5, &tagger).emails, eight.mid(0, 5));
}

TEST(EntityExtraction, TaggedNamesAreCleanedAndMerged)
{
    ScriptedTagger tagger;
    using T = NameTagger::Tag;
    tagger.tokens = {{QStringLiteral("Anna"), T::personalName},      {QStringLiteral("Anna Monday"), T::personalName},
                     {QStringLiteral("Jo"), T::personalName},        {QStringLiteral("Jo Park"), T::personalName},
                     {QStringLiteral("May"), T::personalName},       {QStringLiteral("acme"), T::organizationName},
                     {QStringLiteral("big co"), T::organizationName}, {QStringLiteral("Oslo"), T::placeName},
                     {QStringLiteral("XYZ"), T::organizationName},   {QStringLiteral("Ghost"), T::other}};
    const Lists l = UserEntityProfile::extractEntities({QStringLiteral("anything")}, 5, &tagger);
    EXPECT_EQ(l.people, (QStringList{"Anna", "Jo Park", "May"}));
    EXPECT_EQ(l.organizations, QStringList{"big co"});
    EXPECT_EQ(l.places, QStringList{"Oslo"});
    EXPECT_EQ(UserEntityProfile::trimTrailingCalendarWords(QStringLiteral("Anna Monday")), QStringLiteral("Anna"));
    EXPECT_EQ(UserEntityProfile::trimTrailingCalendarWords(QStringLiteral("Monday")), QStringLiteral("Monday"));
}

TEST(EntityExtraction, OurTaggerFindsCapitalisedRuns)
{
    const NameTagger tagger;
    using T = NameTagger::Tag;
    EXPECT_EQ(tagger.tag(QStringLiteral("Yesterday I met Maria Lopez at the office of Northwind Labs in Lisbon. The end.")),
              (QList<NameTagger::Token>{{QStringLiteral("Maria Lopez"), T::personalName},
                                        {QStringLiteral("Northwind Labs"), T::organizationName},
                                        {QStringLiteral("Lisbon"), T::placeName}}));
    const Lists l = UserEntityProfile::extractEntities({QStringLiteral("Thanks, Maria Lopez from Northwind Labs")}, 5);
    EXPECT_EQ(l.people, QStringList{"Maria Lopez"});
    EXPECT_EQ(l.organizations, QStringList{"Northwind Labs"});
}
