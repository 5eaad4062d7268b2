// One scan of our user's processes, as the meeting-app watch makes it after a change of the
// desktop (a window or a session-bus client that came or went), against a budget of 1 ms of
// processor time: the scan that knows the processes from its last look (one read of each
// kept-open comm) on this machine's /proc. It is timed in the scanning thread's own processor
// time, which is what it costs the machine; the wall time, which a busy machine stretches by
// whatever else runs meanwhile (nobody waits on the scan: it runs on a worker thread), is given
// beside it. Also beside it, the same scan made cold (every process's folder opened and read, as
// a first look does), which must find the same processes under the same names, or the bench
// fails. A process that runs another program between the two looks is looked at again with both
// before it counts as a difference, and the watch may know more names of a process than a cold
// look (what a sandboxed process let it read before it hid its executable and command line).
// Medians of 200 scans.

#include "common/BenchResult.h"
#include "common/BenchStats.h"

#include "Platform/UserProcesses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
QHash<qint64, QStringList> byPid(const QList<UserProcesses::Process>& processes)
{
    QHash<qint64, QStringList> out;
    for (const auto& p : processes)
        out.insert(p.pid, p.names);
    return out;
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

/// The processes that two looks name differently (or that only one of them saw), and how many
/// both saw.
QList<qint64> differing(const QHash<qint64, QStringList>& a, const QHash<qint64, QStringList>& b, int* both)
{
    QList<qint64> out;
    *both = 0;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        if (!b.contains(it.key())) {
            out << it.key();
            continue;
        }
        ++*both;
        if (b.value(it.key()) != it.value())
            out << it.key();
    }
    for (auto it = b.constBegin(); it != b.constEnd(); ++it)
        if (!a.contains(it.key()))
            out << it.key();
    return out;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    UserProcesses warm;
    (void)warm.scan(); // the first look
    std::vector<double> warmCpuMs, warmWallMs, coldMs;
    QList<UserProcesses::Process> ours;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuMs();
        ours = warm.scan();
        warmCpuMs.push_back(threadCpuMs() - cpu);
        warmWallMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (i % 10 == 0) { // the cold scan is slow: every tenth round
            UserProcesses cold;
            clock.restart();
            (void)cold.scan();
            coldMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    // The same processes under the same names. Processes start, end and run other programs
    // between two looks on a busy machine: a process the two looks disagree on is looked at once
    // more by both, and counts only when the watch still disagrees with a cold look that agrees
    // with its own last one (the process kept its names, and the watch got them wrong).
    int both = 0;
    const auto a = byPid(warm.scan());
    const auto b = byPid(UserProcesses().scan());
    QList<qint64> unsure = differing(a, b, &both);
    int wrong = 0;
    if (!unsure.isEmpty()) {
        const auto again = byPid(warm.scan());
        const auto coldAgain = byPid(UserProcesses().scan());
        for (qint64 pid : unsure)
            // A name the watch read when the process let it (its executable and command line;
            // a sandboxed process hides them later) is no error: one the cold look sees and the
            // watch lacks is.
            if (coldAgain.contains(pid) && b.value(pid) == coldAgain.value(pid)
                && std::ranges::any_of(coldAgain.value(pid), [&](const QString& n) { return !again.value(pid).contains(n); })) {
                std::fprintf(stderr, "meetings: process %lld keeps its names (%s), but the watch names it %s\n", pid,
                             qPrintable(coldAgain.value(pid).join(QLatin1Char(','))), qPrintable(again.value(pid).join(QLatin1Char(','))));
                ++wrong;
            }
    }
    if (!BenchResult::sameOrFail("meetings", both > 0 && wrong == 0, QStringLiteral("%1 processes").arg(a.size()),
                                 QStringLiteral("%1 processes").arg(b.size())))
        return 1;
    const double cpu = BenchStats::median(warmCpuMs), wall = BenchStats::median(warmWallMs), c = BenchStats::median(coldMs);
    std::printf("meetings process scan: %lld processes, %.3f ms of processor time (wall %.3f ms), cold %.2f ms (wall), %d descriptors kept "
                "open; %lld processes changed between the last two looks\n",
                qint64(ours.size()), cpu, wall, c, warm.keptOpen(), qint64(unsure.size()));
    BenchResult::record(BenchResult::time(QStringLiteral("meetings process scan"), cpu, 1.0, 1.0,
                                          QStringLiteral("one scan of our user's %1 processes by the meeting-app watch, in the scanning "
                                                         "thread's processor time, against a 1 ms budget (wall %2 ms); the same scan made "
                                                         "cold took %3 ms and found the same processes")
                                              .arg(ours.size())
                                              .arg(wall, 0, 'f', 3)
                                              .arg(c, 0, 'f', 2)));
    return 0;
}
