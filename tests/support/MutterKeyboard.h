#pragma once
// GNOME's own remote-desktop input (the portal's private backend, which asks no one): the user's
// physical keyboard in a test, its keys joining the seat's as a real keyboard's do. Not a product
// route.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QString>
#include <QVariantList>

class MutterKeyboard {
public:
    bool open()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QDBusMessage created = bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.RemoteDesktop"),
                                                                             QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                                                                             QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("CreateSession")));
        if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty())
            return false;
        m_session = created.arguments().first().value<QDBusObjectPath>().path();
        // A new remote-desktop device loses its first key: a Shift tap goes first.
        return call(QStringLiteral("Start"), {}) && key(0xffe1, true) && key(0xffe1, false);
    }
    bool key(unsigned long keysym, bool down) { return call(QStringLiteral("NotifyKeyboardKeysym"), {uint(keysym), down}); }

private:
    bool call(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), m_session,
                                                              QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), method);
        message.setArguments(arguments);
        return QDBusConnection::sessionBus().call(message).type() == QDBusMessage::ReplyMessage;
    }
    QString m_session;
};

