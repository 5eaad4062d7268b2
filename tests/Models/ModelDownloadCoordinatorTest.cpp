// The app state's model downloads with dependencies, over a real model manager and the loopback hub.

#include "HubTestServer.h"
#include "Models/ModelDownloadCoordinator.h"
#include "Models/ModelManager.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <gtest/gtest.h>

namespace {

const QString kCoordinatorWhisperRepo = QStringLiteral("ggerganov/whisper.cpp");

class ModelDownloadCoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        settings = &SharedRegistry::install(std::make_unique<SettingsStore>());
        settings->setString("modelHubBaseURL", server.baseUrl());
        manager = std::make_unique<ModelManager>(*settings, clock);
        coordinator = std::make_unique<ModelDownloadCoordinator>(manager.get());
        coordinator->showErrorToast = [this](const QString& text, double seconds) { toasts << qMakePair(text, seconds); };
        coordinator->clearSurfacedErrorKeys = [this] { ++clears; };
        server.addFile(kCoordinatorWhisperRepo, "ggml-small.bin", QByteArray(1000, 's'));
        server.addFile(kCoordinatorWhisperRepo, "ggml-large-v3-turbo.bin", QByteArray(2000, 't'));
        server.addFile(kCoordinatorWhisperRepo, "ggml-large-v3.bin", QByteArray(3000, 'l'));
    }
    void run(const QString& id)
    {
        bool done = false;
        coordinator->downloadModelWithDependencies(id, [&] { done = true; });
        ASSERT_TRUE(TestSupport::waitFor([&] { return done; }));
        TestSupport::pump(std::chrono::milliseconds(5)); // queued reports
    }
    QStringList requestedFiles() const
    {
        QStringList out;
        for (const auto& r : server.requests())
            out << r.path.section('/', -1);
        return out;
    }

    HubTestServer server;
    SettingsStore* settings = nullptr;
    FakeClock clock;
    std::unique_ptr<ModelManager> manager;
    std::unique_ptr<ModelDownloadCoordinator> coordinator;
    QList<QPair<QString, double>> toasts;
    int clears = 0;
};

TEST_F(ModelDownloadCoordinatorTest, MissingDependenciesComeFirstThenTheModel)
{
    coordinator->dependenciesOf = [](const QString& id) {
        return id == "whisper-large-v3-mlx" ? QStringList{"whisper-small-mlx", "whisper-large-v3-turbo"} : QStringList{};
    };
    coordinator->setDownloadedModels({"whisper-small-mlx"});
    run("whisper-large-v3-mlx");
    EXPECT_EQ(requestedFiles(), (QStringList{"ggml-large-v3-turbo.bin", "ggml-large-v3.bin"}));
    EXPECT_TRUE(coordinator->activeDownloads().isEmpty());
    EXPECT_TRUE(coordinator->downloadedModels().contains("whisper-large-v3-mlx"));
    EXPECT_TRUE(coordinator->downloadedModels().contains("whisper-large-v3-turbo"));
    EXPECT_EQ(clears, 2);
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(ModelDownloadCoordinatorTest, ADependencyAlreadyDownloadingIsNotRequestedAgainAndFailuresDoNotStopTheChain)
{
    coordinator->dependenciesOf = [](const QString&) { return QStringList{"whisper-small-mlx", "qwen3-tts-1.7b"}; };
    // whisper-small-mlx is in the table already (a failed entry stays and turns requests away).
    coordinator->applyDownloadProgress("whisper-small-mlx", {"whisper-small-mlx", 0, 1, false, QString("earlier failure")});
    TestSupport::pump(std::chrono::milliseconds(5));
    toasts.clear();
    run("whisper-large-v3-turbo");
    EXPECT_EQ(requestedFiles(), QStringList{"ggml-large-v3-turbo.bin"});
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].first, "Couldn’t download Qwen3 TTS 1.7B: This model is not available for download on this system.");
    EXPECT_EQ(toasts[0].second, 6.0);
    EXPECT_TRUE(coordinator->activeDownloads().value("qwen3-tts-1.7b").failureMessage.has_value());
    EXPECT_TRUE(coordinator->downloadedModels().contains("whisper-large-v3-turbo"));

    // A request for a model with a failed entry does nothing until a screen removes the entry.
    run("qwen3-tts-1.7b");
    EXPECT_EQ(toasts.size(), 1);
    coordinator->removeActiveDownload("qwen3-tts-1.7b");
    run("qwen3-tts-1.7b");
    EXPECT_EQ(toasts.size(), 2);
}

TEST_F(ModelDownloadCoordinatorTest, AnUnknownIdShowsItsIdAndReportsAreKeyedByTheBoundId)
{
    run("no-such-model");
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].first, "Couldn’t download no-such-model: Unknown model.");

    coordinator->applyDownloadProgress("bound-id", {"other-id", 5, 10, false, std::nullopt});
    TestSupport::pump(std::chrono::milliseconds(5));
    EXPECT_EQ(coordinator->activeDownloads().value("bound-id").bytesDownloaded, 5);
    EXPECT_FALSE(coordinator->activeDownloads().contains("other-id"));
}

TEST_F(ModelDownloadCoordinatorTest, AReportAfterTheOwnerIsGoneIsDropped)
{
    // A failure report shows a toast and a completed one forgets the surfaced keys...
    const DownloadProgress failed{"qwen3-tts-1.7b", 0, 1, false, QString("gone")};
    const DownloadProgress complete{"whisper-small-mlx", 2, 2, true, std::nullopt};
    coordinator->applyDownloadProgress("qwen3-tts-1.7b", failed);
    coordinator->applyDownloadProgress("whisper-small-mlx", complete);
    TestSupport::pump(std::chrono::milliseconds(5));
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_EQ(clears, 1);
    // ...but reports still queued when their coordinator is destroyed do neither.
    coordinator->applyDownloadProgress("qwen3-tts-1.7b", failed);
    coordinator->applyDownloadProgress("whisper-small-mlx", complete);
    coordinator.reset();
    TestSupport::pump(std::chrono::milliseconds(5));
    EXPECT_EQ(toasts.size(), 1);
    EXPECT_EQ(clears, 1);
}

// A download reports every chunk the network hands over. The running reports that come before
// the main loop turns again are one change of the screens, the latest; the end still comes, after
// them. Each report was a task and a redraw of its own.
TEST_F(ModelDownloadCoordinatorTest, RunningReportsBetweenTwoTurnsOfTheLoopAreOneChange)
{
    int changes = 0;
    QObject::connect(coordinator.get(), &ModelDownloadCoordinator::activeDownloadsChanged, [&] { ++changes; });
    for (qint64 bytes = 1; bytes <= 500; ++bytes)
        coordinator->applyDownloadProgress("whisper-small-mlx", {"whisper-small-mlx", bytes, 1000, false, std::nullopt});
    coordinator->applyDownloadProgress("kokoro-mlx", {"kokoro-mlx", 7, 10, false, std::nullopt});
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 2); // one a model
    EXPECT_EQ(coordinator->activeDownloads().value("whisper-small-mlx").bytesDownloaded, 500);
    EXPECT_EQ(coordinator->activeDownloads().value("kokoro-mlx").bytesDownloaded, 7);

    changes = 0;
    coordinator->applyDownloadProgress("whisper-small-mlx", {"whisper-small-mlx", 900, 1000, false, std::nullopt});
    coordinator->applyDownloadProgress("whisper-small-mlx", {"whisper-small-mlx", 1000, 1000, true, std::nullopt});
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(coordinator->activeDownloads().contains("whisper-small-mlx"));
    EXPECT_EQ(clears, 1);
}

TEST_F(ModelDownloadCoordinatorTest, WithoutAModelManagerTheEntryStays)
{
    ModelDownloadCoordinator bare;
    bool done = false;
    bare.downloadModel("whisper-small-mlx", [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(bare.activeDownloads().value("whisper-small-mlx"), (DownloadProgress{"whisper-small-mlx", 0, 1, false, std::nullopt}));
}

} // namespace
