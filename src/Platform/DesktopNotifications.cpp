#include "Platform/DesktopNotifications.h"

#include "Platform/SharedRegistry.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QString noServer(const QString& detail)
{
    return QStringLiteral("No notification server answers on this desktop (%1).").arg(detail);
}

/// Waits for a call's reply without blocking; `handle` gets the reply message.
void whenAnswered(const QDBusMessage& call, QObject* context, std::function<void(const QDBusMessage&)> handle)
{
    QDBusPendingCallWatcher* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 10000), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, handle = std::move(handle)] {
        watcher->deleteLater();
        handle(watcher->reply());
    });
}
}

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Naming the service restricts the signals to the process that owns the server's name.
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint,QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint,uint)));
}

DesktopNotifications::DesktopNotifications(NoBus, QObject* parent) : QObject(parent) {}

DesktopNotifications::~DesktopNotifications() = default;

DesktopNotifications& DesktopNotifications::shared() { return SharedRegistry::get<DesktopNotifications>(); }

void DesktopNotifications::post(const Notification& n, Posted done)
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        if (done)
            done(std::unexpected(noServer(QStringLiteral("no session bus"))));
        return;
    }
    QStringList actions;
    for (const Action& a : n.actions)
        actions << a.key << a.title;
    QVariantMap hints;
    if (!n.sound)
        hints.insert(QStringLiteral("suppress-sound"), true);
    QString app = QCoreApplication::applicationName();
    if (app.isEmpty())
        app = QStringLiteral("Quorvel");
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << app << quint32(0) << QString() << n.title << n.body << actions << hints << qint32(-1);
    whenAnswered(call, this, [done](const QDBusMessage& reply) {
        if (!done)
            return;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            done(std::unexpected(noServer(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage())));
            return;
        }
        done(reply.arguments().first().toUInt());
    });
}

void DesktopNotifications::checkServer(Answer done)
{
    if (!QDBusConnection::sessionBus().isConnected()) {
        done(std::unexpected(noServer(QStringLiteral("no session bus"))));
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetServerInformation"));
    whenAnswered(call, this, [done](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            done(std::unexpected(noServer(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage())));
            return;
        }
        done(reply.arguments().first().toString());
    });
}

void DesktopNotifications::onActionInvoked(uint id, const QString& key) { emit actionInvoked(id, key); }

void DesktopNotifications::onClosed(uint id, uint) { emit closed(id); }

#include "moc_DesktopNotifications.cpp"
