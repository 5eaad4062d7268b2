#pragma once
// The part of the desktop's settings portal the app reads (org.freedesktop.appearance
// color-scheme), to be registered on the private session bus by a test.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QThread>
#include <atomic>
#include <chrono>

class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    /// 0 no preference, 1 dark, 2 light; read from the thread the portal answers on.
    std::atomic<uint> scheme{1};
    /// How long each answer is held back (a portal that is slow to answer); 0: at once.
    std::atomic<int> delayMs{0};

public slots:
    QDBusVariant Read(const QString& group, const QString& key)
    {
        if (const int delay = delayMs)
            QThread::msleep(delay);
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(uint(scheme))));
        return QDBusVariant(QVariant());
    }

public:
    /// Sets the value and announces it as the portal does.
    void change(QDBusConnection bus, uint value)
    {
        scheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme") << QVariant::fromValue(QDBusVariant(value));
        bus.send(signal);
    }
};

/// The portal as another peer on the session bus: a connection of its own named `connection`,
/// answering from a thread of its own, until `stop()` or the end of the scope.
class RunningSettingsPortal {
public:
    explicit RunningSettingsPortal(const QString& connection)
        : m_name(connection), m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection))
    {
        m_thread.start();
        m_portal = new FakeSettingsPortal;
        m_portal->moveToThread(&m_thread);
        m_registered = m_bus.isConnected() && m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), m_portal, QDBusConnection::ExportAllSlots)
                    && m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~RunningSettingsPortal() { stop(); }
    RunningSettingsPortal(const RunningSettingsPortal&) = delete;
    RunningSettingsPortal& operator=(const RunningSettingsPortal&) = delete;

    /// Connected, and the portal's object and name are registered.
    bool isRegistered() const { return m_registered; }
    void change(uint value) { m_portal->change(m_bus, value); }
    /// Holds every later answer back by `delay`.
    void holdAnswers(std::chrono::milliseconds delay) { m_portal->delayMs = int(delay.count()); }
    void stop()
    {
        if (!m_portal)
            return;
        m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(m_name);
        m_portal->deleteLater();
        m_portal = nullptr;
        m_thread.quit();
        m_thread.wait();
    }

private:
    QString m_name;
    QDBusConnection m_bus;
    QThread m_thread;
    FakeSettingsPortal* m_portal = nullptr;
    bool m_registered = false;
};
