#pragma once
// Whether the desktop session is locked (logind's LockedHint of this session). X11 has no
// secure input mode: while the screen is locked the lock screen's password field would
// otherwise be read like any field. The answer is read at most once a second.

#include <functional>
#include <optional>

class Clock;

class SessionLock {
public:
    /// `read` answers the current lock state, none when it can't be read (default: logind over
    /// the system bus).
    explicit SessionLock(Clock& clock, std::function<std::optional<bool>()> read = {});
    bool isLocked();
    static std::optional<bool> readLogindLockedHint();

private:
    Clock& m_clock;
    std::function<std::optional<bool>()> m_read;
    double m_readAt = -1e9;
    bool m_locked = false;
};
