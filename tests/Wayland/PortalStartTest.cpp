// The keys' route through the RemoteDesktop portal when the portal is slow to start. The bus
// starts the portal at its first use, and the portal starts the desktop's backends before it
// answers: at login or on a busy machine that took longer than a call's deadline, and the call
// that ran out was taken for a desktop without the portal, which left the app without keys for
// its whole session. Runs in a KDE Plasma session of its own (no approval dialog there), whose
// portal nothing has used yet.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include "Platform/RemoteDesktopKeyboard.h"

namespace {
const QString portalName = QStringLiteral("org.freedesktop.portal.Desktop");

/// The command the system's service file starts the portal with.
QString portalCommand()
{
    QFile file(QStringLiteral("/usr/share/dbus-1/services/org.freedesktop.portal.Desktop.service"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression exec(QStringLiteral("^Exec=(.+)$"), QRegularExpression::MultilineOption);
    return exec.match(QString::fromUtf8(file.readAll())).captured(1).trimmed();
}
}

TEST(WaylandPortalStart, KeysOpenThroughAPortalSlowerToStartThanACall)
{
    if (qEnvironmentVariable("QUORVEL_WAYLAND_COMPOSITOR") != QLatin1String("kwin"))
        GTEST_SKIP() << "runs in a KDE Plasma session of its own (WaylandPortalStart.kwin)";
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    ASSERT_FALSE(bus.interface()->isServiceRegistered(portalName).value()) << "the portal runs already: this test must be its first use";
    const QString command = portalCommand();
    ASSERT_FALSE(command.isEmpty()) << "no portal is installed";

    // The session bus looks in the session's own data folder first: there the portal starts a
    // few seconds later than a call may take.
    const std::chrono::seconds late = RemoteDesktopKeyboard::callTimeout + std::chrono::seconds(3);
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/dbus-1/services");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile service(folder + QStringLiteral("/org.freedesktop.portal.Desktop.service"));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    service.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=/bin/sh -c \"sleep %2; exec %3\"\n")
                      .arg(portalName).arg(late.count()).arg(command).toUtf8());
    service.close();
    const QDBusMessage reloaded = bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
    ASSERT_NE(reloaded.type(), QDBusMessage::ErrorMessage) << reloaded.errorMessage().toStdString();

    QElapsedTimer took;
    took.start();
    const auto opened = RemoteDesktopKeyboard::open();
    ASSERT_TRUE(opened.has_value()) << "the portal's keyboard did not open: "
                                    << (opened.error() == KeyInjectionRoute::Error::unavailable ? "taken for a desktop without the portal" : "refused or failed");
    EXPECT_GE(took.elapsed(), std::chrono::duration_cast<std::chrono::milliseconds>(late).count()) << "the portal started early: not the case tested";
    EXPECT_TRUE(bus.interface()->isServiceRegistered(portalName).value());
}
