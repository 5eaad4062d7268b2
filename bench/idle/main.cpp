// What the app costs while nothing happens: the app itself (the build's bin/quorvel) started on
// a fresh profile, its first window shown and its start-up work done, then watched for 30 s with
// nothing open but that window and no one touching it. Measured from /proc, sampled every
// 100 ms:
//   wake-ups  each thread's voluntary context switches (it slept and something woke it),
//             summed over every thread, including those that start and end meanwhile (counted
//             from the samples they were seen in, and their number given); goal 0 a second.
//             Every thread that woke is listed by name with its count, so the one that still
//             wakes shows.
//   CPU       the process's user and system time over the 30 s, as a share of one core;
//             goal below 0.1 %.
//   libraries the shared libraries of features not in use that are mapped: Qt WebEngine (the
//             diagram canvas), llama.cpp and ggml (language models), whisper.cpp (speech
//             models), ONNX Runtime (the speech toolkit, Kokoro), OpenMP (their compute threads),
//             Tesseract and leptonica (reading the screen), pocketsphinx with BLAS and LAPACK
//             (the system recognizer); goal none.
// Beside them: the threads at the end, the resident memory and what of it is the process's
// own (private), and the number of shared libraries mapped. No reference program: the goals
// are absolute. Needs the test services (a display, a session bus, a sound server), as
// `make bench` gives.
//   bench_idle [SECONDS]   watches SECONDS instead of 30

#include "common/BenchResult.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <unistd.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The process's user and system time in clock ticks (fields 14 and 15 of /proc/PID/stat).
qint64 cpuTicks(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' '); // from field 3 on
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

struct ThreadSample {
    QString name;
    qint64 voluntary = 0;
};

/// Every thread of the process now: its name and voluntary context switches.
QHash<qint64, ThreadSample> threads(qint64 pid)
{
    QHash<qint64, ThreadSample> out;
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray status = readFile(task + QLatin1Char('/') + tid + QStringLiteral("/status"));
        ThreadSample s;
        for (const QByteArray& line : status.split('\n')) {
            if (line.startsWith("Name:"))
                s.name = QString::fromUtf8(line.mid(5).trimmed());
            else if (line.startsWith("voluntary_ctxt_switches:"))
                s.voluntary = line.mid(24).trimmed().toLongLong();
        }
        if (!s.name.isEmpty())
            out.insert(tid.toLongLong(), s);
    }
    return out;
}

/// kB of a /proc/PID/smaps_rollup or status field.
qint64 kilobytes(const QByteArray& text, const char* field)
{
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

/// The window ids the window manager lists.
QStringList clientWindows()
{
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    if (!p.waitForFinished(10000))
        return {};
    QStringList ids;
    const QRegularExpression id(QStringLiteral("0x[0-9a-f]+"));
    for (auto it = id.globalMatch(QString::fromLatin1(p.readAllStandardOutput())); it.hasNext();)
        ids << it.next().captured();
    return ids;
}

bool hasWindowOf(qint64 pid)
{
    for (const QString& window : clientWindows()) {
        QProcess p;
        p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_PID")});
        if (p.waitForFinished(10000) && p.readAllStandardOutput().trimmed().endsWith(" " + QByteArray::number(pid)))
            return true;
    }
    return false;
}

/// The mapped shared libraries, by file name.
QSet<QString> mappedLibraries(qint64 pid)
{
    QSet<QString> out;
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/maps").arg(pid)).split('\n')) {
        const qsizetype slash = line.lastIndexOf('/');
        if (slash >= 0 && line.contains(".so"))
            out.insert(QString::fromUtf8(line.mid(slash + 1)));
    }
    return out;
}

/// The libraries of features that are not in use while the first window is idle. One that this
/// watcher maps too (a program of Qt Core alone) comes with Qt itself, not with a feature: Qt
/// Core of Debian's Qt 6 needs libb2, which needs OpenMP's libgomp (mapped, no thread started).
QStringList unusedFeatureLibraries(const QSet<QString>& mapped, QStringList* withQt)
{
    static const QRegularExpression features(QStringLiteral(
        "^lib(Qt6WebEngine|Qt6WebChannel|quorvel-canvasweb|llama|ggml|quorvel-whisper|onnxruntime|gomp|tesseract|lept|pocketsphinx|sphinxbase|blas|lapack)"));
    const QSet<QString> ownMaps = mappedLibraries(QCoreApplication::applicationPid());
    QStringList out;
    for (const QString& lib : mapped)
        if (features.match(lib).hasMatch())
            (ownMaps.contains(lib) ? *withQt : out) << lib;
    out.sort();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 30;
    const QString program = QStringLiteral(QUORVEL_BENCH_BIN_DIR "/quorvel");
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr, "idle: needs a display and a session bus (run inside scripts/test-services, as make bench does)\n");
        return 1;
    }
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEL_HOME"), home.path()); // a fresh profile
    QProcess quorvel;
    quorvel.setProcessEnvironment(environment);
    quorvel.setStandardOutputFile(home.filePath(QStringLiteral("app.log")));
    quorvel.setStandardErrorFile(home.filePath(QStringLiteral("app.log")), QIODevice::Append);
    quorvel.start(program, {});
    if (!quorvel.waitForStarted(30000)) {
        std::fprintf(stderr, "idle: %s did not start\n", qPrintable(program));
        return 1;
    }
    const qint64 pid = quorvel.processId();
    auto end = [&](int status) {
        quorvel.terminate();
        if (!quorvel.waitForFinished(20000))
            quorvel.kill();
        quorvel.waitForFinished(10000);
        if (status != 0)
            std::fprintf(stderr, "idle: the app's output:\n%s\n", readFile(home.filePath(QStringLiteral("app.log"))).right(4000).constData());
        return status;
    };

    // The first window.
    QElapsedTimer clock;
    clock.start();
    while (!hasWindowOf(pid)) {
        if (quorvel.state() != QProcess::Running || clock.elapsed() > 120000) {
            std::fprintf(stderr, "idle: the app showed no window\n");
            return end(1);
        }
        QThread::msleep(100);
    }
    const double windowMs = double(clock.elapsed());
    // Its start-up work done: two quiet seconds in a row, and no thread started or ended for
    // longer than the thread pool keeps an idle thread (30 s), so the pool's threads that ran
    // the start-up's work have ended (at most two minutes of waiting).
    // Where that wait goes: when the process last used the processor, and each thread that
    // started or ended meanwhile (by name, seconds after the launch).
    qint64 before = cpuTicks(pid);
    QHash<qint64, ThreadSample> known = threads(pid);
    int quiet = 0;
    double lastBusy = windowMs / 1000;
    QStringList comings;
    QElapsedTimer sameThreads;
    sameThreads.start();
    while ((quiet < 2 || sameThreads.elapsed() < 32000) && clock.elapsed() < windowMs + 120000) {
        QThread::sleep(1);
        const qint64 now = cpuTicks(pid);
        quiet = now - before <= 1 ? quiet + 1 : 0;
        if (now - before > 1)
            lastBusy = double(clock.elapsed()) / 1000;
        before = now;
        const QHash<qint64, ThreadSample> nowThreads = threads(pid);
        bool changed = false;
        for (auto it = nowThreads.cbegin(); it != nowThreads.cend(); ++it)
            if (!known.contains(it.key())) {
                comings << QStringLiteral("%1 started %2").arg(it->name).arg(double(clock.elapsed()) / 1000, 0, 'f', 0);
                changed = true;
            }
        for (auto it = known.cbegin(); it != known.cend(); ++it)
            if (!nowThreads.contains(it.key())) {
                comings << QStringLiteral("%1 ended %2").arg(it->name).arg(double(clock.elapsed()) / 1000, 0, 'f', 0);
                changed = true;
            }
        known = nowThreads;
        if (changed)
            sameThreads.restart();
    }
    std::printf("idle: first window after %.1f s, start-up work over after %.1f s: last busy second %.0f s, then waiting until no "
                "thread had started or ended for 32 s (threads: %s)\n",
                windowMs / 1000, double(clock.elapsed()) / 1000, lastBusy, comings.isEmpty() ? "none came or went" : qPrintable(comings.join(", ")));

    // The watch.
    const qint64 ticksPerSecond = sysconf(_SC_CLK_TCK);
    const qint64 cpuStart = cpuTicks(pid);
    QHash<qint64, ThreadSample> first = threads(pid), last = first;
    QHash<qint64, qint64> woke; // tid -> wake-ups seen while watched
    QHash<qint64, QString> names;
    QSet<qint64> started;
    QElapsedTimer watch;
    watch.start();
    while (watch.elapsed() < qint64(seconds) * 1000) {
        QThread::msleep(100);
        const QHash<qint64, ThreadSample> now = threads(pid);
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            const auto seen = last.constFind(it.key());
            if (seen == last.cend() && !first.contains(it.key()))
                started.insert(it.key());
            const qint64 from = seen != last.cend() ? seen->voluntary : 0;
            woke[it.key()] += std::max<qint64>(0, it->voluntary - from);
            names[it.key()] = it->name;
        }
        // A thread that ended keeps what it was seen to do.
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            last[it.key()] = *it;
        for (auto it = last.begin(); it != last.end();)
            it = now.contains(it.key()) ? std::next(it) : last.erase(it);
    }
    const double watchedSeconds = double(watch.nsecsElapsed()) / 1e9;
    const qint64 cpuEnd = cpuTicks(pid);
    if (quorvel.state() != QProcess::Running || cpuStart < 0 || cpuEnd < 0) {
        std::fprintf(stderr, "idle: the app ended while it was watched\n");
        return end(1);
    }
    const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(pid));
    const QByteArray rollup = readFile(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    const qsizetype threadCount = threads(pid).size();
    const QSet<QString> libraries = mappedLibraries(pid);
    QStringList withQt;
    const QStringList unused = unusedFeatureLibraries(libraries, &withQt);
    if (!withQt.isEmpty())
        std::printf("idle: mapped by any Qt Core program as well (not counted): %s\n", qPrintable(withQt.join(QStringLiteral(", "))));

    // Wake-ups by thread name (the pool's and the sound server's threads share theirs).
    QMap<QString, QPair<qint64, int>> byName; // name -> wake-ups, threads
    qint64 wakeUps = 0;
    for (auto it = woke.cbegin(); it != woke.cend(); ++it) {
        if (it.value() == 0)
            continue;
        auto& entry = byName[names.value(it.key())];
        entry.first += it.value();
        entry.second += 1;
        wakeUps += it.value();
    }
    std::printf("idle: %.1f s watched; %lld wake-ups (%.2f a second), %lld threads started meanwhile\n", watchedSeconds, wakeUps,
                double(wakeUps) / watchedSeconds, qint64(started.size()));
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        std::printf("  %-24s %6lld wake-ups (%.2f/s) in %d thread%s\n", qPrintable(it.key()), it->first, double(it->first) / watchedSeconds,
                    it->second, it->second == 1 ? "" : "s");
    const double cpuPercent = 100.0 * double(cpuEnd - cpuStart) / double(ticksPerSecond) / watchedSeconds;
    std::printf("idle: CPU %.3f %% of a core (%lld ticks of 1/%lld s); %lld threads; resident %lld MB, of it private %lld MB; %lld shared "
                "libraries mapped\n",
                cpuPercent, cpuEnd - cpuStart, ticksPerSecond, qint64(threadCount), kilobytes(status, "VmRSS:") / 1024,
                (kilobytes(rollup, "Private_Clean:") + kilobytes(rollup, "Private_Dirty:")) / 1024, qint64(libraries.size()));
    std::printf("idle: libraries of features not in use: %s\n", unused.isEmpty() ? "none" : qPrintable(unused.join(QStringLiteral(", "))));
    end(0);

    // Absolute goals: the "reference" is the goal itself.
    const double perSecond = double(wakeUps) / watchedSeconds;
    BenchResult::Figure w{QStringLiteral("idle wake-ups"), perSecond, 0, QStringLiteral("/s"), perSecond, 0, BenchResult::Goal::atMost,
                          QStringLiteral("the app on a fresh profile, its first window shown and idle for %1 s: voluntary context switches "
                                         "of all its threads a second (goal 0)")
                              .arg(seconds)};
    w.zeroAllowed = true;
    BenchResult::record(w);
    BenchResult::Figure cpu = BenchResult::time(QStringLiteral("idle CPU"), cpuPercent, 0.1, 1.0,
                                                    QStringLiteral("the same %1 s: user and system time as a share of one core against a budget of 0.1 %")
                                                        .arg(seconds))
                                      .withUnit(QStringLiteral("%"));
    cpu.zeroAllowed = true;
    BenchResult::record(cpu);
    BenchResult::Figure l{QStringLiteral("idle unused libraries"), double(unused.size()), 0, QString(), double(unused.size()), 0,
                          BenchResult::Goal::atMost,
                          QStringLiteral("libraries of features not in use mapped after start (WebEngine, llama.cpp, whisper.cpp, ONNX "
                                         "Runtime, OpenMP, Tesseract, pocketsphinx; goal none)")};
    l.zeroAllowed = true;
    BenchResult::record(l);
    return 0;
}
