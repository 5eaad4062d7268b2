#pragma once
// A freedesktop notification server of the test's own on the private session bus: it keeps what
// it is sent and sends a button's choice back as the desktop would. Tests that start it run on a
// session bus of their own (QUORVEL_SERVICES "bus"). Other programs on the bus (a whole app another test runs, whose meeting-app
// watch sees the same processes) are answered but not kept, and their ids never meet the test's.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

/// The freedesktop notification server of the test: it keeps what it is sent and can send a
/// button's choice back as the desktop would.
class TestNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Received {
        QString app, title, body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Received> received;
    int informationRequests = 0;
    int foreignCalls = 0;  ///< calls from other programs on the bus
    /// Keeps what other programs send too: for a test whose bus is its own and the app under
    /// test another process on it.
    bool keepOtherPrograms = false;
    QStringList titles() const
    {
        QStringList out;
        for (const Received& r : received)
            out << r.title;
        return out;
    }

    bool start()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
            && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~TestNotificationServer() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    void invoke(uint id, const QString& key)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << key;
        QDBusConnection::sessionBus().send(signal);
    }

private:
    bool fromAnotherProgram() const
    {
        if (keepOtherPrograms || !calledFromDBus())
            return false;
        const QString sender = message().service();
        return !sender.isEmpty() && sender != QDBusConnection::sessionBus().baseService();
    }

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& title, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int)
    {
        if (fromAnotherProgram())
            return uint(++foreignCalls + 100000);
        received << Received{app, title, body, actions, hints};
        return uint(received.size() + 40);
    }
    QString GetServerInformation(QString& vendor, QString& version, QString& spec)
    {
        if (fromAnotherProgram())
            ++foreignCalls;
        else
            ++informationRequests;
        vendor = QStringLiteral("tests");
        version = QStringLiteral("1");
        spec = QStringLiteral("1.2");
        return QStringLiteral("test-notifications");
    }
};


