#pragma once
// Whether the desktop session is locked (logind's LockedHint of this session). X11 has no
// secure input mode: while the screen is locked the lock screen's password field would
// otherwise be read like any field. The answer is read at most once a second.
//
// logind is another process: its answer is asked for without waiting (each keystroke asks
// whether the session is locked), and the last answer is the one given until the next comes.

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Clock;

class SessionLock {
public:
    /// How long logind gets to answer; past that the session counts as unlocked.
    static constexpr int answerTimeoutMs = 250;

    /// `read` answers the current lock state, none when it can't be read; without it the state
    /// is logind's, asked on `bus` (the system bus by default) of `service`.
    explicit SessionLock(Clock& clock, std::function<std::optional<bool>()> read = {},
                         std::optional<QDBusConnection> bus = std::nullopt,
                         QString service = QStringLiteral("org.freedesktop.login1"));
    ~SessionLock();
    bool isLocked();

private:
    void askLogind();
    struct Answer;
    Clock& m_clock;
    std::function<std::optional<bool>()> m_read;
    std::optional<QDBusConnection> m_bus;
    QString m_service;
    std::shared_ptr<Answer> m_answer;
    double m_readAt = -1e9;
    bool m_locked = false;
};
