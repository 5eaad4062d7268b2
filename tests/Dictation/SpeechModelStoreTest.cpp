// The recognition engines with the rest of the app: their model folders and downloads come from
// the model store (a loopback hub stands in for the public one), the model memory manager
// unloads them when idle, and the launch preloads the selected one.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "../Models/HubTestServer.h"
#include "Base/DebugConsole.h"
#include "Dictation/DictationEngine.h"
#include "Dictation/NemotronSTTEngine.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechAudio.h"
#include "Dictation/SpeechModelUsage.h"
#include "Dictation/SpeechToolkitModels.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Models/ModelDefinition.h"
#include "Models/ModelManager.h"
#include "Models/ModelMemoryManager.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "SpeechTestModels.h"
#include "TestSupport.h"
#include "FakeClock.h"

using namespace std::chrono_literals;
using SpeechTestModels::await;
using Type = ModelMemoryManager::ModelType;

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}


// Like await, moving a fake clock on meanwhile (the Whisper engine pauses on the clock after a load).
template <class T>
std::optional<T> awaitAdvancing(FakeClock& clock, std::function<void(std::function<void(T)>)> start)
{
    std::optional<T> out;
    start([&](T v) { out = std::move(v); });
    for (int i = 0; i < 3000 && !out; ++i) {
        TestSupport::pump(20ms);
        clock.advance(100ms);
    }
    return out;
}

FakeClock& installFakeClock()
{
    auto fake = std::make_unique<FakeClock>();
    FakeClock* raw = fake.get();
    SharedRegistry::install<Clock>(std::move(fake));
    return *raw;
}
}

TEST(SpeechModelStore, EnginesAndTheModelStoreShareOneFolderTable)
{
    const QString root = ModelManager::speechToolkitModelsRoot();
    EXPECT_EQ(SpeechToolkitModels::root(), root);
    for (const char* id : {"parakeet-tdt-v3", "parakeet-tdt-v2", "nemotron-streaming-en-560", "nemotron-streaming-en-1120",
                           "nemotron-streaming-ml-2240", "whisper-small-mlx"})
        EXPECT_EQ(SpeechToolkitModels::folders(id), ModelManager::speechToolkitDirectories(id)) << id;

    // A downloaded 1120 ms model is reported as downloaded (it used to count as missing).
    auto& store = ModelManager::shared();
    EXPECT_FALSE(store.speechToolkitModelExists("nemotron-streaming-en-1120"));
    EXPECT_FALSE(store.isModelDownloaded("nemotron-streaming-en-1120"));
    SpeechTestModels::installNemotron("nemotron-streaming/1120ms");
    EXPECT_TRUE(store.speechToolkitModelExists("nemotron-streaming-en-1120"));
    EXPECT_TRUE(store.isModelDownloaded("nemotron-streaming-en-1120"));
    EXPECT_TRUE(SpeechToolkitModels::exists("nemotron-streaming-en-1120"));
    // The test model has exactly the files the catalogue downloads for the 560 ms export.
    for (const QString& f : ModelDefinition::find("nemotron-streaming-en-560", &SettingsStore::shared())->requiredFiles)
        EXPECT_TRUE(QFileInfo::exists(root + "/nemotron-streaming/1120ms/" + f)) << f.toStdString();

    // The engine loads the 1120 ms model without a download, and deleting it goes through the store.
    NemotronSTTEngine engine;
    engine.setOtherEnginesUnloader([] {});
    auto loaded = await<NemotronSTTEngine::Result<void>>(
        [&](auto done) { engine.loadModel(NemotronSTTEngine::ChunkSize::ms1120, false, {}, done); });
    ASSERT_TRUE(loaded && loaded->has_value()) << loaded->error().description().toStdString();
    EXPECT_TRUE(SpeechToolkitModels::remove("nemotron-streaming-en-1120"));
    EXPECT_FALSE(store.speechToolkitModelExists("nemotron-streaming-en-1120"));

    // A folder holding only part of the export is not a model: the engine refuses it without downloads.
    SpeechTestModels::installNemotron("nemotron-streaming/560ms");
    QFile::remove(root + "/nemotron-streaming/560ms/joint.onnx.data");
    NemotronSTTEngine partial;
    partial.setOtherEnginesUnloader([] {});
    auto refused = await<NemotronSTTEngine::Result<void>>(
        [&](auto done) { partial.loadModel(NemotronSTTEngine::ChunkSize::ms560, false, {}, done); });
    ASSERT_TRUE(refused && !refused->has_value());
    EXPECT_TRUE(refused->error().message.contains(QString::fromUtf8("isn\u2019t downloaded yet")));
}

TEST(SpeechModelStore, EachKindOfModelOnDiskCountsAsASpeechModelForDictation)
{
    // Dictation falls back to the basic recognizer with a "no speech model" toast only when
    // none of these is on disk.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"whisper in the engine's folder", [] { SpeechTestModels::installWhisper("openai_whisper-small", "ggml-small.bin"); }},
        {"parakeet", [] { SpeechTestModels::installParakeet("parakeet-tdt-0.6b-v3"); }},
        {"nemotron 560 ms", [] { SpeechTestModels::installNemotron("nemotron-streaming/560ms"); }},
        {"nemotron 1120 ms", [] { SpeechTestModels::installNemotron("nemotron-streaming/1120ms"); }},
    };
    for (const auto& [name, install] : cases) {
        SCOPED_TRACE(name);
        QDir(AppPaths::dataFolder()).removeRecursively();
        QDir(SpeechToolkitModels::root()).removeRecursively();
        EXPECT_FALSE(DictationEngine::anySpeechModelInstalled());
        install();
        EXPECT_TRUE(DictationEngine::anySpeechModelInstalled());
    }
}

TEST(SpeechModelStore, MissingModelsAreDownloadedThroughTheModelStore)
{
    HubTestServer hub;
    ASSERT_TRUE(hub.listen());
    SettingsStore::shared().setString("modelHubBaseURL", hub.baseUrl());
    const QString generated = SpeechTestModels::path("nemotron");
    const QStringList files = ModelDefinition::find("nemotron-streaming-en-560", &SettingsStore::shared())->requiredFiles;
    for (const QString& f : files)
        hub.addFile("Garnet-Owl/nemo-voice-typing-asr", f, readAll(QDir(generated).filePath(f)));
    hub.addFile("ggml-org/parakeet-GGUF", "ggml-parakeet-tdt-0.6b-v3-q8_0.bin", readAll(SpeechTestModels::path("parakeet")));
    hub.addFile("ggerganov/whisper.cpp", "ggml-small.bin", readAll(SpeechTestModels::path("whisper")));

    // Nemotron: downloads allowed, the files arrive in the toolkit folder, progress reaches the caller.
    NemotronSTTEngine nemotron;
    nemotron.setOtherEnginesUnloader([] {});
    QList<double> fractions;
    auto loaded = await<NemotronSTTEngine::Result<void>>([&](auto done) {
        nemotron.loadModel(NemotronSTTEngine::ChunkSize::ms560, true, [&](double p) { fractions << p; }, done);
    });
    ASSERT_TRUE(loaded && loaded->has_value()) << loaded->error().description().toStdString();
    EXPECT_TRUE(nemotron.isLoaded());
    EXPECT_EQ(hub.requestCount("vocab.txt"), 1);
    for (const QString& f : files)
        EXPECT_TRUE(QFileInfo::exists(SpeechToolkitModels::root() + "/nemotron-streaming/560ms/" + f)) << f.toStdString();
    EXPECT_TRUE(ModelManager::shared().speechToolkitModelExists("nemotron-streaming-en-560"));
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_GT(fractions.last(), 0.99);
    for (double p : fractions)
        EXPECT_TRUE(p >= 0 && p <= 1) << p;

    // Parakeet: a recognition with the model missing fetches it through the same store.
    ParakeetSTTEngine parakeet;
    parakeet.setThreads(1);
    auto p = await<ParakeetSTTEngine::Result<void>>(
        [&](auto done) { parakeet.loadModel(ParakeetSTTEngine::ParakeetModelVersion::v3, {}, done); });
    ASSERT_TRUE(p && p->has_value()) << p->error().description().toStdString();
    EXPECT_EQ(hub.requestCount("ggml-parakeet-tdt-0.6b-v3-q8_0.bin"), 1);
    EXPECT_TRUE(ModelManager::shared().isModelDownloaded("parakeet-tdt-v3"));

    // Whisper: a recognition with the model missing fetches it into the store's folder of the
    // id, where the model screens see it; the engine then counts it as on disk.
    EXPECT_FALSE(WhisperSTTEngine::modelFolderExists("whisper-small-mlx"));
    WhisperSTTEngine whisper;
    SpeechTestModels::useWhisperTestOptions(whisper);
    auto w = await<WhisperSTTEngine::Result<void>>([&](auto done) { whisper.loadModel("whisper-small-mlx", done); });
    ASSERT_TRUE(w && w->has_value()) << w->error().description().toStdString();
    EXPECT_EQ(hub.requestCount("ggml-small.bin"), 1);
    EXPECT_TRUE(ModelManager::shared().isModelDownloaded("whisper-small-mlx"));
    EXPECT_EQ(WhisperSTTEngine::modelFilePath("whisper-small-mlx"),
              ModelManager::shared().modelsDirectory() + "/whisper-small-mlx/ggml-small.bin");
    EXPECT_TRUE(WhisperSTTEngine::modelFolderExists("whisper-small-mlx"));
    auto text = await<WhisperSTTEngine::Result<QString>>(
        [&](auto done) { whisper.transcribeSamples(SpeechTestModels::signal(1.0), 16000, done); });
    ASSERT_TRUE(text && text->has_value()) << text->error().description().toStdString();
    // Loaded again by another engine: found on disk, nothing fetched.
    WhisperSTTEngine again;
    SpeechTestModels::useWhisperTestOptions(again);
    auto w2 = await<WhisperSTTEngine::Result<void>>([&](auto done) { again.loadModel("whisper-small-mlx", done); });
    ASSERT_TRUE(w2 && w2->has_value()) << w2->error().description().toStdString();
    EXPECT_EQ(hub.requestCount("ggml-small.bin"), 1);

    // The multilingual and 1120 ms models have no export on this system: a clear failure,
    // nothing fetched (dictation then falls back to Whisper).
    const int before = hub.requestCount();
    for (auto variant : {NemotronSTTEngine::ChunkSize::multilingual, NemotronSTTEngine::ChunkSize::ms1120}) {
        NemotronSTTEngine other;
        other.setOtherEnginesUnloader([] {});
        auto refused = await<NemotronSTTEngine::Result<void>>(
            [&](auto done) { other.loadModel(variant, true, {}, done); });
        ASSERT_TRUE(refused && !refused->has_value());
        EXPECT_EQ(refused->error().description(), QString::fromUtf8("The Nemotron speech model couldn’t be downloaded. ") + ModelManager::notAvailableText());
        EXPECT_FALSE(other.isLoaded());
    }
    EXPECT_EQ(hub.requestCount(), before);
}

TEST(SpeechModelStore, IdleEnginesAreUnloadedByTheMemoryManager)
{
    FakeClock& clock = installFakeClock();
    SettingsStore::shared().setString("selectedSTTModel", "whisper-small-mlx"); // Whisper is the primary model
    SpeechTestModels::installParakeet("parakeet-tdt-0.6b-v3");
    SpeechTestModels::installNemotron("nemotron-streaming/560ms");
    auto& memory = ModelMemoryManager::shared();

    // Whisper first: Nemotron's load unloads the other engines, so it comes before Parakeet's.
    auto& whisper = WhisperSTTEngine::shared();
    SpeechTestModels::useWhisperTestModel(whisper);
    auto wl = awaitAdvancing<WhisperSTTEngine::Result<void>>(clock, [&](auto done) { whisper.loadModel("whisper-small-mlx", done); });
    ASSERT_TRUE(wl && wl->has_value()) << (wl ? wl->error().description().toStdString() : "timeout");
    auto& nemotron = NemotronSTTEngine::shared();
    auto n = await<NemotronSTTEngine::Result<void>>(
        [&](auto done) { nemotron.loadModel(NemotronSTTEngine::ChunkSize::ms560, false, {}, done); });
    ASSERT_TRUE(n && n->has_value()) << n->error().description().toStdString();
    const QString wav = QDir(TestSupport::homeFolder()).filePath("clip.wav");
    ASSERT_TRUE(SpeechAudio::writeWav(wav, SpeechTestModels::signal(1.0)));
    auto nt = await<NemotronSTTEngine::Result<QString>>([&](auto done) { nemotron.transcribe(wav, done); });
    ASSERT_TRUE(nt && nt->has_value());
    EXPECT_TRUE(memory.isModelLoaded(Type::nemotron));
    EXPECT_FALSE(memory.isModelLoaded(Type::whisper)); // unloaded by Nemotron's load, as the engines agree
    auto w = awaitAdvancing<WhisperSTTEngine::Result<QString>>(
        clock, [&](auto done) { whisper.transcribeSamples(SpeechTestModels::signal(1.0), 16000, done); });
    ASSERT_TRUE(w && w->has_value()) << (w ? w->error().description().toStdString() : "timeout");
    clock.advance(std::chrono::milliseconds(WhisperSTTEngine::readyPauseMs)); // isLoaded follows the "Ready!" pause
    auto& parakeet = ParakeetSTTEngine::shared();
    parakeet.setThreads(1);
    auto text = await<ParakeetSTTEngine::Result<QString>>([&](auto done) {
        parakeet.transcribeSamples(SpeechTestModels::signal(1.0), 16000, ParakeetSTTEngine::AudioSourceType::microphone, done);
    });
    ASSERT_TRUE(text && text->has_value()) << (text ? text->error().description().toStdString() : "timeout");
    for (Type t : {Type::whisper, Type::parakeet, Type::nemotron})
        EXPECT_TRUE(memory.isModelLoaded(t)) << int(t);
    EXPECT_EQ(memory.lastUsageTime(Type::parakeet), clock.now());
    EXPECT_EQ(SpeechModelUsage::lastUsage(ModelMemoryManager::ModelType::parakeet), clock.now());
    ASSERT_TRUE(memory.lastUsageTime(Type::whisper).has_value());

    // Four minutes idle: nothing happens yet.
    clock.advanceSeconds(240);
    EXPECT_TRUE(parakeet.isLoaded());
    EXPECT_TRUE(nemotron.isLoaded());
    // Past the five-minute idle timeout: the non-primary engines are unloaded, Whisper stays.
    clock.advanceSeconds(120);
    EXPECT_FALSE(parakeet.isLoaded());
    EXPECT_FALSE(nemotron.isLoaded());
    EXPECT_TRUE(whisper.isLoaded());
    EXPECT_FALSE(memory.lastUsageTime(Type::parakeet).has_value());
}

