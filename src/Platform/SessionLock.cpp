#include "Platform/SessionLock.h"

#include "Platform/Clock.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>

SessionLock::SessionLock(Clock& clock, std::function<std::optional<bool>()> read)
    : m_clock(clock), m_read(read ? std::move(read) : &SessionLock::readLogindLockedHint)
{
}

bool SessionLock::isLocked()
{
    const double now = m_clock.monotonicSeconds();
    if (now - m_readAt >= 1.0) {
        m_readAt = now;
        m_locked = m_read().value_or(false);
    }
    return m_locked;
}

std::optional<bool> SessionLock::readLogindLockedHint()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusInterface properties(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
                              QStringLiteral("org.freedesktop.DBus.Properties"), bus);
    if (!properties.isValid())
        return std::nullopt;
    properties.setTimeout(250);
    const QDBusReply<QDBusVariant> reply =
        properties.call(QStringLiteral("Get"), QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("LockedHint"));
    if (!reply.isValid())
        return std::nullopt;
    return reply.value().variant().toBool();
}
