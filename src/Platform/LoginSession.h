#pragma once
// The user's login session as logind (org.freedesktop.login1 on the system bus) offers it:
// locking the screen, setting a backlight the user may not write directly, and the
// announcements before and after the machine sleeps. Without logind (containers) every call
// fails and nothing is announced.

#include <QObject>
#include <QString>

class LoginSession : public QObject {
    Q_OBJECT
public:
    explicit LoginSession(QObject* parent = nullptr);

    /// Locks this process's session. False when there is no session to lock.
    static bool lock();
    /// Sets the backlight `device` (a name under /sys/class/backlight) to `level`. False when
    /// logind refuses or is absent.
    static bool setBacklight(const QString& device, quint32 level);

    /// Starts announcing `prepareForSleep`. False when there is no system bus.
    bool watchSleep();

signals:
    /// True before the machine sleeps, false after it woke.
    void prepareForSleep(bool goingToSleep);

private slots:
    void onPrepareForSleep(bool goingToSleep);
};
