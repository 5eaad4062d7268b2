#include "Base/DebugConsole.h"
#include "App/UserProfileSync.h"
#include "Platform/CloudKeyValueStore.h"
#include "Platform/SettingsStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "FakeClock.h"

using namespace std::chrono_literals;

namespace {
QString syncFile() { return TestSupport::homeFolder() + "/sync/store.json"; }

// One computer: its own settings, clock, log and view of the shared key-value file.
struct Machine {
    SettingsStore settings{QString()};
    FakeClock clock;
    FakeClock logClock; // publishes the log without moving the sync's own time
    DebugConsole debug{logClock};
    CloudKeyValueStore cloud{syncFile()};
    std::unique_ptr<UserProfileSyncManager> sync;

    void start() { sync = std::make_unique<UserProfileSyncManager>(&cloud, settings, clock, debug); }
    int logged(const QString& message) const
    {
        int n = 0;
        const_cast<FakeClock&>(logClock).advance(250ms);
        QCoreApplication::sendPostedEvents(const_cast<DebugConsole*>(&debug));
        for (const auto& entry : debug.logs())
            if (entry.message == message && entry.category == "ProfileSync")
                ++n;
        return n;
    }
    int pushes() const { return logged("Pushed user profile to iCloud"); }
    int pulls() const { return logged("Pulled user profile from iCloud"); }
};
}

TEST(UserProfileSync, TwoMachinesCarryTheProfileBothWaysWithoutEcho)
{
    Machine a, b;
    a.start();
    b.start();
    QSignalSpy aHears(&a.cloud, &CloudKeyValueStore::externallyChanged);

    a.settings.setString("userName", "Ada");
    a.settings.setStringList("primaryUseCases", {"email", "code"});
    a.clock.advance(400ms);
    EXPECT_EQ(a.pushes(), 1);
    ASSERT_TRUE(TestSupport::waitFor([&] { return b.settings.stringOr("userName", "") == "Ada"; }));
    EXPECT_EQ(b.settings.stringListValue("primaryUseCases").value(), (QStringList{"email", "code"}));
    EXPECT_EQ(b.pulls(), 1);
    // The pull wrote b's settings; that must not travel back.
    EXPECT_FALSE(b.sync->hasPendingPush());
    b.clock.advance(1s);
    EXPECT_EQ(b.pushes(), 0);

    b.settings.setString("globalUserContext", "Writes about birds");
    b.clock.advance(400ms);
    ASSERT_TRUE(TestSupport::waitFor([&] { return a.settings.stringOr("globalUserContext", "") == "Writes about birds"; }));
    EXPECT_EQ(a.cloud.string("userContext"), std::optional<QString>("Writes about birds"));
    TestSupport::pump(100ms);
    a.clock.advance(1s);
    EXPECT_EQ(a.pushes(), 1) << "a pushed only its own change";
}

TEST(UserProfileSync, FiveChangesWithinTheDelayMakeOnePush)
{
    Machine a, b;
    a.start();
    QSignalSpy bHears(&b.cloud, &CloudKeyValueStore::externallyChanged);
    for (int i = 1; i <= 5; ++i) {
        a.settings.setString("aiCustomInstructions", QString("draft %1").arg(i));
        a.clock.advance(300ms);
    }
    EXPECT_EQ(a.pushes(), 0);
    a.clock.advance(100ms);
    EXPECT_EQ(a.pushes(), 1);
    ASSERT_TRUE(TestSupport::waitFor([&] { return bHears.count() > 0; }));
    EXPECT_EQ(b.cloud.string("aiCustomInstructions"), std::optional<QString>("draft 5"));
    TestSupport::pump(100ms);
    EXPECT_EQ(bHears.count(), 1);
}

TEST(UserProfileSync, AFreshMachineNeverOverwritesTheSyncedProfileWithBlanks)
{
    Machine first;
    first.cloud.setString("userName", "Ada");
    first.cloud.setString("aiCustomInstructions", "Be terse");
    first.cloud.setArray("primaryUseCases", QJsonArray{"email"});

    Machine fresh; // nothing stored locally
    fresh.cloud.remove("userContext");
    fresh.start();
    EXPECT_EQ(fresh.settings.stringOr("userName", ""), QString("Ada"));
    // A later, unrelated local change schedules a push: the absent keys stay absent in the cloud.
    fresh.settings.setBool("somethingElse", true);
    fresh.clock.advance(400ms);
    EXPECT_EQ(fresh.pushes(), 0);
    EXPECT_FALSE(fresh.cloud.dictionaryRepresentation().contains("userContext"));
    EXPECT_EQ(fresh.cloud.string("aiCustomInstructions"), std::optional<QString>("Be terse"));

    // A value that has not changed locally since it was pulled is not pushed over a newer one.
    first.cloud.setString("userName", "Ada Lovelace");
    fresh.settings.setBool("somethingElse", false);
    fresh.clock.advance(400ms);
    QFile file(syncFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("userName").toString(), QString("Ada Lovelace"));
}

TEST(UserProfileSync, ListValuesMustBeAllText)
{
    Machine m;
    m.cloud.setArray("primaryUseCases", QJsonArray{"email", 3});
    m.settings.setStringList("primaryUseCases", {"notes"});
    m.start();
    EXPECT_EQ(m.settings.stringListValue("primaryUseCases").value(), QStringList{"notes"});
    EXPECT_EQ(m.pulls(), 0);
    m.settings.setStringList("primaryUseCases", {"notes", "code"});
    m.clock.advance(400ms);
    EXPECT_EQ(m.cloud.array("primaryUseCases"), std::optional<QJsonArray>(QJsonArray{"notes", "code"}));
}

TEST(UserProfileSync, WithoutAStoreNothingIsPulledOrPushed)
{
    SettingsStore settings{QString()};
    FakeClock clock;
    DebugConsole debug{clock};
    UserProfileSyncManager sync(nullptr, settings, clock, debug);
    settings.setString("userName", "Ada");
    clock.advance(400ms);
    EXPECT_FALSE(sync.pull());
    EXPECT_FALSE(sync.push());
    clock.advance(250ms);
    QCoreApplication::sendPostedEvents(&debug);
    EXPECT_EQ(debug.ringCount(), 0);
}
