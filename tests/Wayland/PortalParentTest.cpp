// GNOME's approval of the app's keys (the RemoteDesktop portal's remote interaction dialog) comes
// over the window the user is in when that is Quorvel's: the portal's request names that window as
// the dialog's parent. Without one the dialog opened behind Quorvel's active window, where the
// user never saw it, and the request ran out as refused. Runs with this process a Wayland client
// of GNOME's compositor (WaylandPortalParent.mutter); the approver plays the user, who answers the
// dialog once it is in front.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>
#include <thread>

#include "Platform/PortalParentWindow.h"
#include "Platform/RemoteDesktopKeyboard.h"
#include "PortalRequestsSeen.h"
#include "TestSupport.h"

using namespace std::chrono_literals;


TEST(WaylandPortalParent, ApprovalDialogComesOverTheAppsWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("wayland") || qEnvironmentVariable("QUORVEL_WAYLAND_COMPOSITOR") != QLatin1String("mutter"))
        GTEST_SKIP() << "runs as a Wayland client of GNOME's compositor (WaylandPortalParent.mutter)";
    // The user's hand first: a headless GNOME has a keyboard (and so a focused window) only once
    // a remote-desktop session has made one, and the approver's is that hand.
    QProcess approver;
    approver.setProcessChannelMode(QProcess::MergedChannels);
    approver.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVEL_TEST_FIXTURES "/../Wayland/approve_remote_interaction.py"), QStringLiteral("150")});
    ASSERT_TRUE(approver.waitForStarted(10000));
    /// Quorvel's window, counting the keys the user types into it.
    struct Window : QWidget {
        int keys = 0;
        void keyPressEvent(QKeyEvent*) override { ++keys; }
    } window;
    window.setWindowTitle(QStringLiteral("Quorvel"));
    window.resize(640, 420);
    window.show();
    ASSERT_TRUE(TestSupport::waitFor([&] { return window.isActiveWindow(); }, 60s)) << "the app's window never got the focus";
    // The user types in it just before the request: a window the user is busy in keeps the focus
    // from another app's new window, unless that window says it belongs to it.
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const auto call = [&](const QString& path, const QString& interface, const QString& method, const QVariantList& args = {}) {
            QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), path, interface, method);
            message.setArguments(args);
            return bus.call(message, QDBus::Block, 10000);
        };
        const QDBusMessage created = call(QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), QStringLiteral("org.gnome.Mutter.RemoteDesktop"),
                                          QStringLiteral("CreateSession"));
        ASSERT_EQ(created.type(), QDBusMessage::ReplyMessage) << created.errorMessage().toStdString();
        const QString session = created.arguments().value(0).value<QDBusObjectPath>().path();
        const QString sessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
        call(session, sessionInterface, QStringLiteral("Start"));
        ASSERT_TRUE(TestSupport::waitFor([&] {
            for (bool down : {true, false})
                call(session, sessionInterface, QStringLiteral("NotifyKeyboardKeysym"), {uint(0x61), down});
            return TestSupport::waitFor([&] { return window.keys > 0; }, 500ms);
        }, 30s)) << "the user's keys did not reach the app's window";
    }
    PortalParentWindow::start();
    ASSERT_TRUE(TestSupport::waitFor([] { return PortalParentWindow::current().startsWith(QLatin1String("wayland:")); }, 30s))
        << "no handle for the app's window: \"" << PortalParentWindow::current().toStdString() << "\"";
    EXPECT_GT(PortalParentWindow::current().size(), qsizetype(8)) << "an empty handle";

    // What the request to start the session carries, as the bus sees it.
    PortalRequestsSeen monitor;
    ASSERT_FALSE(monitor.seen().isEmpty()) << "the bus's monitor did not start";
    const QString parent = PortalParentWindow::current();

    std::optional<std::expected<std::unique_ptr<RemoteDesktopKeyboard>, KeyInjectionRoute::Error>> opened;
    std::atomic<bool> done{false};
    std::thread opener([&] {
        opened = RemoteDesktopKeyboard::open();
        done = true;
    });
    // The dialog takes the focus from the app's window, and the user answers it.
    const bool dialogInFront = TestSupport::waitFor([&] { return !window.isActiveWindow() || done; }, 90s) && !window.isActiveWindow();
    TestSupport::waitFor([&] { return approver.state() == QProcess::NotRunning; }, 170s);
    TestSupport::waitFor([&] { return done.load(); }, 130s);
    opener.join();
    const QByteArray seen = monitor.seen();
    static const QRegularExpression start(QStringLiteral(R"re(member=Start[^\n]*\n\s*object path "[^"]*"\n\s*string "(.*)"\n)re"));
    const QRegularExpressionMatch request = start.match(QString::fromUtf8(seen));
    ASSERT_TRUE(request.hasMatch()) << "no Start request seen: " << seen.right(2000).toStdString();
    EXPECT_EQ(request.captured(1).toStdString(), parent.toStdString()) << "the request does not name the app's window as the dialog's parent";
    EXPECT_TRUE(dialogInFront) << "the approval dialog did not come over the app's window";
    EXPECT_EQ(approver.exitCode(), 0) << approver.readAll().toStdString();
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(opened->has_value()) << "the desktop did not start the keyboard session";
    // Once the dialog has gone, the focus is the app's window's again.
    EXPECT_TRUE(TestSupport::waitFor([&] { return window.isActiveWindow(); }, 30s));
}
