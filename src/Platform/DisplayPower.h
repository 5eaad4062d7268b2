#pragma once
// The X server's display power management (DPMS).

#include <QString>

class DisplayPower {
public:
    DisplayPower() = delete;

    /// Turns the display off now. Empty when it went off, else why not.
    static QString sleepNow();
};
