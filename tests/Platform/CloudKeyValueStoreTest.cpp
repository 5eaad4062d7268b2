#include "Platform/CloudKeyValueStore.h"
#include "Platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {
QString storeFile() { return TestSupport::homeFolder() + "/sync/store.json"; }

QJsonObject fileContents(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}
}

TEST(CloudKeyValueStoreFile, TwoInstancesOnOneFileSeeEachOthersChanges)
{
    CloudKeyValueStore a(storeFile()), b(storeFile());
    QSignalSpy aChanges(&a, &CloudKeyValueStore::externallyChanged);
    QSignalSpy bChanges(&b, &CloudKeyValueStore::externallyChanged);

    a.setString("userName", "Ada");
    ASSERT_TRUE(TestSupport::waitFor([&] { return bChanges.count() > 0; }));
    EXPECT_EQ(bChanges.takeFirst().at(0).toStringList(), QStringList{"userName"});
    EXPECT_EQ(b.string("userName"), std::optional<QString>("Ada"));

    b.setArray("list", QJsonArray{"x", "y"});
    ASSERT_TRUE(TestSupport::waitFor([&] { return aChanges.count() > 0; }));
    EXPECT_EQ(a.array("list"), std::optional<QJsonArray>(QJsonArray{"x", "y"}));
    TestSupport::pump(100ms);
    EXPECT_EQ(aChanges.count(), 1) << "an instance is never told about its own writes";
    EXPECT_EQ(bChanges.count(), 0);

    a.remove("userName");
    ASSERT_TRUE(TestSupport::waitFor([&] { return bChanges.count() > 0; }));
    EXPECT_FALSE(b.string("userName"));
}

TEST(CloudKeyValueStoreFile, AWriteKeepsKeysAnotherInstanceWroteMeanwhile)
{
    CloudKeyValueStore a(storeFile()), b(storeFile());
    QSignalSpy aChanges(&a, &CloudKeyValueStore::externallyChanged);
    a.setString("one", "1");
    b.setString("two", "2"); // before b has seen a's write
    a.setString("three", "3");
    const QJsonObject onDisk = fileContents(storeFile());
    EXPECT_EQ(onDisk, (QJsonObject{{"one", "1"}, {"two", "2"}, {"three", "3"}}));
    EXPECT_EQ(a.string("two"), std::optional<QString>("2"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return aChanges.count() > 0; }));
    EXPECT_EQ(aChanges.at(0).at(0).toStringList(), QStringList{"two"});
}

TEST(CloudKeyValueStoreFile, AnUnreadableFileIsKeptAsideAndNeverEmptied)
{
    QDir().mkpath(QFileInfo(storeFile()).absolutePath());
    {
        QFile f(storeFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    CloudKeyValueStore store(storeFile());
    EXPECT_TRUE(store.dictionaryRepresentation().isEmpty());
    const QStringList aside = QDir(QFileInfo(storeFile()).absolutePath()).entryList({"store.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QFileInfo(storeFile()).absolutePath() + "/" + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));
    store.setString("k", "v");
    EXPECT_EQ(fileContents(storeFile()), (QJsonObject{{"k", "v"}}));
}

TEST(CloudKeyValueStoreFile, DefaultStoreFollowsItsSettings)
{
    EXPECT_EQ(CloudKeyValueStore::defaultStore()->filePath(), CloudKeyValueStore::defaultFilePath());
    EXPECT_TRUE(CloudKeyValueStore::defaultFilePath().endsWith("/Halcyra/CloudKV/store.json"));
}

TEST(CloudKeyValueStoreFile, DefaultStoreIsAbsentWhenSwitchedOff)
{
    SettingsStore::shared().setBool("cloudKeyValueStoreAvailable", false);
    EXPECT_EQ(CloudKeyValueStore::defaultStore(), nullptr);
}

TEST(CloudKeyValueStoreFile, DefaultStorePathIsASetting)
{
    SettingsStore::shared().setString("cloudKeyValueStorePath", storeFile());
    ASSERT_NE(CloudKeyValueStore::defaultStore(), nullptr);
    EXPECT_EQ(CloudKeyValueStore::defaultStore()->filePath(), storeFile());
}
