#pragma once
// A timer that counts its ticks on the test's event loop: a test that waits on a stuck peer
// reads from the count whether the main thread kept running meanwhile.

#include <QObject>
#include <QTimer>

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

}
