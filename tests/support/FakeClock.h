#pragma once
// The test clock: time moves only when a test says so.

#include "Platform/Clock.h"

#include <map>

/// A clock that moves only when told. `advance` fires every timer that falls due, in order of
/// due time (then of creation), and timers created while advancing fire too if due.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    QDateTime now() const override;
    std::chrono::nanoseconds monotonic() const override;
    TimerId singleShot(Duration delay, std::function<void()> action) override;
    TimerId repeating(Duration interval, std::function<void()> action) override;
    void cancel(TimerId id) override;
    bool isPending(TimerId id) const override;

    void advance(Duration by);
    /// Moves on with real time, never ahead of it, until `reached()` holds (the event loop
    /// running meanwhile), for at most `timeout` of real time; whether it held. The waits of a
    /// route before the one a test looks at then take as long as on the real clock, and a
    /// deadline of the route falls no sooner than it would there. The clock stands still again
    /// once it returns.
    bool followRealTimeUntil(const std::function<bool()>& reached, std::chrono::milliseconds timeout);
    void advanceSeconds(double seconds) { advance(Duration(qint64(seconds * 1000.0 + 0.5))); }
    void setWallTime(const QDateTime& t) { m_wallStart = t; m_wallOffset = m_elapsed; }
    int pendingCount() const { return int(m_timers.size()); }

private:
    struct Timer {
        std::chrono::nanoseconds due;
        Duration interval;
        bool repeat;
        std::function<void()> action;
    };
    QDateTime m_wallStart;
    std::chrono::nanoseconds m_elapsed{0};
    std::chrono::nanoseconds m_wallOffset{0};
    std::map<TimerId, Timer> m_timers;
    TimerId m_next = 1;
};
