#pragma once
// A timer that counts its ticks on the test's event loop: a test that waits on a stuck peer
// reads from the count whether the main thread kept running meanwhile.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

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

/// The longest the test's event loop went between two ticks from `start()` to `stop()`. The gap
/// still open at `stop()` counts too: a wait inside a call that completes at once is seen by no
/// tick.
struct LongestGap {
    LongestGap()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { longest = std::max(longest, since.restart()); });
    }
    LongestGap(const LongestGap&) = delete;
    LongestGap& operator=(const LongestGap&) = delete;
    void start(int intervalMs = 10)
    {
        since.start();
        timer.start(intervalMs);
    }
    /// The longest gap, in milliseconds.
    qint64 stop()
    {
        if (timer.isActive()) {
            longest = std::max(longest, since.elapsed());
            timer.stop();
        }
        return longest;
    }

    qint64 longest = 0;
    QElapsedTimer since;
    QTimer timer;
};

}
