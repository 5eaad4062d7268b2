#pragma once
// The relay's view of time: a monotonic clock in seconds and a sleep, both replaceable so the
// back-off of the port wait and of the connection can be followed on a fake clock.

#include <functional>

struct RelayTiming {
    /// Seconds on a monotonic clock.
    std::function<double()> now;
    /// Sleeps for the given seconds (the live one keeps this thread's events flowing).
    std::function<void(double seconds)> sleep;

    static RelayTiming live();
};
