// LlamaContainerCache with real tiny GGUF models on disk: shared loads, refusals, memory check,
// context sizes, eviction and the published load failure.
#include "Base/DebugConsole.h"
#include "LlamaTestModels.h"
#include "Models/LlamaContainerCache.h"
#include "Platform/Clock.h"
#include "Platform/SharedRegistry.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <gtest/gtest.h>

namespace {

constexpr int64_t GiB = 1073741824;
const QString kAutocompleteId = QString::fromLatin1(LlamaContainerCache::autocompleteModelId);

struct CacheFixture : ::testing::Test {
    FakeClock* clock = nullptr;
    QString modelsDir;
    int64_t physical = 16 * GiB;
    std::map<QString, LlamaContainerCache::CatalogueEntry> catalogue;
    std::unique_ptr<LlamaContainerCache> cache;

    void SetUp() override
    {
        auto fake = std::make_unique<FakeClock>();
        clock = fake.get();
        SharedRegistry::install<Clock>(std::move(fake));
        modelsDir = TestSupport::homeFolder() + QStringLiteral("/models");
        catalogue[QStringLiteral("gemma-4-e2b-it-qat-4bit")] = {QStringLiteral("gemma-4-e2b-it-qat-4bit"), QStringLiteral("Gemma 4 E2B QAT"),
                                                                QStringLiteral("gemma-4-E2B_q4_0-it.gguf"), std::nullopt};
        catalogue[QStringLiteral("gemma-4-e4b-it-qat-4bit")] = {QStringLiteral("gemma-4-e4b-it-qat-4bit"),
                                                                QStringLiteral("Gemma 4 E4B QAT (Recommended)"),
                                                                QStringLiteral("gemma-4-E4B_q4_0-it.gguf"), 18};
        catalogue[kAutocompleteId] = {kAutocompleteId, QStringLiteral("Autocomplete"), QStringLiteral("auto.gguf"), std::nullopt};
        catalogue[QStringLiteral("chat-b")] = {QStringLiteral("chat-b"), QStringLiteral("Chat B"), QStringLiteral("b.gguf"), std::nullopt};
        catalogue[QStringLiteral("whisper-small-mlx")] = {QStringLiteral("whisper-small-mlx"), QStringLiteral("Whisper Small"), QString(), std::nullopt};

        LlamaContainerCache::Dependencies env = LlamaContainerCache::defaultDependencies();
        env.find = [this](const QString& id) -> std::optional<LlamaContainerCache::CatalogueEntry> {
            auto it = catalogue.find(id);
            if (it == catalogue.end())
                return std::nullopt;
            return it->second;
        };
        env.modelsDirectory = [this] { return modelsDir; };
        env.physicalMemoryBytes = [this] { return physical; };
        cache = std::make_unique<LlamaContainerCache>(env, clock);
    }

    void placeModel(const QString& id)
    {
        const QString folder = modelsDir + QLatin1Char('/') + id;
        QDir().mkpath(folder);
        ASSERT_TRUE(QFile::link(LlamaTestModels::qwen(), folder + QLatin1Char('/') + catalogue[id].ggufFilename));
    }

    LlamaContainerCache::LoadResult loadAndWait(const QString& id)
    {
        std::optional<LlamaContainerCache::LoadResult> result;
        cache->loadModel(id, [&](const LlamaContainerCache::LoadResult& r) { result = r; });
        EXPECT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(60)));
        return result.value_or(std::unexpected(LlamaContainerCache::LoadError(LlamaModel::LlamaError::contextInitFailed())));
    }

    QStringList logLines()
    {
        clock->advance(std::chrono::milliseconds(300));
        QCoreApplication::processEvents();
        QStringList lines;
        for (const auto& entry : DebugConsole::shared().logs())
            if (entry.category == QLatin1String("LLM"))
                lines << entry.message;
        return lines;
    }
};

} // namespace

TEST_F(CacheFixture, SharedLoadStartsOnceAndLoadedIdReturnsAtOnce)
{
    placeModel(QStringLiteral("chat-b"));
    std::vector<std::shared_ptr<LlamaModel>> got;
    cache->loadModel(QStringLiteral("chat-b"), [&](const auto& r) { ASSERT_TRUE(r); got.push_back(*r); });
    cache->loadModel(QStringLiteral("chat-b"), [&](const auto& r) { ASSERT_TRUE(r); got.push_back(*r); });
    EXPECT_TRUE(cache->isLoading(QStringLiteral("chat-b")));
    ASSERT_TRUE(TestSupport::waitFor([&] { return got.size() == 2; }, std::chrono::seconds(60)));
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(cache->loadedModelIds(), QSet<QString>{QStringLiteral("chat-b")});
    EXPECT_EQ(got[0]->contextSize(), 4096u); // below 18 GB

    clock->advance(std::chrono::seconds(10));
    const QDateTime before = cache->loadedWithLastUse().front().second;
    cache->loadModel(QStringLiteral("chat-b"), [&](const auto& r) { got.push_back(*r); });
    ASSERT_EQ(got.size(), 3u); // synchronously
    EXPECT_EQ(got[2], got[0]);
    EXPECT_GT(cache->loadedWithLastUse().front().second, before);

    const QStringList lines = logLines();
    EXPECT_EQ(lines.filter(QStringLiteral("[LlamaContainerCache] Loading chat-b (b.gguf)…")).size(), 1);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^\\[LlamaContainerCache\\] Loaded chat-b \\(1 total\\), app memory \\d+ MB$"))).size(), 1);
}

TEST_F(CacheFixture, RefusalsAndPublishedFailure)
{
    // Not a GGUF entry, or unknown: modelLoadFailed with the id; lastLoadError untouched.
    for (const QString& id : {QStringLiteral("whisper-small-mlx"), QStringLiteral("no-such-model")}) {
        auto r = loadAndWait(id);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(LlamaContainerCache::describe(r.error()), LlamaModel::LlamaError::modelLoadFailed(id).description());
        EXPECT_FALSE(cache->lastLoadError().has_value());
    }
    // Not on disk.
    const QString id = QStringLiteral("gemma-4-e2b-it-qat-4bit");
    auto missing = loadAndWait(id);
    ASSERT_FALSE(missing.has_value());
    const QString expectedPath = QDir(modelsDir).filePath(id + QStringLiteral("/gemma-4-E2B_q4_0-it.gguf"));
    // The message names the model, never a place on this machine; the log says where it looked.
    const QString text = QStringLiteral("Gemma 4 E2B QAT is not downloaded yet. Download it in Settings → Models, or pick a model "
                                        "that is already downloaded.");
    EXPECT_EQ(LlamaContainerCache::describe(missing.error()), text);
    ASSERT_TRUE(cache->lastLoadError().has_value());
    EXPECT_EQ(cache->lastLoadError()->modelId, id);
    EXPECT_EQ(cache->lastLoadError()->displayName, QStringLiteral("Gemma 4 E2B QAT"));
    EXPECT_EQ(cache->lastLoadError()->underlying, text);
    const QStringList lines = logLines();
    const auto loading = lines.indexOf(QStringLiteral("[LlamaContainerCache] Loading gemma-4-e2b-it-qat-4bit (gemma-4-E2B_q4_0-it.gguf)…"));
    const auto error = lines.indexOf(QStringLiteral("[LlamaContainerCache] ") + text + QStringLiteral(" (looked for ") + expectedPath + ')');
    EXPECT_GE(loading, 0);
    EXPECT_GT(error, loading);

    // Needs more memory than the machine has (16 GB of 17179869184 bytes).
    const QString big = QStringLiteral("gemma-4-e4b-it-qat-4bit");
    placeModel(big);
    auto refused = loadAndWait(big);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(LlamaContainerCache::describe(refused.error()),
              QStringLiteral("Gemma 4 E4B QAT (Recommended) needs about 18 GB of memory and this computer has 16 GB. "
                             "Pick a smaller model in Settings → Models."));
    // Exactly 18 GB passes, with the larger context; the failure of another model stays published.
    physical = 19327352832;
    placeModel(QStringLiteral("chat-b"));
    ASSERT_TRUE(loadAndWait(QStringLiteral("chat-b")).has_value());
    EXPECT_EQ(cache->lastLoadError()->modelId, big);
    auto loaded = loadAndWait(big);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ((*loaded)->contextSize(), 8192u);
    EXPECT_FALSE(cache->lastLoadError().has_value());
}

TEST_F(CacheFixture, CorruptFileFailsWithTheBridgeError)
{
    const QString id = QStringLiteral("chat-b");
    QDir().mkpath(modelsDir + QStringLiteral("/chat-b"));
    QFile f(modelsDir + QStringLiteral("/chat-b/b.gguf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("GGUF not really");
    f.close();
    auto r = loadAndWait(id);
    ASSERT_FALSE(r.has_value());
    const QString text = LlamaModel::LlamaError::modelLoadFailed(f.fileName()).description();
    EXPECT_EQ(LlamaContainerCache::describe(r.error()), text);
    EXPECT_EQ(cache->lastLoadError()->underlying, text);
    EXPECT_FALSE(cache->isLoading(id));
    EXPECT_TRUE(cache->loadedModelIds().isEmpty());
    EXPECT_TRUE(logLines().contains(QStringLiteral("[LlamaContainerCache] Load failed: chat-b → ") + text));
}

TEST_F(CacheFixture, EvictionKeepsTheAutocompleteModelAndGeneratingModels)
{
    const QString a = QStringLiteral("gemma-4-e2b-it-qat-4bit"), b = QStringLiteral("chat-b");
    placeModel(a);
    placeModel(b);
    placeModel(kAutocompleteId);
    auto autoModel = loadAndWait(kAutocompleteId);
    ASSERT_TRUE(autoModel.has_value());
    EXPECT_EQ((*autoModel)->contextSize(), 2048u);
    ASSERT_TRUE(loadAndWait(a).has_value());
    ASSERT_TRUE(loadAndWait(kAutocompleteId).has_value()); // loaded: nothing evicted
    EXPECT_EQ(cache->loadedModelIds().size(), 2);

    ASSERT_TRUE(loadAndWait(b).has_value());
    EXPECT_EQ(cache->loadedModelIds(), (QSet<QString>{kAutocompleteId, b}));
    EXPECT_TRUE(logLines().contains(QStringLiteral("[LlamaContainerCache] Evicting ") + a + QStringLiteral(" before loading ") + b));

    // A generating model stays loaded and cannot be unloaded.
    auto modelB = cache->model(b);
    LlamaModel::Sampling s;
    s.maxTokens = 100000;
    auto stream = modelB->completionStream(QStringLiteral("go on"), s, {}, false, false);
    ASSERT_TRUE(loadAndWait(a).has_value());
    EXPECT_EQ(cache->loadedModelIds(), (QSet<QString>{kAutocompleteId, a, b}));
    cache->unloadModel(b);
    EXPECT_TRUE(cache->loadedModelIds().contains(b));
    EXPECT_TRUE(logLines().contains(QStringLiteral("[LlamaContainerCache] Not unloading chat-b: a generation is running")));
    stream.cancel();
    cache->unloadModel(b);
    EXPECT_FALSE(cache->loadedModelIds().contains(b));

    // Unloading an id that is not loaded still logs; markUsed of it adds nothing.
    cache->unloadModel(QStringLiteral("never-loaded"));
    cache->markUsed(QStringLiteral("never-loaded"));
    EXPECT_EQ(cache->loadedWithLastUse().size(), 2u);
    EXPECT_FALSE(logLines().filter(QStringLiteral("[LlamaContainerCache] Unloaded never-loaded, app memory ")).isEmpty());
}
