#include "Store/PersistenceReadiness.h"
#include "Store/CloudKitImportTracker.h"
#include "Store/ModelContainer.h"
#include "Store/StorePreparation.h"
#include "Store/TranscriptionType.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "FakeClock.h"

using namespace std::chrono_literals;

TEST(PersistenceReadinessGate, ResumesWaitersInOrderOnceAndLateCallersAtOnce)
{
    PersistenceReadiness gate;
    QStringList order;
    for (const char* name : {"note", "canvas", "prompt"})
        gate.waitUntilReady([&order, name] { order << name; });
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(gate.waiterCount(), 3);
    gate.markReady();
    EXPECT_EQ(order, (QStringList{"note", "canvas", "prompt"}));
    EXPECT_TRUE(gate.isReady());
    EXPECT_EQ(gate.waiterCount(), 0);
    gate.waitUntilReady([&order] { order << "late"; });
    EXPECT_EQ(order.last(), QString("late"));
    gate.markReady();
    EXPECT_EQ(order.size(), 4);
}

namespace {
struct Preparation : testing::Test {
    SettingsStore settings{QString()};
    FakeClock clock;
    PersistenceReadiness gate;
    std::unique_ptr<ModelContainer> container;
    bool accountAvailable = true;
    bool legacyNeeded = false;
    int migrations = 0;

    void build(bool inMemory = false, bool cloudOpened = false)
    {
        container = std::move(*ModelContainer::build({TestSupport::homeFolder() + "/p/default.store", &settings, [] { return qint64(1); }}));
        settings.setBool("modelContainerInMemoryFallback", inMemory);
        settings.setBool("cloudKitContainerInitSucceeded", cloudOpened);
    }
    StorePreparation::Dependencies env()
    {
        StorePreparation::Dependencies e;
        e.container = [this]() -> ModelContainer& { return *container; };
        e.settings = &settings;
        e.readiness = &gate;
        e.clock = &clock;
        e.isICloudAccountAvailable = [this] { return accountAvailable; };
        e.legacyMigrationIsNeeded = [this] { return legacyNeeded; };
        e.legacyMigrate = [this](RecordStore&) { ++migrations; };
        return e;
    }
    qint64 typeCount() { return container->mainContext().fetchCount<TranscriptionType>().value(); }
};
}

TEST_F(Preparation, AllTypesPresentAndNoLegacyFileOpensTheGateAtOnce)
{
    build(false, true);
    TranscriptionType::seedBuiltInTypes(container->mainContext());
    StorePreparation::prepareStore(env());
    EXPECT_TRUE(gate.isReady());
    EXPECT_EQ(migrations, 1);
    EXPECT_EQ(typeCount(), 5);
}

TEST_F(Preparation, MissingTypesOnALocalStoreDoNotWait)
{
    build(false, false);
    StorePreparation::prepareStore(env());
    EXPECT_TRUE(gate.isReady());
    EXPECT_EQ(typeCount(), 5);
    EXPECT_EQ(migrations, 1);
}

TEST_F(Preparation, InMemoryStoreNeverImportsTheLegacyFile)
{
    for (bool seeded : {true, false}) {
        build(true, false);
        legacyNeeded = true;
        if (seeded)
            TranscriptionType::seedBuiltInTypes(container->mainContext());
        PersistenceReadiness fresh;
        auto e = env();
        e.readiness = &fresh;
        StorePreparation::prepareStore(e);
        EXPECT_TRUE(fresh.isReady());
        EXPECT_EQ(migrations, 0);
    }
}

TEST_F(Preparation, SignedOutAccountDoesNotWait)
{
    build(false, true);
    accountAvailable = false;
    StorePreparation::prepareStore(env());
    EXPECT_TRUE(gate.isReady());
}

TEST_F(Preparation, WaitsEightSecondsForAnImportThatNeverComes)
{
    build(false, true);
    bool done = false;
    StorePreparation::prepareStore(env(), [&] { done = true; });
    EXPECT_FALSE(gate.isReady());
    EXPECT_EQ(typeCount(), 0); // nothing seeded while the cloud may still bring the types
    clock.advance(7900ms);
    EXPECT_FALSE(gate.isReady());
    clock.advance(100ms);
    EXPECT_TRUE(gate.isReady());
    EXPECT_TRUE(done);
    EXPECT_EQ(typeCount(), 5);
    EXPECT_EQ(migrations, 1);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(Preparation, WaitEndsAQuietPeriodAfterTheLastImportEvent)
{
    build(false, true);
    StorePreparation::prepareStore(env());
    clock.advance(200ms);
    emit CloudKitImportTracker::events().importEvent(false);
    clock.advance(1800ms);
    emit CloudKitImportTracker::events().importEvent(true);
    clock.advance(1400ms); // 3.4 s
    EXPECT_FALSE(gate.isReady());
    clock.advance(100ms); // 3.5 s
    EXPECT_TRUE(gate.isReady());
}
