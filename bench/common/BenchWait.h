#pragma once
// Waiting for work the event loop finishes, without taking a core from that work.
// QCoreApplication::processEvents(flags, ms) never blocks (it drops WaitForMoreEvents), so a
// loop around it spins and competes with the threads it waits for; this one sleeps in the
// event loop between events. Header only (a folder without sources builds no benchmark).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>

namespace BenchWait {

/// Runs the event loop until `done()` holds or `timeout` has passed; returns `done()`.
template <class Done>
bool until(const Done& done, std::chrono::milliseconds timeout = std::chrono::hours(1))
{
    QTimer tick; // wakes the loop now and then to look at the deadline
    tick.start(20);
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeout.count())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

}
