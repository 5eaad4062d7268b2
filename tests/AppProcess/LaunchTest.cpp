// The launch never waits for another program. The app starts against a sound server that takes
// connections and never answers and an accessibility bus whose launcher is stopped (both real
// sockets and a real launcher on a session bus of the test's own): it comes up, and its main
// thread answers at once from then on, in setup and with setup done.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Platform/SettingsStore.h"
#include "RunningApp.h"
#include "TestSupport.h"

#include <csignal>

using namespace std::chrono_literals;

namespace {
/// A session bus of the test's own, with the accessibility bus launcher on it, stopped once it
/// owns its name: every call to it waits for an answer that never comes.
class StalledSessionBus {
public:
    bool start()
    {
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!m_daemon.waitForStarted(5000) || !TestSupport::waitFor([&] { return m_daemon.canReadLine(); }, 10s))
            return false;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, QStringLiteral("launch-test")));
        if (!m_bus->isConnected())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
        env.remove("AT_SPI_BUS_ADDRESS");
        m_launcher.setProcessEnvironment(env);
        m_launcher.start("/usr/libexec/at-spi-bus-launcher", {});
        if (!m_launcher.waitForStarted(5000))
            return false;
        if (!TestSupport::waitFor([&] { return m_bus->interface()->isServiceRegistered("org.a11y.Bus").value(); }, 15s))
            return false;
        // Only while it runs: kill() given no process id (0) would stop this test's whole
        // process group, every test of the run under ctest.
        const qint64 launcher = m_launcher.processId();
        return launcher > 0 && ::kill(pid_t(launcher), SIGSTOP) == 0 && TestSupport::waitFor([this] { return launcherStopped(); }, 10s);
    }
    /// Whether the launcher is stopped now: the stop took effect and nothing continued it.
    bool launcherStopped() const { return m_launcher.state() != QProcess::NotRunning && TestSupport::isStopped(m_launcher.processId()); }
    QString address() const { return m_address; }
    QDBusConnection& bus() { return *m_bus; }
    ~StalledSessionBus()
    {
        if (m_launcher.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_launcher.processId()), SIGCONT);
            m_launcher.kill();
            m_launcher.waitForFinished(5000);
        }
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("launch-test"));
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

private:
    QProcess m_daemon;
    QProcess m_launcher;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_bus;
};

/// The time one call took on `bus`: answered on the app's main thread (StopMeetingRecording,
/// which changes nothing while nothing records) or, for the reference, by the bus library on the
/// app's D-Bus thread (a peer ping). None without an answer.
std::optional<qint64> answerMs(QDBusConnection& bus, bool mainThread, int timeoutMs)
{
    const QDBusMessage call = mainThread
        ? QDBusMessage::createMethodCall("com.halcyra.app", "/com/halcyra/app", "com.halcyra.app", "StopMeetingRecording")
        : QDBusMessage::createMethodCall("com.halcyra.app", "/", "org.freedesktop.DBus.Peer", "Ping");
    QElapsedTimer timer;
    timer.start();
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    const qint64 elapsed = timer.elapsed();
    if (reply.type() == QDBusMessage::ErrorMessage
        && (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")
            || reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")))
        return std::nullopt;
    return elapsed;
}
}

TEST(Launch, TheMainThreadAnswersWhileTheSoundServerAndTheAccessibilityBusHang)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    const struct {
        const char* name;
        bool setUpDone;
    } cases[] = {{"a fresh profile in setup", false}, {"set-up done, the main window", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StalledSessionBus session;
        ASSERT_TRUE(session.start()) << "the test's session bus with a stopped accessibility launcher";
        // A sound server that takes every connection and never says a word.
        QTemporaryDir folder;
        QLocalServer pulse;
        ASSERT_TRUE(pulse.listen(folder.filePath("native")));

        SettingsStore::shared().setBool("hasCompletedOnboarding", c.setUpDone);
        ASSERT_TRUE(SettingsStore::shared().save());
        QProcessEnvironment env;
        env.insert("DBUS_SESSION_BUS_ADDRESS", session.address());
        env.insert("PULSE_SERVER", "unix:" + folder.filePath("native"));
        // Qt's own accessibility bridge reads the launcher's status with blocking calls (25 s
        // each) when the first widget is made, unless told that accessibility is on: that wait
        // is Qt's, not the app's, and stays out of what is measured here.
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        RunningApp app("xcb", {}, env);
        ASSERT_TRUE(app.waitForOutput("starting")) << app.output.toStdString();

        // The launch itself builds the windows: it gets its time, but no wait for an answer.
        QElapsedTimer sinceStart;
        sinceStart.start();
        ASSERT_TRUE(TestSupport::waitFor([&] { return answerMs(session.bus(), true, 2000).has_value(); }, 30s))
            << "the app's main thread never answered; output:\n" << app.output.toStdString() << "\n" << app.mainThreadStack().toStdString();
        // From then on every answer comes at once, while the permission checks and the first
        // screens ask the sound server and the accessibility bus.
        qint64 slowest = 0;
        while (sinceStart.elapsed() < 15000) {
            const auto bus = answerMs(session.bus(), false, 5000);
            const auto answer = answerMs(session.bus(), true, 5000);
            ASSERT_TRUE(answer.has_value()) << "the app stopped answering after " << sinceStart.elapsed() << " ms\n"
                                            << app.mainThreadStack().toStdString();
            ASSERT_TRUE(bus.has_value()) << "the app's bus connection stopped answering";
            slowest = std::max(slowest, *answer - *bus);
            TestSupport::pump(50ms);
        }
        app.output += app.process.readAll();
        EXPECT_TRUE(session.launcherStopped()) << "the accessibility launcher was continued during the test";
        EXPECT_LT(slowest, 300) << "the app's main thread took " << slowest << " ms more than the bus to answer; output:\n"
                                << app.output.toStdString();
    }
}
