#include "Platform/SessionLock.h"

#include "Platform/Clock.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

/// The last answer, shared with the call in flight (which may end after this object).
struct SessionLock::Answer {
    bool locked = false;
    bool asking = false;
};

SessionLock::SessionLock(Clock& clock, std::function<std::optional<bool>()> read, std::optional<QDBusConnection> bus, QString service)
    : m_clock(clock)
    , m_read(std::move(read))
    , m_bus(std::move(bus))
    , m_service(std::move(service))
    , m_answer(std::make_shared<Answer>())
{
}

SessionLock::~SessionLock() = default;

bool SessionLock::isLocked()
{
    const double now = m_clock.monotonicSeconds();
    if (now - m_readAt >= 1.0) {
        m_readAt = now;
        if (m_read)
            m_locked = m_read().value_or(false);
        else
            askLogind();
    }
    return m_read ? m_locked : m_answer->locked;
}

void SessionLock::askLogind()
{
    if (m_answer->asking)
        return; // the last question is still out
    QDBusConnection bus = m_bus ? *m_bus : QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        m_answer->locked = false;
        return;
    }
    // A plain call with a deadline: a proxy object would first ask logind to describe itself.
    QDBusMessage get = QDBusMessage::createMethodCall(m_service, QStringLiteral("/org/freedesktop/login1/session/auto"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
    m_answer->asking = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, answerTimeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [answer = m_answer](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        answer->asking = false;
        answer->locked = reply.isValid() && reply.value().variant().toBool();
    });
}
