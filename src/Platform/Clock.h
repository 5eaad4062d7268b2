#pragma once
// The one source of time. Wall time, monotonic time and timers all come from here so that
// state machines (hotkeys, download stalls, debounces) can be tested on a fake clock without
// sleeping. Timers fire on the thread that owns the clock (the main thread for the shared one).

#include "Platform/ClockFwd.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <chrono>
#include <functional>

class Clock {
public:
    using TimerId = ClockTimerId;
    using Duration = std::chrono::milliseconds;

    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;                      ///< wall time, UTC
    virtual std::chrono::nanoseconds monotonic() const = 0; ///< never goes back
    double monotonicSeconds() const { return std::chrono::duration<double>(monotonic()).count(); }

    /// Runs `action` once after `delay`. Returns an id for `cancel`; never 0.
    virtual TimerId singleShot(Duration delay, std::function<void()> action) = 0;
    /// Runs `action` every `interval` until cancelled.
    virtual TimerId repeating(Duration interval, std::function<void()> action) = 0;
    /// Cancels a pending timer; unknown or finished ids are ignored.
    virtual void cancel(TimerId id) = 0;
    virtual bool isPending(TimerId id) const = 0;

    /// The shared clock: the system clock unless a test installed another.
    static Clock& shared();
};

/// Real time; timers are QTimers on the thread that created the clock.
class SystemClock : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    QDateTime now() const override;
    std::chrono::nanoseconds monotonic() const override;
    TimerId singleShot(Duration delay, std::function<void()> action) override;
    TimerId repeating(Duration interval, std::function<void()> action) override;
    void cancel(TimerId id) override;
    bool isPending(TimerId id) const override;

private:
    TimerId start(Duration d, std::function<void()> action, bool repeat);
    QObject m_context;
    QHash<TimerId, QObject*> m_timers;
    TimerId m_next = 1;
};
