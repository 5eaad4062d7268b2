#pragma once
// A timer that counts its ticks on the test's event loop: a test that waits on a stuck peer
// reads from the count whether the main thread kept running meanwhile.

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace TestSupport {

struct Heartbeat {
    explicit Heartbeat(int intervalMs)
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { ++beats; });
        timer.start(intervalMs);
    }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    int beats = 0;
    QTimer timer;
};

/// The kernel's counts of a thread (its schedstat): nanoseconds on a core, and ready to run but
/// waiting for one. `thread` 0: the calling thread. None where the kernel does not say.
struct ThreadTimes {
    qint64 ranNs = 0;
    qint64 waitedNs = 0;
};
inline std::optional<ThreadTimes> threadTimes(qint64 thread = 0)
{
    QFile file(thread ? QStringLiteral("/proc/%1/task/%1/schedstat").arg(thread) : QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    return ThreadTimes{fields[0].toLongLong(), fields[1].toLongLong()};
}

/// How long the kernel has kept the calling thread ready to run but waiting for a core, in
/// milliseconds (0 where the kernel does not say). On a machine busy with other work this is
/// time a thread loses without waiting on anything of its own.
inline qint64 waitedForACoreMs()
{
    const auto times = threadTimes();
    return times ? times->waitedNs / 1000000 : 0;
}

/// The longest the test's event loop went between two ticks from `start()` to `stop()`, less
/// what the kernel kept it waiting for a core meanwhile (`waitedForACoreMs`): the time it spent
/// running or waiting on something itself. The gap still open at `stop()` counts too: a wait
/// inside a call that completes at once is seen by no tick.
struct LongestGap {
    LongestGap()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { note(since.restart()); });
    }
    LongestGap(const LongestGap&) = delete;
    LongestGap& operator=(const LongestGap&) = delete;
    void start(int intervalMs = 10)
    {
        waited = waitedForACoreMs();
        since.start();
        timer.start(intervalMs);
    }
    /// The longest gap, in milliseconds.
    qint64 stop()
    {
        if (timer.isActive()) {
            note(since.elapsed());
            timer.stop();
        }
        return longest;
    }

    qint64 longest = 0;
    qint64 waited = 0;
    QElapsedTimer since;
    QTimer timer;

private:
    void note(qint64 gap)
    {
        const qint64 now = waitedForACoreMs();
        longest = std::max(longest, gap - (now - waited));
        waited = now;
    }
};

}
