// One scan of our user's processes, as the meeting-app watch makes it every 2 s, against a budget
// of 1 ms (a two-thousandth of its period): the scan that knows the processes from its last look
// (one read of each kept-open comm) on this machine's /proc. Beside it, the same scan made cold
// (every process's folder opened and read, as a first look does), which must find the same
// processes under the same names, or the bench fails. Medians of 200 scans:
//   meetings process scan: 287 processes 0.54 ms (2 s period, goal < 1 ms), cold 5.84 ms

#include "common/BenchResult.h"
#include "common/BenchStats.h"

#include "Platform/UserProcesses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <cstdio>
#include <vector>

namespace {
QHash<qint64, QStringList> byPid(const QList<UserProcesses::Process>& processes)
{
    QHash<qint64, QStringList> out;
    for (const auto& p : processes)
        out.insert(p.pid, p.names);
    return out;
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    UserProcesses warm;
    (void)warm.scan(); // the first look
    std::vector<double> warmMs, coldMs;
    QList<UserProcesses::Process> ours, reference;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer clock;
        clock.start();
        ours = warm.scan();
        warmMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (i % 10 == 0) { // the cold scan is slow: every tenth round
            UserProcesses cold;
            clock.restart();
            reference = cold.scan();
            coldMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    // The same processes under the same names; a few may start or end between the two looks.
    const auto a = byPid(warm.scan());
    UserProcesses last;
    const auto b = byPid(last.scan());
    int differing = 0, both = 0;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        if (!b.contains(it.key())) {
            ++differing;
            continue;
        }
        ++both;
        if (b.value(it.key()) != it.value()) {
            std::fprintf(stderr, "meetings: process %lld is named differently by the two scans\n", it.key());
            return 1;
        }
    }
    for (auto it = b.constBegin(); it != b.constEnd(); ++it)
        differing += a.contains(it.key()) ? 0 : 1;
    if (!BenchResult::sameOrFail("meetings", both > 0 && differing <= std::max(2, both / 20),
                                 QStringLiteral("%1 processes").arg(a.size()), QStringLiteral("%1 processes").arg(b.size())))
        return 1;
    const double w = BenchStats::median(warmMs), c = BenchStats::median(coldMs);
    std::printf("meetings process scan: %lld processes %.3f ms (2 s period, goal < 1 ms), cold %.2f ms, %d descriptors kept open\n",
                qint64(ours.size()), w, c, warm.keptOpen());
    BenchResult::record(BenchResult::time(QStringLiteral("meetings process scan"), w, 1.0, 1.0,
                                          QStringLiteral("one scan of our user's %1 processes by the meeting-app watch (every 2 s) against a "
                                                         "1 ms budget; the same scan made cold took %2 ms and found the same processes")
                                              .arg(ours.size())
                                              .arg(c, 0, 'f', 2)));
    return 0;
}
