// Switching the desktop's accessibility on from the main thread, against the test session's own
// accessibility bus launcher: answering, and stopped (SIGSTOP) as a launcher that takes the call
// and does not answer.

#include "Platform/PermissionProbes.h"
#include "Heartbeat.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
QDBusMessage statusCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                          QStringLiteral("org.freedesktop.DBus.Properties"), method);
}

bool accessibilityEnabled()
{
    QDBusMessage get = statusCall(QStringLiteral("Get"));
    get.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().first().value<QDBusVariant>().variant().toBool();
}
}

TEST(AccessibilitySwitchDesktop, AskingAStoppedLauncherHoldsNothingUpAndTheSwitchLandsOnceItAnswers)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusReply<uint> pid = bus.interface()->servicePid(QStringLiteral("org.a11y.Bus"));
    ASSERT_TRUE(pid.isValid() && pid.value() > 0) << "no accessibility bus launcher on the session bus";
    QDBusMessage off = statusCall(QStringLiteral("Set"));
    off.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QVariant::fromValue(QDBusVariant(false))});
    ASSERT_EQ(bus.call(off, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
    ASSERT_FALSE(accessibilityEnabled());

    TestSupport::Heartbeat heartbeat(20);
    {
        TestSupport::StoppedProcess launcher(pid.value()); // goes on again whatever the test's outcome
        ASSERT_TRUE(launcher.sent()) << "the accessibility bus launcher had gone";
        ASSERT_TRUE(launcher.waitUntilStopped()) << "the accessibility bus launcher did not stop";
        QElapsedTimer timer;
        timer.start();
        PermissionProbes::askAccessibilityBusOn();
        EXPECT_LT(timer.elapsed(), 200) << "the main thread waited for the stopped launcher";
        TestSupport::pump(400ms);
        EXPECT_GE(heartbeat.beats, 5) << "the main thread stopped answering";
        EXPECT_TRUE(launcher.isStopped()) << "the launcher was continued during the test";
    }
    // Answering again, it takes the request it was sent.
    EXPECT_TRUE(TestSupport::waitFor(accessibilityEnabled, 10s));
}
