#include "Platform/LoginSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");

/// Calls `method` on this process's session object; false when any step fails.
template <class... Args>
bool callOnSession(const QString& method, Args... args)
{
    QDBusInterface manager(service, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                           QDBusConnection::systemBus());
    QDBusReply<QDBusObjectPath> session = manager.call(QStringLiteral("GetSessionByPID"), quint32(QCoreApplication::applicationPid()));
    if (!session.isValid())
        return false;
    QDBusInterface s(service, session.value().path(), QStringLiteral("org.freedesktop.login1.Session"), QDBusConnection::systemBus());
    QDBusReply<void> reply = s.call(method, args...);
    return reply.isValid();
}
}

LoginSession::LoginSession(QObject* parent) : QObject(parent) {}

bool LoginSession::lock()
{
    return callOnSession(QStringLiteral("Lock"));
}

bool LoginSession::setBacklight(const QString& device, quint32 level)
{
    return callOnSession(QStringLiteral("SetBrightness"), QStringLiteral("backlight"), device, level);
}

bool LoginSession::watchSleep()
{
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected())
        return false;
    return system.connect(service, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                          QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
}

void LoginSession::onPrepareForSleep(bool goingToSleep)
{
    emit prepareForSleep(goingToSleep);
}

#include "moc_LoginSession.cpp"
