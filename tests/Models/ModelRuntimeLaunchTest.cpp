// The launch wiring of the model runtimes: the shared GGUF cache finds catalogue models in the
// model store's folder, and the memory manager's idle sweep runs on the shared clock.
#include "Models/LlamaContainerCache.h"
#include "Models/ModelDefinition.h"
#include "Models/ModelManager.h"
#include "Models/ModelMemoryManager.h"
#include "Models/ModelRuntimeLaunch.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct IdleEngine : ManagedModel {
    bool loaded = true;
    bool isLoaded() const override { return loaded; }
    bool isGenerating() const override { return false; }
    void unloadModel() override { loaded = false; }
};

struct ModelRuntimeLaunchTest : ::testing::Test {
    FakeClock* clock = nullptr;
    void SetUp() override
    {
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        SharedRegistry::install<Clock>(std::move(fake));
    }
    void TearDown() override
    {
        // The providers are process-wide: later tests start without them.
        LlamaContainerCache::setCatalogue({});
        LlamaContainerCache::setModelsDirectory({});
    }
};

TEST_F(ModelRuntimeLaunchTest, TheSharedCacheFindsCatalogueModelsInTheStoreFolder)
{
    ModelManager manager(SettingsStore::shared(), *clock);
    const QString id = QString::fromLatin1(LlamaContainerCache::autocompleteModelId);
    const auto definition = ModelDefinition::find(id);
    ASSERT_TRUE(definition && definition->ggufFilename);
    EXPECT_FALSE(LlamaContainerCache::shared().isModelOnDisk(id)); // no catalogue before the launch step

    ModelRuntimeLaunch::start(manager);
    LlamaContainerCache& cache = LlamaContainerCache::shared();
    EXPECT_FALSE(cache.isModelOnDisk(id));
    const QString folder = manager.modelsDirectory() + QLatin1Char('/') + id;
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QLatin1Char('/') + *definition->ggufFilename);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("GGUF");
    file.close();
    EXPECT_TRUE(cache.isModelOnDisk(id));
    EXPECT_FALSE(cache.isModelOnDisk(QStringLiteral("no-such-model")));
    EXPECT_FALSE(cache.isModelOnDisk(QStringLiteral("whisper-small-mlx"))); // not a GGUF entry

    const auto entry = ModelRuntimeLaunch::catalogueEntry(id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, definition->name);
    EXPECT_EQ(entry->ggufFilename, *definition->ggufFilename);
    EXPECT_EQ(entry->minRAMGB, definition->minRAMGB ? std::optional<int64_t>(*definition->minRAMGB) : std::nullopt);
    EXPECT_FALSE(ModelRuntimeLaunch::catalogueEntry(QStringLiteral("no-such-model")));
}

TEST_F(ModelRuntimeLaunchTest, IdleUnloadingRunsFromTheLaunch)
{
    ModelManager manager(SettingsStore::shared(), *clock);
    const int timersBefore = clock->pendingCount();
    ModelRuntimeLaunch::start(manager);
    // With no model in memory nothing is scheduled; the first model used starts the sweep (and
    // the pressure watch).
    EXPECT_EQ(clock->pendingCount(), timersBefore);
    IdleEngine engine;
    ModelMemoryManager& memory = ModelMemoryManager::shared();
    memory.registerEngine(ModelMemoryManager::ModelType::diarization, &engine);
    memory.markUsed(ModelMemoryManager::ModelType::diarization);
    EXPECT_GT(clock->pendingCount(), timersBefore);
    // (The real pressure file is read on the way; under pressure the engine may go even sooner.)
    clock->advance(std::chrono::seconds(360));
    EXPECT_FALSE(engine.loaded);
    memory.unregisterEngine(ModelMemoryManager::ModelType::diarization, &engine);
}

} // namespace
