// Downloads against a loopback server laid out like the model hub.

#include "HubTestServer.h"
#include "Models/ModelDownloadDelegate.h"
#include "Models/ModelManager.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using Mode = HubTestServer::Mode;
const QString kWhisperRepo = QStringLiteral("ggerganov/whisper.cpp");
const QString kKokoroRepo = QStringLiteral("onnx-community/Kokoro-82M-v1.0-ONNX");

QByteArray blob(int size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 2654435761u * quint32(seed + 1);
    for (int i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        b[i] = char(x >> 24);
    }
    return b;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QStringList partFiles(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, {"*.part"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

/// Whether a descriptor of this process has `path` open (the download thread still holds it).
bool openHere(const QString& path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            return true;
    return false;
}

struct Collected {
    QList<DownloadProgress> reports;
    bool finished = false;
};

class ModelDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        settings.setString("modelHubBaseURL", server.baseUrl());
        manager = std::make_unique<ModelManager>(settings, clock);
    }

    std::shared_ptr<Collected> start(const QString& id)
    {
        auto c = std::make_shared<Collected>();
        manager->downloadModel(id, [c](const DownloadProgress& p) { c->reports << p; }, [c] { c->finished = true; });
        return c;
    }
    std::shared_ptr<Collected> download(const QString& id)
    {
        auto c = start(id);
        EXPECT_TRUE(TestSupport::waitFor([&] { return c->finished; }, std::chrono::seconds(30)));
        return c;
    }
    QStringList kokoroFiles() const { return ModelDefinition::find("kokoro-mlx", &settings)->requiredFiles; }
    QString whisperFile() const { return manager->modelFolder("whisper-small-mlx") + "/ggml-small.bin"; }

    HubTestServer server;
    SettingsStore settings;
    FakeClock clock;
    std::unique_ptr<ModelManager> manager;
};

TEST_F(ModelDownloadTest, WholeModelArrivesThroughRedirectsWithExactByteCounts)
{
    const QStringList files = kokoroFiles();
    ASSERT_EQ(files.size(), 13);
    qint64 total = 0;
    for (int i = 0; i < files.size(); ++i) {
        const int size = i == 0 ? 700000 : 20000 + i * 1000;
        server.addFile(kKokoroRepo, files[i], blob(size, i), i % 2 ? Mode::redirect : Mode::normal);
        total += size;
    }
    const auto c = download("kokoro-mlx");

    ASSERT_FALSE(c->reports.isEmpty());
    const DownloadProgress last = c->reports.last();
    EXPECT_TRUE(last.isComplete);
    EXPECT_FALSE(last.failureMessage);
    EXPECT_EQ(last.bytesDownloaded, last.totalBytes);
    EXPECT_EQ(c->reports.first().bytesDownloaded, 0);
    EXPECT_EQ(c->reports.first().totalBytes, 340000000);
    // The last running report counts exactly the bytes that arrived; counts never go back.
    EXPECT_EQ(c->reports[c->reports.size() - 2].bytesDownloaded, total);
    for (int i = 1; i < c->reports.size(); ++i)
        EXPECT_LE(c->reports[i - 1].bytesDownloaded, c->reports[i].bytesDownloaded);

    const QString folder = manager->modelFolder("kokoro-mlx");
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(readFile(folder + "/" + files[i]), blob(i == 0 ? 700000 : 20000 + i * 1000, i)) << files[i].toStdString();
    EXPECT_TRUE(partFiles(folder).isEmpty());
    EXPECT_TRUE(manager->downloadedModels().contains("kokoro-mlx"));
    EXPECT_FALSE(manager->isRunning("kokoro-mlx"));
}

TEST_F(ModelDownloadTest, An404FailsOnlyThatFileAndNamesItInTheFailure)
{
    const QStringList files = kokoroFiles();
    for (int i = 0; i < files.size(); ++i)
        if (files[i] != "voices/af_bella.bin")
            server.addFile(kKokoroRepo, files[i], blob(5000, i));
    const auto c = download("kokoro-mlx");

    const QString url = server.baseUrl() + HubTestServer::filePath(kKokoroRepo, "voices/af_bella.bin");
    const QString expected = "HTTP 404 from " + url + " — body: Entry not found";
    ASSERT_FALSE(c->reports.isEmpty());
    EXPECT_EQ(c->reports.last().failureMessage, expected);
    EXPECT_FALSE(c->reports.last().isComplete);
    EXPECT_EQ(c->reports.last().bytesDownloaded, 12 * 5000);
    const QString folder = manager->modelFolder("kokoro-mlx");
    EXPECT_FALSE(QFileInfo::exists(folder + "/voices/af_bella.bin"));
    EXPECT_TRUE(partFiles(folder).isEmpty()); // the error body never lands in the model folder
    EXPECT_TRUE(QFileInfo::exists(folder + "/voices/bm_lewis.bin"));
    EXPECT_EQ(server.requestCount(), 13);
    EXPECT_EQ(manager->downloadLog("kokoro-mlx").last().message, "Download failed: " + expected);
    EXPECT_FALSE(manager->downloadedModels().contains("kokoro-mlx"));
}

TEST_F(ModelDownloadTest, AnUnreachableHubSaysWhatIsWrongWithTheConnection)
{
    // A name that never resolves (the ".invalid" domain) and a loopback port nobody listens on:
    // the failure says which it is, not only how the network layer words it.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    const struct {
        QString hub;
        QString failure;
    } rows[] = {
        {"http://quorvel-model-hub.invalid",
         "The model hub quorvel-model-hub.invalid could not be found: its name does not resolve. Check the internet connection and try again."},
        {QString("http://127.0.0.1:%1").arg(port),
         "The model hub 127.0.0.1 refused the connection. Check the internet connection (a firewall or proxy may block it), or try again later."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hub.toStdString());
        settings.setString("modelHubBaseURL", row.hub);
        const auto c = download("whisper-small-mlx");
        ASSERT_FALSE(c->reports.isEmpty());
        ASSERT_TRUE(c->reports.last().failureMessage.has_value());
        EXPECT_EQ(c->reports.last().failureMessage->toStdString(), row.failure.toStdString());
        EXPECT_FALSE(manager->downloadedModels().contains("whisper-small-mlx"));
    }
}

TEST_F(ModelDownloadTest, ResumeContinuesFromThePartialBytes)
{
    const QByteArray body = blob(1000000, 7);
    server.addFile(kWhisperRepo, "ggml-small.bin", body);
    writeFile(ModelDownloadDelegate::partialPath(whisperFile()), body.left(400000));

    const auto c = download("whisper-small-mlx");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().range, "bytes=400000-");
    ASSERT_GE(c->reports.size(), 3);
    EXPECT_GT(c->reports[1].bytesDownloaded, 400000); // first chunk report already counts the partial bytes
    EXPECT_TRUE(c->reports.last().isComplete);
    EXPECT_EQ(readFile(whisperFile()), body);
    EXPECT_FALSE(QFileInfo::exists(ModelDownloadDelegate::partialPath(whisperFile())));
}

TEST_F(ModelDownloadTest, AServerThatIgnoresTheRangeGivesTheWholeFileOnce)
{
    const QByteArray body = blob(300000, 8);
    server.addFile(kWhisperRepo, "ggml-small.bin", body, Mode::ignoreRange);
    writeFile(ModelDownloadDelegate::partialPath(whisperFile()), QByteArray(1000, 'x'));
    const auto c = download("whisper-small-mlx");
    EXPECT_TRUE(c->reports.last().isComplete);
    EXPECT_EQ(readFile(whisperFile()), body);
}

TEST_F(ModelDownloadTest, ATruncatedTransferIsContinuedWithARangeRequest)
{
    const QByteArray body = blob(1000000, 9);
    server.addFile(kWhisperRepo, "ggml-small.bin", body, Mode::truncateOnce, 300000);
    const auto c = download("whisper-small-mlx");
    EXPECT_TRUE(c->reports.last().isComplete) << c->reports.last().failureMessage.value_or("").toStdString();
    EXPECT_EQ(readFile(whisperFile()), body);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].range, "bytes=300000-");
}

TEST_F(ModelDownloadTest, AFileThatKeepsBreakingFailsKeepsItsPartAndTheNextRunResumes)
{
    const QByteArray body = blob(1000000, 10);
    server.addFile(kWhisperRepo, "ggml-small.bin", body, Mode::truncate, 100000);
    const auto first = download("whisper-small-mlx");
    ASSERT_TRUE(first->reports.last().failureMessage);
    EXPECT_FALSE(first->reports.last().failureMessage->isEmpty());
    EXPECT_FALSE(QFileInfo::exists(whisperFile())); // never a half file under the final name
    const qint64 kept = QFileInfo(ModelDownloadDelegate::partialPath(whisperFile())).size();
    EXPECT_EQ(kept, 400000); // the first attempt and three continuations of 100000 bytes each
    EXPECT_EQ(manager->downloadLog("whisper-small-mlx").last().level, ModelManager::DownloadLogEntry::Level::error);

    server.setMode(kWhisperRepo, "ggml-small.bin", Mode::normal);
    const auto second = download("whisper-small-mlx");
    EXPECT_TRUE(second->reports.last().isComplete);
    EXPECT_EQ(server.requests().last().range, "bytes=400000-");
    EXPECT_EQ(readFile(whisperFile()), body);
}

TEST_F(ModelDownloadTest, AStalledServerGetsOneWarningOnTheFakeClockAndCancelLeavesNoPartialFile)
{
    server.addFile(kWhisperRepo, "ggml-small.bin", blob(1000000, 11), Mode::stall, 50000);
    manager->startDownload("whisper-small-mlx");
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return manager->activeDownloads().value("whisper-small-mlx").bytesDownloaded == 50000;
    }));
    auto warnings = [&] {
        int n = 0;
        for (const auto& e : manager->downloadLog("whisper-small-mlx"))
            n += e.level == ModelManager::DownloadLogEntry::Level::warning;
        return n;
    };
    clock.advance(std::chrono::seconds(25));
    EXPECT_EQ(warnings(), 0);
    clock.advance(std::chrono::seconds(5));
    ASSERT_EQ(warnings(), 1);
    EXPECT_EQ(manager->downloadLog("whisper-small-mlx").last().message,
              "Download appears stuck — no progress for 30s. Click Restart Download to clean up and retry.");
    clock.advance(std::chrono::seconds(20));
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(manager->activeDownloads().value("whisper-small-mlx").status, ModelManager::DownloadTask::DownloadStatus::downloading);

    manager->cancelDownload("whisper-small-mlx");
    EXPECT_FALSE(manager->isRunning("whisper-small-mlx"));
    EXPECT_FALSE(manager->activeDownloads().contains("whisper-small-mlx"));
    EXPECT_FALSE(manager->hasStuckDetection("whisper-small-mlx"));
    EXPECT_EQ(manager->downloadLog("whisper-small-mlx").last().message,
              "Download cancelled by user — clearing partial files so next attempt starts fresh");
    EXPECT_TRUE(partFiles(manager->modelFolder("whisper-small-mlx")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(whisperFile()));
    TestSupport::pump(std::chrono::milliseconds(50));
    EXPECT_FALSE(manager->activeDownloads().contains("whisper-small-mlx")); // no late report revives it
}

TEST_F(ModelDownloadTest, AFileThatTakesLongerThanTwoHoursFailsAndKeepsItsPartialBytes)
{
    // The server keeps the connection open without sending more: only the whole-file limit ends it.
    server.addFile(kWhisperRepo, "ggml-small.bin", blob(1000000, 12), Mode::stall, 50000);
    const auto c = start("whisper-small-mlx");
    ASSERT_TRUE(TestSupport::waitFor([&] { return !c->reports.isEmpty() && c->reports.last().bytesDownloaded == 50000; }));
    clock.advance(std::chrono::seconds(7199));
    TestSupport::pump(std::chrono::milliseconds(20));
    EXPECT_FALSE(c->finished);

    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(TestSupport::waitFor([&] { return c->finished; }));
    ASSERT_TRUE(c->reports.last().failureMessage);
    EXPECT_EQ(*c->reports.last().failureMessage, ModelDownloadDelegate::timedOutText());
    EXPECT_FALSE(c->reports.last().isComplete);
    EXPECT_EQ(server.requestCount(), 1); // a timed-out file is not continued within the run
    EXPECT_FALSE(QFileInfo::exists(whisperFile()));
    EXPECT_EQ(QFileInfo(ModelDownloadDelegate::partialPath(whisperFile())).size(), 50000);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(ModelDownloadTest, CancelDuringATransferFetchesNoFurtherFileAndReportsNothingMore)
{
    const QStringList files = kokoroFiles();
    for (int i = 0; i < files.size(); ++i)
        server.addFile(kKokoroRepo, files[i], blob(200000, i), i == 0 ? Mode::stall : Mode::normal, 1000);
    const auto c = start("kokoro-mlx");
    ASSERT_TRUE(TestSupport::waitFor([&] { return !c->reports.isEmpty() && c->reports.last().bytesDownloaded == 1000; }));
    const int reportsBefore = c->reports.size();
    manager->cancelDownload("kokoro-mlx");
    EXPECT_TRUE(c->finished);
    TestSupport::pump(std::chrono::milliseconds(100));
    EXPECT_EQ(c->reports.size(), reportsBefore);
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(partFiles(manager->modelFolder("kokoro-mlx")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(manager->modelFolder("kokoro-mlx") + "/" + files[0]));
}

TEST_F(ModelDownloadTest, EntriesWithoutASourceFailAtOnceWithAPlainText)
{
    struct Case { const char* id; QString text; };
    for (const Case& k : {Case{"qwen3-tts-1.7b", ModelManager::notAvailableText()}, Case{"qwen3-tts-voicedesign", ModelManager::notAvailableText()},
                          Case{"parakeet-tdt-v2", ModelManager::notAvailableText()}, Case{"nemotron-streaming-ml-2240", ModelManager::notAvailableText()},
                          Case{"no-such-model", "Unknown model."}}) {
        const auto c = download(k.id);
        ASSERT_EQ(c->reports.size(), 1) << k.id;
        EXPECT_EQ(c->reports[0].failureMessage, k.text) << k.id;
        EXPECT_FALSE(manager->isCancelled(k.id));
    }
    EXPECT_EQ(ModelManager::notAvailableText(), "This model is not available for download on this system.");
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ModelDownloadTest, FilesAlreadyInPlaceAreCountedNotFetchedAndEmptyOnesAreFetchedAgain)
{
    const QStringList files = kokoroFiles();
    for (int i = 0; i < files.size(); ++i)
        server.addFile(kKokoroRepo, files[i], blob(3000, i));
    const QString folder = manager->modelFolder("kokoro-mlx");
    writeFile(folder + "/tokenizer.json", blob(3000, 1));
    writeFile(folder + "/voices/af_heart.bin", QByteArray());
    const auto c = download("kokoro-mlx");
    EXPECT_TRUE(c->reports.last().isComplete);
    EXPECT_EQ(server.requestCount("tokenizer.json"), 0);
    EXPECT_EQ(server.requestCount("af_heart.bin"), 1);
    EXPECT_EQ(readFile(folder + "/voices/af_heart.bin"), blob(3000, 2));
    EXPECT_EQ(c->reports[c->reports.size() - 2].bytesDownloaded, 13 * 3000);
}

TEST_F(ModelDownloadTest, SpeechModelsLandInTheEngineFolderAndCountAfterARescan)
{
    const QString file = "ggml-parakeet-tdt-0.6b-v3-q8_0.bin";
    server.addFile("ggml-org/parakeet-GGUF", file, blob(123456, 3));
    std::optional<std::expected<QString, QString>> result;
    QList<DownloadProgress> reports;
    manager->ensureModelFiles("parakeet-tdt-v3", [&](const DownloadProgress& p) { reports << p; },
                              [&](const std::expected<QString, QString>& r) { result = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value()) << result->error().toStdString();
    EXPECT_EQ(**result, ModelManager::speechToolkitModelsRoot() + "/parakeet-tdt-0.6b-v3");
    EXPECT_EQ(QFileInfo(**result + "/" + file).size(), 123456);
    EXPECT_TRUE(reports.last().isComplete);

    ModelManager fresh(settings, clock);
    EXPECT_TRUE(fresh.downloadedModels().contains("parakeet-tdt-v3"));
    EXPECT_TRUE(fresh.speechToolkitModelExists("parakeet-tdt-v3"));

    std::optional<std::expected<QString, QString>> again;
    fresh.ensureModelFiles("parakeet-tdt-v3", {}, [&](const std::expected<QString, QString>& r) { again = r; });
    ASSERT_TRUE(again && again->has_value());
    EXPECT_EQ(server.requestCount(), 1);

    std::optional<std::expected<QString, QString>> missing;
    fresh.ensureModelFiles("whisper-small-mlx", {}, [&](const std::expected<QString, QString>& r) { missing = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return missing.has_value(); }));
    ASSERT_FALSE(missing->has_value());
    EXPECT_TRUE(missing->error().startsWith("HTTP 404 from "));
}

TEST_F(ModelDownloadTest, ASecondRequestForARunningModelFollowsTheSameRun)
{
    server.addFile(kWhisperRepo, "ggml-small.bin", blob(200000, 4));
    auto a = start("whisper-small-mlx");
    auto b = start("whisper-small-mlx");
    ASSERT_TRUE(TestSupport::waitFor([&] { return a->finished && b->finished; }));
    EXPECT_TRUE(a->reports.last().isComplete);
    EXPECT_TRUE(b->reports.last().isComplete);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(ModelDownloadTest, APartialFileThatIsAlreadyWholeIsFinishedFromTheServersAnswer)
{
    const QByteArray body = blob(50000, 12);
    server.addFile(kWhisperRepo, "ggml-small.bin", body);
    writeFile(ModelDownloadDelegate::partialPath(whisperFile()), body); // the rename was all that was missing
    const auto c = download("whisper-small-mlx");
    EXPECT_TRUE(c->reports.last().isComplete);
    EXPECT_EQ(server.requests().first().range, "bytes=50000-");
    EXPECT_EQ(readFile(whisperFile()), body);
}

TEST_F(ModelDownloadTest, AFileWhoseAddressCannotBeFormedIsSkippedWithTheDefaultText)
{
    QJsonObject overrides;
    overrides.insert("whisper-small-mlx", QJsonObject{{"repository", "ggerganov/whisper.cpp"}, {"files", QJsonArray{"bad name%zz.bin"}}});
    settings.setDictionary("modelRepositoryOverrides", overrides);
    const auto c = download("whisper-small-mlx");
    EXPECT_EQ(c->reports.last().failureMessage,
              "Download incomplete — some files could not be saved. Check your connection and try again.");
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ModelDownloadTest, RestartThrowsAwayThePartialFileAndFetchesAgain)
{
    const QByteArray body = blob(400000, 13);
    server.addFile(kWhisperRepo, "ggml-small.bin", body, Mode::stall, 100000);
    manager->startDownload("whisper-small-mlx");
    ASSERT_TRUE(TestSupport::waitFor([&] { return manager->activeDownloads().value("whisper-small-mlx").bytesDownloaded == 100000; }));
    server.setMode(kWhisperRepo, "ggml-small.bin", Mode::normal);
    manager->restartDownload("whisper-small-mlx");
    const QStringList log = [&] {
        QStringList out;
        for (const auto& e : manager->downloadLog("whisper-small-mlx"))
            out << e.message;
        return out;
    }();
    EXPECT_EQ(log.value(0), "Wiping partial download artefacts before restart");
    ASSERT_TRUE(TestSupport::waitFor([&] { return manager->downloadedModels().contains("whisper-small-mlx"); }));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !manager->activeDownloads().contains("whisper-small-mlx"); }));
    EXPECT_EQ(readFile(whisperFile()), body);
    EXPECT_EQ(server.requests().last().range, QByteArray()); // started fresh, not resumed
    EXPECT_EQ(manager->downloadLog("whisper-small-mlx").last().message, "Download complete ✓");
    EXPECT_FALSE(manager->hasStuckDetection("whisper-small-mlx"));
}

// The transfer runs on the download thread; these follow what the main thread sees of it.

TEST_F(ModelDownloadTest, StoppingATransferMidFileWritesNothingAfterAndTheNextOneResumesFromTheKeptBytes)
{
    // The server stops after 24 MiB of 32: the transfer is writing when it is stopped, or waits.
    const QByteArray body = blob(32 << 20, 14);
    server.addFile(kWhisperRepo, "ggml-small.bin", body, Mode::stall, 24 << 20);
    const QString url = server.baseUrl() + HubTestServer::filePath(kWhisperRepo, "ggml-small.bin");
    const QString part = ModelDownloadDelegate::partialPath(whisperFile());
    QDir().mkpath(QFileInfo(whisperFile()).path());
    enum class Stop { cancel, destroy };
    for (const Stop stop : {Stop::cancel, Stop::destroy}) {
        SCOPED_TRACE(stop == Stop::cancel ? "cancel" : "destroy");
        QFile::remove(part);
        auto* delegate = new ModelDownloadDelegate(QUrl(url), whisperFile(), nullptr, clock);
        int progressCalls = 0;
        qint64 lastWritten = 0;
        QList<ModelDownloadDelegate::Result> results;
        delegate->onProgress = [&](qint64 written, qint64) {
            ++progressCalls;
            lastWritten = written;
        };
        delegate->onComplete = [&](const ModelDownloadDelegate::Result& r) { results << r; };
        delegate->start();
        ASSERT_TRUE(TestSupport::waitFor([&] { return lastWritten > 0; }, std::chrono::seconds(30)));

        if (stop == Stop::cancel) {
            delegate->cancel();
            ASSERT_EQ(results.size(), 1); // reported before cancel returns
            ASSERT_FALSE(results[0]);
            EXPECT_TRUE(results[0].error().cancelled);
        } else {
            delete delegate;
            delegate = nullptr;
        }
        const qint64 kept = QFileInfo(part).size();
        const int progressAtStop = progressCalls;
        EXPECT_GT(kept, 0);
        EXPECT_LE(kept, 24 << 20);
        // Until the download thread has let go of the file, then once more.
        ASSERT_TRUE(TestSupport::waitFor([&] { return !openHere(part); }, std::chrono::seconds(30)));
        EXPECT_EQ(QFileInfo(part).size(), kept);
        EXPECT_EQ(progressCalls, progressAtStop);
        EXPECT_EQ(results.size(), stop == Stop::cancel ? 1 : 0);
        EXPECT_FALSE(QFileInfo::exists(whisperFile()));
        EXPECT_TRUE(readFile(part) == body.left(kept)); // a prefix of the body, nothing else
        delete delegate;
    }

    // What was kept is continued where it stopped.
    const qint64 kept = QFileInfo(part).size();
    server.setMode(kWhisperRepo, "ggml-small.bin", Mode::normal);
    ModelDownloadDelegate next(QUrl(url), whisperFile(), nullptr, clock);
    std::optional<ModelDownloadDelegate::Result> result;
    next.onComplete = [&](const ModelDownloadDelegate::Result& r) { result = r; };
    next.start();
    ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(*result) << result->error().message.toStdString();
    EXPECT_EQ(**result, body.size());
    EXPECT_EQ(server.requests().last().range, "bytes=" + QByteArray::number(kept) + "-");
    EXPECT_EQ(readFile(whisperFile()), body);
}

TEST_F(ModelDownloadTest, AFileArrivesWhileTheMainThreadIsBusyAndItsProgressComesOnceOnTheMainThread)
{
    // The hub on a thread of its own, so that nothing of the transfer needs this thread's loop.
    const QByteArray body = blob(8 << 20, 15);
    struct HubThread {
        QThread thread;
        QObject* anchor = new QObject; // where the hub's tasks run
        HubTestServer* hub = nullptr;
        HubThread()
        {
            thread.start();
            anchor->moveToThread(&thread);
        }
        ~HubThread()
        {
            QMetaObject::invokeMethod(anchor, [this] { delete hub; delete anchor; }, Qt::BlockingQueuedConnection);
            thread.quit();
            thread.wait();
        }
    } served;
    QString url;
    QMetaObject::invokeMethod(served.anchor, [&] {
        served.hub = new HubTestServer;
        served.hub->listen();
        served.hub->addFile(kWhisperRepo, "ggml-small.bin", body);
        url = served.hub->baseUrl() + HubTestServer::filePath(kWhisperRepo, "ggml-small.bin");
    }, Qt::BlockingQueuedConnection);
    const QString part = ModelDownloadDelegate::partialPath(whisperFile());
    QDir().mkpath(QFileInfo(whisperFile()).path());

    ModelDownloadDelegate delegate(QUrl(url), whisperFile(), nullptr, clock);
    QList<std::pair<qint64, qint64>> progress;
    bool offMainThread = false;
    std::optional<ModelDownloadDelegate::Result> result;
    delegate.onProgress = [&](qint64 written, qint64 expected) {
        offMainThread = offMainThread || QThread::currentThread() != qApp->thread();
        progress << std::pair{written, expected};
    };
    delegate.onComplete = [&](const ModelDownloadDelegate::Result& r) { result = r; };
    delegate.start();

    // This thread takes no event until the whole body is in the partial file and the download
    // thread has closed it.
    QDeadlineTimer deadline(std::chrono::seconds(30));
    while ((QFileInfo(part).size() < body.size() || openHere(part)) && !deadline.hasExpired())
        QThread::msleep(1);
    ASSERT_EQ(QFileInfo(part).size(), body.size());
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_FALSE(result.has_value());

    ASSERT_TRUE(TestSupport::waitFor([&] { return result.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(*result) << result->error().message.toStdString();
    // Every chunk of 8 MiB made one change: the latest count, taken when this thread turned.
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(progress[0], (std::pair<qint64, qint64>{body.size(), body.size()}));
    EXPECT_FALSE(offMainThread);
    EXPECT_EQ(readFile(whisperFile()), body);
}

} // namespace
