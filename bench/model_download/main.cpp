// Download throughput from a loopback hub server: our download engine (QNetworkAccessManager,
// ".part" file, rename when whole, progress reports) against curl fetching the same file from
// the same server in the same run. Prints both rates and their ratio (goal: at least 0.9). A
// second run goes through the app state's downloads with the Models tab and the model download
// sheet open (offscreen) and following the download, against the same curl figure.

#include "common/BenchResult.h"
#include "HubTestServer.h"
#include "State/AppState.h"
#include "Models/ModelDownloadCoordinator.h"
#include "Models/ModelManager.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "UI/ModelManagement/ModelDownloadView.h"
#include "UI/ModelManagement/ModelSheets.h"
#include "UI/ModelManagement/ModelsRedesignView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstring>

namespace {
const qint64 kSize = (qEnvironmentVariableIsSet("BENCH_MB") ? qEnvironmentVariableIntValue("BENCH_MB") : 256ll) * 1024 * 1024;
constexpr int kRounds = 3;

/// Whether the file at `path` holds exactly `body`.
bool holds(const QString& path, const QByteArray& body)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != body.size())
        return false;
    constexpr qint64 chunk = 8 << 20;
    for (qint64 at = 0; at < body.size(); at += chunk) {
        const QByteArray part = f.read(chunk);
        if (part.isEmpty() || std::memcmp(part.constData(), body.constData() + at, size_t(part.size())) != 0)
            return false;
    }
    return true;
}

QByteArray makeBody()
{
    QByteArray b(kSize, Qt::Uninitialized);
    quint64 x = 0x9E3779B97F4A7C15ull;
    auto* p = reinterpret_cast<quint64*>(b.data());
    for (qint64 i = 0; i < kSize / 8; ++i) {
        x ^= x << 13; x ^= x >> 7; x ^= x << 17;
        p[i] = x;
    }
    return b;
}
}

int main(int argc, char** argv)
{
    // Files land in memory (/dev/shm where there is one) so both sides measure the transfer, not
    // the disk's write-back, which otherwise punishes whichever side writes second.
    QTemporaryDir home(QFileInfo("/dev/shm").isWritable() ? QStringLiteral("/dev/shm/quorvel-bench-XXXXXX")
                                                           : QDir::tempPath() + QStringLiteral("/quorvel-bench-XXXXXX"));
    qputenv("QUORVEL_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty()) {
        std::printf("curl not found: install it (scripts/packages/models.txt)\n");
        return 1;
    }

    // The server lives on its own thread so that curl (a blocking child process here) and our
    // engine (on this thread's event loop) are served the same way.
    QThread serverThread;
    serverThread.start();
    HubTestServer* server = nullptr;
    QString base;
    const QByteArray body = makeBody();
    auto* anchor = new QObject; // lives on the server thread; deleted with the server
    anchor->moveToThread(&serverThread);
    QMetaObject::invokeMethod(
        anchor,
        [&] {
            server = new HubTestServer;
            server->listen();
            server->addFile("ggerganov/whisper.cpp", "ggml-small.bin", body);
            base = server->baseUrl();
        },
        Qt::BlockingQueuedConnection);
    const QString url = base + HubTestServer::filePath("ggerganov/whisper.cpp", "ggml-small.bin");

    SettingsStore settings;
    settings.setString("modelHubBaseURL", base);
    SystemClock clock;
    ModelManager manager(settings, clock);
    const QString target = manager.modelFolder("whisper-small-mlx") + "/ggml-small.bin";
    const QString curlTarget = home.path() + "/curl.bin";

    double bestOurs = 0, bestCurl = 0;
    bool ok = true;
    for (int round = 0; round < kRounds; ++round) {
        QFile::remove(curlTarget);
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(curl, {"-s", "-f", "-o", curlTarget, url});
        p.waitForFinished(-1);
        const double curlSeconds = t.nsecsElapsed() / 1e9;
        if (p.exitCode() != 0 || !holds(curlTarget, body)) {
            std::printf("curl failed (exit %d)\n", p.exitCode());
            ok = false;
            break;
        }
        bestCurl = std::max(bestCurl, kSize / curlSeconds / 1e6);

        QFile::remove(target);
        QEventLoop loop;
        bool complete = false;
        t.restart();
        manager.downloadModel(
            "whisper-small-mlx", [&](const DownloadProgress& pr) { complete = complete || pr.isComplete; }, [&] { loop.quit(); });
        if (manager.isRunning("whisper-small-mlx"))
            loop.exec();
        const double ourSeconds = t.nsecsElapsed() / 1e9;
        if (!complete || !holds(target, body)) {
            std::printf("our download failed\n");
            ok = false;
            break;
        }
        bestOurs = std::max(bestOurs, kSize / ourSeconds / 1e6);
    }
    QFile::remove(target);

    // The same download through the app state, with both model screens open and redrawing.
    double bestWithScreens = 0;
    if (ok) {
        SettingsStore::shared().setString("modelHubBaseURL", base);
        AppState& state = AppState::shared();
        ModelsRedesignView tab(ModelSheets::dependenciesOf(state));
        tab.resize(1100, 760);
        tab.show();
        ModelDownloadView sheet(ModelSheets::dependenciesOf(state));
        sheet.show();
        const QString sharedTarget = ModelManager::shared().modelFolder("whisper-small-mlx") + "/ggml-small.bin";
        int redraws = 0;
        QObject::connect(&state.modelSelection(), &ModelSelection::activeDownloadsChanged, [&] { ++redraws; });
        for (int round = 0; round < kRounds && ok; ++round) {
            QFile::remove(sharedTarget);
            state.modelSelection().setDownloadedModels({});
            QEventLoop loop;
            bool ended = false;
            QElapsedTimer t;
            t.start();
            state.modelDownloads().downloadModelWithDependencies("whisper-small-mlx", [&] {
                ended = true;
                loop.quit();
            });
            if (!ended)
                loop.exec();
            const double seconds = t.nsecsElapsed() / 1e9;
            // The last report reaches the state's table in a task of its own.
            while (state.modelSelection().activeDownloads().contains("whisper-small-mlx"))
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (!holds(sharedTarget, body)) {
                std::printf("the download with the screens open failed\n");
                ok = false;
                break;
            }
            bestWithScreens = std::max(bestWithScreens, kSize / seconds / 1e6);
        }
        QFile::remove(sharedTarget);
        std::printf("  (the screens saw %d progress changes)\n", redraws);
    }
    QFile::remove(curlTarget);
    QMetaObject::invokeMethod(anchor, [server, anchor] { delete server; delete anchor; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    if (!ok)
        return 1;
    std::printf("model_download: %lld MiB file, best of %d; every download on both sides holds the served bytes\n", kSize / (1024 * 1024),
                kRounds);
    BenchResult::record(BenchResult::rate(QStringLiteral("model download"), bestOurs, bestCurl, QStringLiteral("MB/s"), 0.9,
                                          QStringLiteral("the same %1 MiB file from the same loopback hub: our download engine vs curl, best of %2")
                                              .arg(kSize / (1024 * 1024))
                                              .arg(kRounds)));
    BenchResult::record(BenchResult::rate(QStringLiteral("model download, screens open"), bestWithScreens, bestCurl, QStringLiteral("MB/s"), 0.9,
                                          QStringLiteral("the same through the app state with the Models tab and the download sheet "
                                                         "following it vs curl, best of %1")
                                              .arg(kRounds)));
    return 0;
}
