#include "Platform/MediaPlayers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QStringList>

QString MediaPlayers::send(Command command)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return QStringLiteral("no D-Bus session");
    QStringList players;
    for (const QString& name : bus.interface()->registeredServiceNames().value())
        if (name.startsWith(QLatin1String("org.mpris.MediaPlayer2.")))
            players << name;
    if (players.isEmpty())
        return QStringLiteral("no media player is running");
    // Prefer the player that is playing.
    QString chosen = players.front();
    for (const QString& p : players) {
        QDBusInterface props(p, QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.freedesktop.DBus.Properties"), bus);
        QDBusReply<QDBusVariant> status = props.call(QStringLiteral("Get"), QStringLiteral("org.mpris.MediaPlayer2.Player"),
                                                     QStringLiteral("PlaybackStatus"));
        if (status.isValid() && status.value().variant().toString() == QLatin1String("Playing")) {
            chosen = p;
            break;
        }
    }
    QDBusInterface player(chosen, QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2.Player"), bus);
    const QString method = command == Command::playPause ? QStringLiteral("PlayPause")
                         : command == Command::next      ? QStringLiteral("Next")
                                                         : QStringLiteral("Previous");
    QDBusReply<void> reply = player.call(method);
    return reply.isValid() ? QString() : reply.error().message();
}
