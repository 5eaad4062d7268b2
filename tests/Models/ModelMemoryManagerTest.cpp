// ModelMemoryManager on a fake clock: the idle sweep, memory pressure, a change of the selected
// language model, with engines registered through ManagedModel and real GGUF models in the cache.
#include "Base/DebugConsole.h"
#include "LlamaTestModels.h"
#include "Models/LlamaContainerCache.h"
#include "Models/ModelMemoryManager.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using Type = ModelMemoryManager::ModelType;
const QString autocompleteId = QString::fromLatin1(LlamaContainerCache::autocompleteModelId);

// An engine as the manager sees it: a model in memory or not, maybe generating.
struct Engine : ManagedModel {
    bool loaded = true;
    bool generating = false;
    int unloads = 0;
    bool isLoaded() const override { return loaded; }
    bool isGenerating() const override { return generating; }
    void unloadModel() override
    {
        loaded = false;
        ++unloads;
    }
};

struct ManagerFixture : ::testing::Test {
    FakeClock* clock = nullptr;
    QStringList printed;
    std::unique_ptr<LlamaContainerCache> cache;
    ModelMemoryManager* manager = nullptr;
    std::map<Type, Engine> engines;
    QString modelsDir;
    QString pressureFile;
    bool autocompleteDownloaded = true;

    void SetUp() override
    {
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        SharedRegistry::install<Clock>(std::move(fake));
        modelsDir = TestSupport::homeFolder() + QStringLiteral("/models");
        pressureFile = TestSupport::homeFolder() + QStringLiteral("/pressure");
        writePressure(0, 0);
        LlamaContainerCache::Dependencies env = LlamaContainerCache::defaultDependencies();
        env.find = [](const QString& id) -> std::optional<LlamaContainerCache::CatalogueEntry> {
            return LlamaContainerCache::CatalogueEntry{id, id, QStringLiteral("model.gguf"), std::nullopt};
        };
        env.modelsDirectory = [this] { return modelsDir; };
        env.physicalMemoryBytes = [] { return int64_t(16) << 30; };
        cache = std::make_unique<LlamaContainerCache>(env, clock);
        // The cache makes sure a shared manager exists; give it this test's one.
        ModelMemoryManager::Dependencies menv;
        menv.clock = clock;
        menv.llamaCache = [this]() -> LlamaContainerCache& { return *cache; };
        menv.isModelDownloaded = [this](const QString&) { return autocompleteDownloaded; };
        menv.pressureFile = pressureFile;
        menv.print = [this](const QString& line) { printed << line; };
        manager = &SharedRegistry::install<ModelMemoryManager>(std::make_unique<ModelMemoryManager>(menv));
        for (Type t : ModelMemoryManager::allTypes)
            if (t != Type::summarizer)
                manager->registerEngine(t, &engines[t]);
    }

    void writePressure(double some, double full)
    {
        QFile f(pressureFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("some avg10=%1 avg60=0.00 avg300=0.00 total=0\nfull avg10=%2 avg60=0.00 avg300=0.00 total=0\n")
                    .arg(some, 0, 'f', 2)
                    .arg(full, 0, 'f', 2)
                    .toLatin1());
    }

    void set(const QString& key, const QString& value) { SettingsStore::shared().setString(key, value); }

    void loadGguf(const QString& id)
    {
        QDir().mkpath(modelsDir + QLatin1Char('/') + id);
        QFile::link(LlamaTestModels::qwen(), modelsDir + QLatin1Char('/') + id + QStringLiteral("/model.gguf"));
        bool done = false;
        cache->loadModel(id, [&](const LlamaContainerCache::LoadResult& r) {
            EXPECT_TRUE(r.has_value());
            done = true;
        });
        ASSERT_TRUE(TestSupport::waitFor([&] { return done; }, std::chrono::seconds(60)));
    }

    void unloadAllEnginesExcept(std::initializer_list<Type> keep)
    {
        for (auto& [t, e] : engines)
            e.loaded = std::find(keep.begin(), keep.end(), t) != keep.end();
    }
};

// An engine as the recognisers are: a QObject that says when its model comes and goes.
class SignallingEngine : public QObject, public ManagedModel {
    Q_OBJECT
public:
    bool loaded = false;
    bool isLoaded() const override { return loaded; }
    void unloadModel() override { loaded = false; }
signals:
    void isLoadedChanged();
};

} // namespace

TEST_F(ManagerFixture, RawValuesRoundTrip)
{
    for (Type t : ModelMemoryManager::allTypes)
        EXPECT_EQ(ModelMemoryManager::fromRawValue(ModelMemoryManager::rawValue(t)), t);
    EXPECT_EQ(ModelMemoryManager::rawValue(Type::whisper), QStringLiteral("Whisper STT"));
    EXPECT_FALSE(ModelMemoryManager::fromRawValue(QStringLiteral("whisper stt")).has_value());
    EXPECT_TRUE(printed.contains(QStringLiteral("[ModelMemoryManager] Initialized - primary models stay loaded, others unload after 300s idle")));
}

TEST_F(ManagerFixture, IdleSweepUnloadsNonPrimaryEnginesOnTheTimer)
{
    set(QStringLiteral("selectedSTTModel"), QStringLiteral("parakeet-tdt-v3"));
    unloadAllEnginesExcept({Type::whisper, Type::parakeet, Type::diarization});
    manager->markUsed(Type::whisper);
    manager->markUsed(Type::parakeet);
    // Diarization never used: unloaded at the first sweep.
    clock->advance(std::chrono::seconds(60));
    EXPECT_FALSE(engines[Type::diarization].loaded);
    EXPECT_TRUE(engines[Type::whisper].loaded);
    // At exactly 300 s idle Whisper stays; past it the next sweep unloads it.
    clock->advance(std::chrono::seconds(240));
    EXPECT_TRUE(engines[Type::whisper].loaded);
    clock->advance(std::chrono::milliseconds(500));
    manager->unloadIdleModels();
    EXPECT_FALSE(engines[Type::whisper].loaded);
    EXPECT_TRUE(printed.contains(QStringLiteral("[ModelMemoryManager] Unloading idle non-primary model: Whisper STT")));
    EXPECT_FALSE(manager->lastUsageTime(Type::whisper).has_value());
    // The selected recogniser stays however long it is idle, also under pressure.
    clock->advance(std::chrono::hours(2));
    manager->handleMemoryPressure(true);
    EXPECT_TRUE(engines[Type::parakeet].loaded);

    clock->advance(std::chrono::milliseconds(300));
    QCoreApplication::processEvents();
    bool logged = false;
    for (const auto& e : DebugConsole::shared().logs())
        logged |= e.category == QLatin1String("Memory")
            && QRegularExpression(QStringLiteral("^Unloaded Whisper STT, app memory -?\\d+ MB$")).match(e.message).hasMatch();
    EXPECT_TRUE(logged);
}

// With no model in memory there is nothing to unload, and no timer runs: the app on a fresh
// profile is not woken every few seconds to read the pressure file. An engine's use or its model
// loading, or a language model the cache loads, starts the sweep and the pressure reads; a sweep
// that finds nothing left stops them.
TEST_F(ManagerFixture, SweepsOnlyWhileThereIsAModelToWatch)
{
    ModelMemoryManager::Dependencies menv;
    menv.clock = clock;
    menv.llamaCache = [this]() -> LlamaContainerCache& { return *cache; };
    menv.pressureFile = pressureFile;
    menv.print = [](const QString&) {};
    const int others = clock->pendingCount(); // the fixture's manager, watching its engines
    ModelMemoryManager quiet(menv);
    EXPECT_FALSE(quiet.isWatching());
    EXPECT_EQ(clock->pendingCount(), others);
    clock->advance(std::chrono::minutes(5));
    EXPECT_FALSE(quiet.isWatching());

    // An engine with no model loaded is nothing to watch; its first use is.
    Engine engine;
    engine.loaded = false;
    quiet.registerEngine(Type::parakeet, &engine);
    EXPECT_FALSE(quiet.isWatching());
    quiet.markUsed(Type::parakeet);
    EXPECT_TRUE(quiet.isWatching());
    EXPECT_EQ(clock->pendingCount(), others + 2); // the sweep and the pressure reads
    // Its model never came (the load failed): the next pressure read stops the watch.
    clock->advance(std::chrono::seconds(ModelMemoryManager::pressurePollMs / 1000));
    EXPECT_FALSE(quiet.isWatching());
    EXPECT_EQ(clock->pendingCount(), others);
    // An engine registered with its model loaded is watched until it is gone.
    engine.loaded = true;
    quiet.registerEngine(Type::parakeet, &engine);
    EXPECT_TRUE(quiet.isWatching());
    quiet.unregisterEngine(Type::parakeet, &engine);
    clock->advance(std::chrono::seconds(ModelMemoryManager::pressurePollMs / 1000));
    EXPECT_FALSE(quiet.isWatching());
    // An engine that loads its model without a use (a preload) says so, and is watched then.
    SignallingEngine preloaded;
    quiet.registerEngine(Type::whisper, &preloaded);
    EXPECT_FALSE(quiet.isWatching());
    preloaded.loaded = true;
    emit preloaded.isLoadedChanged();
    EXPECT_TRUE(quiet.isWatching());
    quiet.unregisterEngine(Type::whisper, &preloaded);
    clock->advance(std::chrono::seconds(ModelMemoryManager::pressurePollMs / 1000));

    // A loaded language model keeps it watching until it is unloaded.
    loadGguf(QStringLiteral("chat-a"));
    quiet.watchLoadedModels();
    clock->advance(std::chrono::seconds(ModelMemoryManager::pressurePollMs / 1000));
    EXPECT_TRUE(quiet.isWatching());
    cache->unloadModel(QStringLiteral("chat-a"));
    clock->advance(std::chrono::seconds(ModelMemoryManager::pressurePollMs / 1000));
    EXPECT_FALSE(quiet.isWatching());
}

TEST_F(ManagerFixture, KokoroPassAndGeneratingEngines)
{
    set(QStringLiteral("selectedTTSModel"), QStringLiteral("kokoro-mlx"));
    unloadAllEnginesExcept({Type::kokoro, Type::qwen3});
    manager->markUsed(Type::kokoro);
    manager->markUsed(Type::qwen3);
    engines[Type::kokoro].generating = true;
    engines[Type::qwen3].generating = true;
    clock->advance(std::chrono::seconds(600));
    EXPECT_TRUE(engines[Type::kokoro].loaded);
    EXPECT_TRUE(engines[Type::qwen3].loaded);
    engines[Type::kokoro].generating = false;
    engines[Type::qwen3].generating = false;
    manager->unloadIdleModels();
    EXPECT_FALSE(engines[Type::kokoro].loaded); // primary, but idle past 120 s
    EXPECT_FALSE(engines[Type::qwen3].loaded);
    EXPECT_TRUE(printed.contains(QStringLiteral("[ModelMemoryManager] Unloading idle Kokoro")));
}

TEST_F(ManagerFixture, PressureWarningAndCritical)
{
    set(QStringLiteral("selectedSTTModel"), QStringLiteral("whisper-small-mlx"));
    set(QStringLiteral("selectedTTSModel"), QStringLiteral("chatterbox-turbo"));
    unloadAllEnginesExcept({Type::diarization, Type::parakeet, Type::whisper, Type::voiceClone});
    manager->markUsed(Type::diarization);
    clock->advance(std::chrono::seconds(1));
    manager->markUsed(Type::parakeet);
    manager->markUsed(Type::voiceClone);
    clock->advance(std::chrono::seconds(29)); // diarization idle 30 s, parakeet 29 s
    printed.clear();
    manager->handleMemoryPressure(false);
    EXPECT_FALSE(engines[Type::diarization].loaded);
    EXPECT_TRUE(engines[Type::parakeet].loaded);
    EXPECT_TRUE(engines[Type::voiceClone].loaded);
    EXPECT_TRUE(printed.contains(QStringLiteral("[ModelMemoryManager] Memory pressure: Unloading Diarization (primary: false)")));
    EXPECT_TRUE(printed.front().startsWith(QStringLiteral("[ModelMemoryManager] ⚠️ Memory pressure (warning)")));
    EXPECT_TRUE(printed.back().startsWith(QStringLiteral("[ModelMemoryManager] App memory after eviction: ")));

    printed.clear();
    manager->handleMemoryPressure(true);
    EXPECT_FALSE(engines[Type::parakeet].loaded);
    EXPECT_FALSE(engines[Type::voiceClone].loaded); // primary, not generating
    EXPECT_TRUE(engines[Type::whisper].loaded);     // the selected recogniser
    EXPECT_TRUE(printed.back().startsWith(QStringLiteral("[ModelMemoryManager] App memory after eviction: ")));

    // The kernel's pressure file drives the same pass, once per rise.
    printed.clear();
    writePressure(25, 0);
    clock->advance(std::chrono::milliseconds(ModelMemoryManager::pressurePollMs));
    clock->advance(std::chrono::milliseconds(ModelMemoryManager::pressurePollMs));
    EXPECT_EQ(printed.filter(QStringLiteral("Memory pressure (warning)")).size(), 1);
    writePressure(25, 30);
    clock->advance(std::chrono::milliseconds(ModelMemoryManager::pressurePollMs));
    EXPECT_EQ(printed.filter(QStringLiteral("Memory pressure (critical)")).size(), 1);
}

TEST_F(ManagerFixture, GgufModelsIdleAndSelectionAndPressure)
{
    unloadAllEnginesExcept({});
    const QString a = QStringLiteral("chat-a"), b = QStringLiteral("chat-b");
    set(QStringLiteral("selectedLLMModel"), a);
    SettingsStore::shared().setBool(QStringLiteral("autoCompleteEnabled"), true);
    loadGguf(autocompleteId);
    loadGguf(a);
    // Loading b evicts a (both chat models), so keep b from evicting: load b while a generates.
    auto modelA = cache->model(a);
    LlamaModel::Sampling s;
    s.maxTokens = 100000;
    {
        auto stream = modelA->completionStream(QStringLiteral("x"), s, {}, false, false);
        loadGguf(b);
    }
    ASSERT_TRUE(TestSupport::waitFor([&] { return !modelA->isGenerating(); }));
    modelA.reset();
    ASSERT_EQ(cache->loadedModelIds().size(), 3);

    // Idle 181 s: the selected model goes, the other chat model stays until past 300 s, the
    // autocomplete model stays while autocomplete is on and it is downloaded.
    clock->advance(std::chrono::seconds(181));
    manager->unloadIdleModels();
    EXPECT_EQ(cache->loadedModelIds(), (QSet<QString>{autocompleteId, b}));
    EXPECT_TRUE(printed.contains(QStringLiteral("[ModelMemoryManager] Unloading idle GGUF LLM: chat-a")));
    clock->advance(std::chrono::seconds(120));
    manager->unloadIdleModels();
    EXPECT_EQ(cache->loadedModelIds(), (QSet<QString>{autocompleteId}));
    clock->advance(std::chrono::hours(1));
    manager->unloadIdleModels();
    EXPECT_EQ(cache->loadedModelIds(), (QSet<QString>{autocompleteId}));
    // Autocomplete off: it goes after more than 300 s.
    SettingsStore::shared().setBool(QStringLiteral("autoCompleteEnabled"), false);
    manager->unloadIdleModels();
    EXPECT_TRUE(cache->loadedModelIds().isEmpty());

    // A change of the selected model unloads the others except the autocomplete model.
    loadGguf(autocompleteId);
    loadGguf(a);
    printed.clear();
    manager->selectedLLMChanged(); // no change yet: nothing
    EXPECT_TRUE(printed.isEmpty());
    set(QStringLiteral("selectedLLMModel"), b);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !printed.isEmpty(); }));
    EXPECT_EQ(printed, QStringList{QStringLiteral("[ModelMemoryManager] LLM switched to chat-b: unloading chat-a")});
    EXPECT_EQ(cache->loadedModelIds(), (QSet<QString>{autocompleteId}));

    // Warning pressure keeps the selected and autocomplete models; critical unloads both.
    loadGguf(b);
    manager->handleMemoryPressure(false);
    EXPECT_EQ(cache->loadedModelIds(), (QSet<QString>{autocompleteId, b}));
    manager->handleMemoryPressure(true);
    EXPECT_TRUE(cache->loadedModelIds().isEmpty());
    EXPECT_TRUE(printed.contains(QStringLiteral("[ModelMemoryManager] Critical memory pressure: Unloading LLM chat-b")));
}

#include "ModelMemoryManagerTest.moc"
