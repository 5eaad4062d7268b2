#include "Platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "TestSupport.h"

using E = SettingsStore::Error;

TEST(SettingsStore, AbsentAndWrongTypeAreTold)
{
    SettingsStore s;
    EXPECT_EQ(s.boolValue("k").error(), E::Absent);
    s.setBool("flag", true);
    s.setInt("count", 3);
    s.setString("name", "x");
    // A boolean is never read from a number or a string, nor a number from a boolean.
    EXPECT_EQ(s.intValue("flag").error(), E::WrongType);
    EXPECT_EQ(s.boolValue("count").error(), E::WrongType);
    EXPECT_EQ(s.boolValue("name").error(), E::WrongType);
    EXPECT_EQ(s.doubleValue("flag").error(), E::WrongType);
    EXPECT_EQ(s.intValue("name").error(), E::WrongType);
    // An integer widens to a double, a double never narrows to an integer.
    EXPECT_DOUBLE_EQ(*s.doubleValue("count"), 3.0);
    s.setDouble("ratio", 2.0);
    EXPECT_EQ(s.intValue("ratio").error(), E::WrongType);
    EXPECT_EQ(s.boolOr("count", true), true);
}

TEST(SettingsStore, EveryTypeSurvivesTheFile)
{
    const QString path = TestSupport::homeFolder() + "/cfg/settings.json";
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    {
        SettingsStore s(path);
        s.setBool("b", false);
        s.setInt("i", std::numeric_limits<qint64>::max() / 1024);
        s.setDouble("d", 2.0);
        s.setString("s", "Grüße 👋");
        s.setDate("t", when);
        s.setData("x", QByteArray("\x00\x01\xff", 3));
        s.setStringList("l", {"a", "", "c"});
        s.setDictionary("m", QJsonObject{{"k", 1}, {"n", QJsonObject{{"deep", true}}}});
    }
    SettingsStore s(path);
    EXPECT_EQ(*s.boolValue("b"), false);
    EXPECT_EQ(*s.intValue("i"), std::numeric_limits<qint64>::max() / 1024);
    EXPECT_EQ(s.typeOf("d"), SettingsStore::Type::Double); // 2.0 stays a double
    EXPECT_EQ(*s.stringValue("s"), QString("Grüße 👋"));
    EXPECT_EQ(s.dateValue("t")->toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
    EXPECT_EQ(*s.dataValue("x"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(*s.stringListValue("l"), QStringList({"a", "", "c"}));
    EXPECT_TRUE(s.dictionaryValue("m")->value("n").toObject().value("deep").toBool());
}

TEST(SettingsStore, ChangedSignalAndRemove)
{
    SettingsStore s;
    QSignalSpy spy(&s, &SettingsStore::changed);
    s.setInt("a", 1);
    s.remove("a");
    s.remove("a"); // nothing to remove: no signal
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QString("a"));
    EXPECT_FALSE(s.contains("a"));
}

TEST(SettingsStore, UnreadableFileIsKeptAsideNotOverwritten)
{
    const QString dir = TestSupport::homeFolder();
    const QString path = dir + "/settings.json";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();
    SettingsStore s(path);
    EXPECT_TRUE(s.keys().isEmpty());
    const QStringList aside = QDir(dir).entryList({"settings.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir + "/" + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));
}

TEST(SettingsStore, ValuesOfTheWrongKindAreKeptAsideBeforeTheFileIsRewritten)
{
    const QString dir = TestSupport::homeFolder();
    const QString path = dir + "/settings.json";
    const QByteArray original = R"({"version":1,"values":{
        "good":{"type":"bool","value":true},
        "count":{"type":"int","value":3},
        "half":{"type":"int","value":1.5},
        "flag":{"type":"bool","value":"yes"},
        "names":{"type":"stringList","value":["a",2]},
        "odd":{"type":"colour","value":"red"},
        "label":{"type":"string","value":"kept"}}})";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(original);
    f.close();
    {
        SettingsStore s(path);
        EXPECT_EQ(s.keys(), (QStringList{"count", "good", "label"}));
    }
    {
        SettingsStore again(path); // a second start before any write keeps no second copy
        again.setBool("good", false);
        again.setInt("count", 4);
    }
    const QStringList aside = QDir(dir).entryList({"settings.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir + "/" + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original);
    SettingsStore reread(path);
    EXPECT_EQ(reread.intOr("count", 0), 4);
    EXPECT_EQ(reread.stringOr("label", {}), QStringLiteral("kept"));
}

TEST(SettingsStore, SharedInstanceLivesInTheTestsHome)
{
    SettingsStore::shared().setString("k", "v");
    EXPECT_TRUE(SettingsStore::shared().filePath().startsWith(TestSupport::homeFolder()));
    EXPECT_TRUE(QFile::exists(SettingsStore::shared().filePath()));
}
