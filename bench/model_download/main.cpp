// Download throughput from a loopback hub server: our download engine (QNetworkAccessManager,
// ".part" file, rename when whole, progress reports) against curl fetching the same file from
// the same server in the same run. Prints both rates and their ratio (goal: at least 0.9). A
// third side goes through the app state's downloads with the Models tab and the model download
// sheet open (offscreen) and following the download, against the same curl figure. The three
// take turns, and the medians of their rounds count.

#include "common/BenchResult.h"
#include "common/BenchStats.h"
#include "common/BenchWait.h"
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
#include <ctime>
#include <functional>
#include <vector>

namespace {
const qint64 kSize = (qEnvironmentVariableIsSet("BENCH_MB") ? qEnvironmentVariableIntValue("BENCH_MB") : 256ll) * 1024 * 1024;
constexpr int kRounds = 7;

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

/// The processor time this thread has used, in milliseconds.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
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

    // Both model screens open and redrawing, for the download that goes through the app state.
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

    std::vector<double> mainCpu[3]; // the main thread's processor time of each download, ms
    // One download of each side -> MB/s, or 0 when it failed or did not hold the served bytes.
    const auto byCurl = [&]() -> double {
        QFile::remove(curlTarget);
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(curl, {"-s", "-f", "-o", curlTarget, url});
        p.waitForFinished(-1);
        const double seconds = t.nsecsElapsed() / 1e9;
        if (p.exitCode() != 0 || !holds(curlTarget, body)) {
            std::printf("curl failed (exit %d)\n", p.exitCode());
            return 0;
        }
        QFile::remove(curlTarget);
        return kSize / seconds / 1e6;
    };
    const auto byEngine = [&]() -> double {
        QFile::remove(target);
        QEventLoop loop;
        bool complete = false;
        const double cpu0 = threadCpuMs();
        QElapsedTimer t;
        t.start();
        manager.downloadModel(
            "whisper-small-mlx", [&](const DownloadProgress& pr) { complete = complete || pr.isComplete; }, [&] { loop.quit(); });
        if (manager.isRunning("whisper-small-mlx"))
            loop.exec();
        const double seconds = t.nsecsElapsed() / 1e9;
        mainCpu[1].push_back(threadCpuMs() - cpu0);
        if (!complete || !holds(target, body)) {
            std::printf("our download failed\n");
            return 0;
        }
        QFile::remove(target);
        return kSize / seconds / 1e6;
    };
    const auto withScreens = [&]() -> double {
        QFile::remove(sharedTarget);
        state.modelSelection().setDownloadedModels({});
        QEventLoop loop;
        bool ended = false;
        const double cpu0 = threadCpuMs();
        QElapsedTimer t;
        t.start();
        state.modelDownloads().downloadModelWithDependencies("whisper-small-mlx", [&] {
            ended = true;
            loop.quit();
        });
        if (!ended)
            loop.exec();
        const double seconds = t.nsecsElapsed() / 1e9;
        mainCpu[2].push_back(threadCpuMs() - cpu0);
        // The last report reaches the state's table in a task of its own.
        BenchWait::until([&] { return !state.modelSelection().activeDownloads().contains("whisper-small-mlx"); });
        if (!holds(sharedTarget, body)) {
            std::printf("the download with the screens open failed\n");
            return 0;
        }
        QFile::remove(sharedTarget);
        return kSize / seconds / 1e6;
    };

    // The three take turns, the one going first changing every turn, so that a busy moment of
    // the machine falls on each alike.
    const std::function<double()> sides[] = {byCurl, byEngine, withScreens};
    std::vector<double> rates[3];
    bool ok = true;
    for (int round = 0; round < kRounds && ok; ++round) {
        double r[3] = {};
        for (int k = 0; k < 3 && ok; ++k) {
            const int side = (round + k) % 3;
            r[side] = sides[side]();
            ok = r[side] > 0;
        }
        if (!ok)
            break;
        for (int side = 0; side < 3; ++side)
            rates[side].push_back(r[side]);
        std::printf("  round %d: curl %.0f MB/s, our engine %.0f MB/s (%.3f), screens open %.0f MB/s (%.3f)\n", round + 1, r[0], r[1], r[1] / r[0],
                    r[2], r[2] / r[0]);
    }
    QFile::remove(target);
    QFile::remove(sharedTarget);
    std::printf("  where ours goes: the main thread's processor time a download, median: our engine %.1f ms, with the screens open %.1f ms "
                "(the screens saw %d progress changes)\n",
                BenchStats::median(mainCpu[1]), BenchStats::median(mainCpu[2]), redraws);
    QFile::remove(curlTarget);
    QMetaObject::invokeMethod(anchor, [server, anchor] { delete server; delete anchor; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    if (!ok)
        return 1;
    std::printf("model_download: %lld MiB file, %d rounds in turns, each round's ratio compared; every download on every side holds the served bytes\n",
                kSize / (1024 * 1024), kRounds);
    BenchResult::record(BenchResult::pairedRate(QStringLiteral("model download"), rates[1], rates[0], QStringLiteral("MB/s"), 0.9,
                                                QStringLiteral("the same %1 MiB file from the same loopback hub: our download engine vs curl, "
                                                               "median of %2 rounds' ratios")
                                                    .arg(kSize / (1024 * 1024))
                                                    .arg(kRounds)));
    BenchResult::record(BenchResult::pairedRate(QStringLiteral("model download, screens open"), rates[2], rates[0], QStringLiteral("MB/s"), 0.9,
                                                QStringLiteral("the same through the app state with the Models tab and the download sheet "
                                                               "following it vs curl, median of %1 rounds' ratios")
                                                    .arg(kRounds)));
    return 0;
}
