#pragma once
// The part of the desktop's settings portal the app reads (org.freedesktop.appearance
// color-scheme), to be registered on the private session bus by a test.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <atomic>

class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    /// 0 no preference, 1 dark, 2 light; read from the thread the portal answers on.
    std::atomic<uint> scheme{1};

public slots:
    QDBusVariant Read(const QString& group, const QString& key)
    {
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
