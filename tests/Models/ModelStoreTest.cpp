// The model store (presence, logs, purge, delete, disk usage) and the download lifecycle
// (progress table, ten-percent log, stall warning, failures, cancel) on a fake clock.

#include "Models/ModelManager.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "StdoutCapture.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using Level = ModelManager::DownloadLogEntry::Level;
using Status = ModelManager::DownloadTask::DownloadStatus;

void writeFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (size > 0)
        ASSERT_TRUE(f.resize(size));
}

class ModelStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.setString("modelHubBaseURL", "http://127.0.0.1:9"); // nothing listens: no test reaches a network
        manager = std::make_unique<ModelManager>(settings, clock);
    }
    QStringList messages(const QString& id) const
    {
        QStringList out;
        for (const auto& e : manager->downloadLog(id))
            out << e.message;
        return out;
    }
    /// startDownload with a stand-in transfer whose handler the test drives.
    ModelManager::ProgressHandler startWithCapturedHandler(const QString& id, bool restart = false)
    {
        auto captured = std::make_shared<ModelManager::ProgressHandler>();
        manager->setDownloadRunner([captured](const QString&, ModelManager::ProgressHandler h) { *captured = std::move(h); });
        manager->startDownload(id, restart);
        EXPECT_TRUE(TestSupport::waitFor([&] { return bool(*captured); }));
        return [captured](const DownloadProgress& p) { (*captured)(p); };
    }
    void deliver(const ModelManager::ProgressHandler& h, const DownloadProgress& p)
    {
        h(p);
        TestSupport::pump(std::chrono::milliseconds(1));
    }

    SettingsStore settings;
    FakeClock clock;
    std::unique_ptr<ModelManager> manager;
};

TEST_F(ModelStoreTest, PresenceOfEachKind)
{
    const QString models = manager->modelsDirectory();
    EXPECT_EQ(models, AppPaths::dataFolder() + "/Models");
    EXPECT_TRUE(QFileInfo(models).isDir());
    EXPECT_FALSE(manager->isModelDownloaded("no-such-model"));

    writeFile(models + "/whisper-small-mlx/ggml-small.bin", 0); // a zero-byte required file counts
    EXPECT_TRUE(manager->isModelDownloaded("whisper-small-mlx"));
    const QStringList kokoro = ModelDefinition::find("kokoro-mlx", &settings)->requiredFiles;
    for (const QString& f : kokoro.mid(1))
        writeFile(models + "/kokoro-mlx/" + f, 10);
    EXPECT_FALSE(manager->isModelDownloaded("kokoro-mlx"));
    writeFile(models + "/kokoro-mlx/" + kokoro[0], 10);
    EXPECT_TRUE(manager->isModelDownloaded("kokoro-mlx"));
    EXPECT_FALSE(manager->isModelDownloaded("qwen3-tts-1.7b")); // nothing to fetch on this system

    // Speech models count like any other kind (their folder holds their files).
    const QString root = ModelManager::speechToolkitModelsRoot();
    EXPECT_FALSE(manager->isModelDownloaded("parakeet-tdt-v3"));
    writeFile(root + "/parakeet-tdt-0.6b-v3/ggml-parakeet-tdt-0.6b-v3-q8_0.bin", 100);
    EXPECT_TRUE(manager->isModelDownloaded("parakeet-tdt-v3"));
    // A model folder that holds only some files (a download in progress) is not the model.
    writeFile(root + "/nemotron-streaming/560ms/encoder.onnx.part", 100);
    EXPECT_FALSE(manager->speechToolkitModelExists("nemotron-streaming-en-560"));
    for (const QString& f : ModelDefinition::find("nemotron-streaming-en-560", &settings)->requiredFiles)
        writeFile(root + "/nemotron-streaming/1120ms/" + f, 10);
    EXPECT_TRUE(manager->speechToolkitModelExists("nemotron-streaming-en-560"));
    EXPECT_EQ(manager->installedModelFolder("nemotron-streaming-en-560"), root + "/nemotron-streaming/1120ms");
    // No source on Linux: a folder the user put there is enough.
    QDir().mkpath(root + "/parakeet-tdt-0.6b-v2-coreml");
    EXPECT_TRUE(manager->isModelDownloaded("parakeet-tdt-v2"));
    EXPECT_FALSE(manager->speechToolkitModelExists("whisper-small-mlx"));

    manager->rescanDownloadedModels();
    EXPECT_EQ(manager->downloadedModels(),
              (QSet<QString>{"whisper-small-mlx", "kokoro-mlx", "parakeet-tdt-v3", "parakeet-tdt-v2", "nemotron-streaming-en-560"}));
}

TEST_F(ModelStoreTest, VoiceCloneSizeThreshold)
{
    const QString file = manager->huggingFaceCacheDirectory() + "/mlx-community/Chatterbox-Turbo-TTS-4bit/model.safetensors";
    EXPECT_FALSE(manager->isVoiceCloneModelDownloaded("chatterbox-turbo"));
    writeFile(file, 50000000);
    EXPECT_FALSE(manager->isVoiceCloneModelDownloaded("chatterbox-turbo"));
    writeFile(file, 50000001);
    EXPECT_TRUE(manager->isVoiceCloneModelDownloaded("chatterbox-turbo"));
    EXPECT_FALSE(manager->isVoiceCloneModelDownloaded("chatterbox-unknown"));
}

TEST_F(ModelStoreTest, DownloadLogKeepsTheNewestTwentyPerModel)
{
    manager->appendDownloadLog("other", Level::warning, "keep me");
    for (int i = 1; i <= 21; ++i)
        manager->appendDownloadLog("m", Level::info, QString::number(i));
    const QStringList m = messages("m");
    ASSERT_EQ(m.size(), 20);
    EXPECT_EQ(m.first(), "2");
    EXPECT_EQ(m.last(), "21");
    EXPECT_EQ(messages("other"), QStringList{"keep me"});
    EXPECT_EQ(ModelManager::DownloadLogEntry::levelFromRawValue("warning"), Level::warning);
    EXPECT_FALSE(ModelManager::DownloadLogEntry::levelFromRawValue("Warning"));
}

TEST_F(ModelStoreTest, SizesAndDiskUsage)
{
    for (auto [bytes, text] : {std::pair<qint64, const char*>{1000000000, "1.00 GB"}, {999000000, "999 MB"}, {340000000, "340 MB"},
                               {3576229888, "3.58 GB"}, {0, "0 MB"}})
        EXPECT_EQ(ModelManager::formattedSize(bytes), QString::fromUtf8(text));

    EXPECT_EQ(manager->totalDiskUsage(), 0);
    const QString folder = manager->modelsDirectory() + "/whisper-small-mlx";
    writeFile(folder + "/ggml-small.bin", 1000);
    writeFile(folder + "/.hidden", 500);
    writeFile(folder + "/.cache/x.bin", 700);
    writeFile(folder + "/sub/y.bin", 300);
    writeFile(ModelManager::speechToolkitModelsRoot() + "/parakeet-tdt-0.6b-v3/ggml-parakeet-tdt-0.6b-v3-q8_0.bin", 2000);
    manager->rescanDownloadedModels();
    EXPECT_EQ(ModelManager::directorySize(folder), 1300);
    EXPECT_EQ(manager->totalDiskUsage(), 3300);
    EXPECT_EQ(ModelManager::directorySize(folder + "/missing"), 0);
}

TEST_F(ModelStoreTest, DeleteTakesOnlyCatalogueIdsOrFoldersOfTheModelsFolder)
{
    const QString models = manager->modelsDirectory();
    writeFile(models + "/whisper-small-mlx/ggml-small.bin", 10);
    writeFile(models + "/old-model/weights.bin", 10);
    writeFile(AppPaths::dataFolder() + "/precious.txt", 10);
    writeFile(AppPaths::dataFolder() + "/Documents/keep.txt", 10);
    manager->rescanDownloadedModels();
    manager->setModelLoadingState("whisper-small-mlx", {ModelManager::ModelLoadingState::Kind::loaded, {}});
    QStringList deleted;
    QObject::connect(manager.get(), &ModelManager::modelDeleted, [&](const QString& id) { deleted << id; });

    for (const char* bad : {"../precious.txt", "..", ".", "", "/tmp", "../Documents", "Models/../../precious.txt", "not-there"})
        manager->deleteModel(QString::fromUtf8(bad));
    EXPECT_TRUE(QFileInfo::exists(AppPaths::dataFolder() + "/precious.txt"));
    EXPECT_TRUE(QFileInfo::exists(AppPaths::dataFolder() + "/Documents/keep.txt"));
    EXPECT_TRUE(deleted.isEmpty());

    manager->deleteModel("whisper-small-mlx");
    EXPECT_FALSE(QFileInfo::exists(models + "/whisper-small-mlx"));
    EXPECT_FALSE(manager->downloadedModels().contains("whisper-small-mlx"));
    EXPECT_FALSE(manager->modelLoadingStates().contains("whisper-small-mlx"));
    manager->deleteModel("old-model"); // a folder directly in the models folder
    EXPECT_FALSE(QFileInfo::exists(models + "/old-model"));
    EXPECT_EQ(deleted, (QStringList{"whisper-small-mlx", "old-model"}));
}

TEST_F(ModelStoreTest, DeletingASpeechModelRemovesItsFoldersOnly)
{
    const QString root = ModelManager::speechToolkitModelsRoot();
    writeFile(root + "/parakeet-tdt-0.6b-v3/ggml-parakeet-tdt-0.6b-v3-q8_0.bin", 10);
    writeFile(root + "/parakeet-tdt-0.6b-v3-coreml/x", 10);
    writeFile(manager->modelsDirectory() + "/parakeet-tdt-v3/keep", 10);
    manager->rescanDownloadedModels();
    ASSERT_TRUE(manager->downloadedModels().contains("parakeet-tdt-v3"));
    manager->deleteModel("parakeet-tdt-v3");
    EXPECT_FALSE(QFileInfo::exists(root + "/parakeet-tdt-0.6b-v3"));
    EXPECT_FALSE(QFileInfo::exists(root + "/parakeet-tdt-0.6b-v3-coreml"));
    EXPECT_TRUE(QFileInfo::exists(manager->modelsDirectory() + "/parakeet-tdt-v3/keep"));
    EXPECT_FALSE(manager->downloadedModels().contains("parakeet-tdt-v3"));
    EXPECT_FALSE(manager->deleteSpeechToolkitModel("parakeet-tdt-v3"));
}

TEST_F(ModelStoreTest, PurgeRemovesPartialFilesAndKeepsWholeOnes)
{
    const QString folder = manager->modelsDirectory() + "/kokoro-mlx";
    writeFile(folder + "/tokenizer.json", 10);
    writeFile(folder + "/voices/af_heart.bin.part", 10);
    writeFile(folder + "/onnx/model_quantized.onnx.part", 10);
    manager->purgePartialDownload("kokoro-mlx");
    EXPECT_TRUE(QFileInfo::exists(folder + "/tokenizer.json"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/voices/af_heart.bin.part"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/onnx/model_quantized.onnx.part"));
    manager->purgePartialDownload("no-such-model"); // harmless
}

TEST_F(ModelStoreTest, TrashFoldersInsideMlxModelFoldersAreSweptAtCreation)
{
    const QString cache = manager->mlxCacheDirectory();
    writeFile(cache + "/SomeModel/.cache-trash-1700000000/file", 10);
    writeFile(cache + "/SomeModel/config.json", 10);
    writeFile(cache + "/.cache-trash-1700000000/file", 10);
    ModelManager second(settings, clock);
    EXPECT_TRUE(TestSupport::waitFor([&] { return !QFileInfo::exists(cache + "/SomeModel/.cache-trash-1700000000"); }));
    EXPECT_TRUE(QFileInfo::exists(cache + "/SomeModel/config.json"));
    EXPECT_TRUE(QFileInfo::exists(cache + "/.cache-trash-1700000000/file"));
}

// The start's log of the Models folder counts what is there; names the user gave files there
// never reach it (the downloaded models are named by their catalogue ids).
TEST_F(ModelStoreTest, TheStartLogCountsTheModelsFolderAndNamesNoFileInIt)
{
    const QString models = manager->modelsDirectory();
    writeFile(models + "/Tax return 2025.pdf", 10);
    writeFile(models + "/My private recordings/one.wav", 10);
    writeFile(models + "/.notes about Dana", 10);
    StdoutCapture out;
    ModelManager second(settings, clock);
    const QString said = out.text();
    EXPECT_TRUE(said.contains("Directory contents: 3 entries (1 folders, 2 files)")) << said.toStdString();
    for (const char* name : {"Tax return", "private recordings", "Dana"})
        EXPECT_FALSE(said.contains(QLatin1String(name))) << name << " in: " << said.toStdString();
}

// ---- lifecycle ------------------------------------------------------------------------------------

TEST_F(ModelStoreTest, StartWithAnUnknownIdChangesNothing)
{
    manager->startDownload("no-such-model");
    TestSupport::pump(std::chrono::milliseconds(5));
    EXPECT_TRUE(manager->activeDownloads().isEmpty());
    EXPECT_TRUE(manager->downloadLogs().isEmpty());
    EXPECT_FALSE(manager->hasStuckDetection("no-such-model"));
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(ModelStoreTest, StartLogsTheSizeAndRestartWipesFirst)
{
    manager->appendDownloadLog("kokoro-mlx", Level::info, "old entry");
    startWithCapturedHandler("kokoro-mlx");
    EXPECT_EQ(messages("kokoro-mlx"), QStringList{"Starting download (340 MB)…"});
    const auto task = manager->activeDownloads().value("kokoro-mlx");
    EXPECT_EQ(task.id, "kokoro-mlx");
    EXPECT_EQ(task.totalBytes, 340000000);
    EXPECT_EQ(task.status, Status::downloading);
    EXPECT_TRUE(manager->hasStuckDetection("kokoro-mlx"));

    startWithCapturedHandler("gemma-4-e2b-it-qat-4bit", true);
    EXPECT_EQ(messages("gemma-4-e2b-it-qat-4bit"),
              (QStringList{"Wiping partial download artefacts before restart", "Starting download (3.58 GB)…"}));
}

TEST_F(ModelStoreTest, ProgressIsLoggedAtEachTenPercent)
{
    const QString id = "whisper-small-mlx";
    auto h = startWithCapturedHandler(id);
    const qint64 total = 1000000000;
    deliver(h, {id, 90000000, total, false, std::nullopt});
    deliver(h, {id, 310000000, total, false, std::nullopt});
    deliver(h, {id, 350000000, total, false, std::nullopt});
    deliver(h, {id, 400000000, total, false, std::nullopt});
    EXPECT_EQ(messages(id).mid(1), (QStringList{"Progress 31% — 310 MB", "Progress 40% — 400 MB"}));
    EXPECT_EQ(manager->activeDownloads().value(id).bytesDownloaded, 400000000);

    const auto stamp = manager->lastProgressTime(id);
    clock.advance(std::chrono::seconds(3));
    deliver(h, {id, 400000000, total, false, std::nullopt}); // no growth: the time stays
    EXPECT_EQ(manager->lastProgressTime(id), stamp);
    deliver(h, {id, 500000000, 0, false, std::nullopt});     // no total: entry updated, nothing logged
    EXPECT_EQ(manager->activeDownloads().value(id).totalBytes, 0);
    EXPECT_EQ(messages(id).size(), 3);
}

TEST_F(ModelStoreTest, AStallWarnsOnceAndAgainAfterNewProgress)
{
    const QString id = "whisper-small-mlx";
    auto h = startWithCapturedHandler(id);
    auto warnings = [&] { return messages(id).filter("stuck").size(); };
    clock.advance(std::chrono::seconds(25));
    EXPECT_EQ(warnings(), 0);
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(messages(id).last(), "Download appears stuck — no progress for 30s. Click Restart Download to clean up and retry.");
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(warnings(), 1);
    deliver(h, {id, 200, 1000, false, std::nullopt}); // 20 %: one progress entry
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(warnings(), 2);
}

TEST_F(ModelStoreTest, AFailureEndsTheDownloadWithItsTextAndIsNotCalledStuck)
{
    const QString id = "whisper-small-mlx";
    auto h = startWithCapturedHandler(id);
    deliver(h, {id, 100, 1000, false, std::nullopt});
    deliver(h, {id, 100, 1000, false, QString("HTTP 403 from x")});
    const auto task = manager->activeDownloads().value(id);
    EXPECT_EQ(task.status, Status::failed);
    ASSERT_TRUE(task.error);
    EXPECT_EQ(task.error->description, "HTTP 403 from x");
    EXPECT_EQ(task.bytesDownloaded, 100);
    EXPECT_FALSE(manager->hasStuckDetection(id));
    clock.advance(std::chrono::seconds(120));
    EXPECT_TRUE(messages(id).filter("stuck").isEmpty());
    deliver(h, {id, 900, 1000, false, std::nullopt}); // nothing after the end
    EXPECT_EQ(manager->activeDownloads().value(id).bytesDownloaded, 100);
}

TEST_F(ModelStoreTest, ACompleteReportChecksTheDisk)
{
    const QString id = "whisper-small-mlx";
    auto h = startWithCapturedHandler(id);
    deliver(h, {id, 1000, 1000, true, std::nullopt});
    auto task = manager->activeDownloads().value(id);
    EXPECT_EQ(task.status, Status::failed);
    EXPECT_EQ(task.error, (ModelManager::DownloadError{1, "Download finished but model files are missing on disk. Try Restart Download."}));
    EXPECT_EQ(messages(id).last(), "Reported complete but files missing — possible upstream failure");
    EXPECT_FALSE(manager->hasStuckDetection(id));

    writeFile(manager->modelsDirectory() + "/whisper-small-mlx/ggml-small.bin", 10);
    h = startWithCapturedHandler(id);
    deliver(h, {id, 1000, 1000, true, std::nullopt});
    EXPECT_FALSE(manager->activeDownloads().contains(id));
    EXPECT_TRUE(manager->downloadedModels().contains(id));
    EXPECT_EQ(messages(id).last(), "Download complete ✓");
    EXPECT_FALSE(manager->hasStuckDetection(id));
}

TEST_F(ModelStoreTest, ReportsOfAnEarlierRunAreIgnoredAfterARestart)
{
    const QString id = "whisper-small-mlx";
    auto first = startWithCapturedHandler(id);
    auto second = startWithCapturedHandler(id, true);
    deliver(first, {id, 500, 1000, false, std::nullopt});
    EXPECT_EQ(manager->activeDownloads().value(id).bytesDownloaded, 0);
    deliver(second, {id, 300, 1000, false, std::nullopt});
    EXPECT_EQ(manager->activeDownloads().value(id).bytesDownloaded, 300);

    manager->cancelDownload(id);
    deliver(second, {id, 600, 1000, false, std::nullopt});
    EXPECT_FALSE(manager->activeDownloads().contains(id));
    EXPECT_FALSE(manager->hasStuckDetection(id));
    EXPECT_EQ(messages(id).last(), "Download cancelled by user — clearing partial files so next attempt starts fresh");
}

} // namespace
