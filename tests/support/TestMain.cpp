#include "TestSupport.h"

#include "Platform/SharedRegistry.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

namespace {
std::unique_ptr<QTemporaryDir> g_home;

class PerTestEnvironment : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        SharedRegistry::reset();
        g_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quorvel-test-XXXXXX"));
        qputenv("QUORVEL_HOME", g_home->path().toUtf8());
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        SharedRegistry::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_home.reset();
    }
};
}

namespace TestSupport {

bool insideTestServices() { return qEnvironmentVariable("QUORVEL_TEST_SERVICES") == QLatin1String("1"); }

QString serviceProblem(Service service)
{
    switch (service) {
    case Service::X11: {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return QStringLiteral("no X11 display (DISPLAY is not set)");
        QProcess p;
        p.start(QStringLiteral("xdpyinfo"), {});
        if (!p.waitForFinished(5000) || p.exitCode() != 0)
            return QStringLiteral("the X server at %1 does not answer").arg(qEnvironmentVariable("DISPLAY"));
        return {};
    }
    case Service::DBus: {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return QStringLiteral("no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
        if (!QDBusConnection::sessionBus().isConnected())
            return QStringLiteral("the D-Bus session bus does not answer");
        return {};
    }
    case Service::Pulse: {
        QProcess p;
        p.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        if (!p.waitForFinished(5000) || p.exitCode() != 0)
            return QStringLiteral("no PulseAudio server answers");
        return {};
    }
    case Service::AtSpi: {
        if (!serviceProblem(Service::DBus).isEmpty())
            return serviceProblem(Service::DBus);
        QProcess p;
        p.start(QStringLiteral("dbus-send"), {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                             QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                             QStringLiteral("org.a11y.Bus.GetAddress")});
        if (!p.waitForFinished(5000) || p.exitCode() != 0)
            return QStringLiteral("the accessibility bus (org.a11y.Bus) does not answer");
        return {};
    }
    }
    return QStringLiteral("unknown service");
}

QString homeFolder() { return g_home ? g_home->path() : QString(); }

QString fixture(const QString& relative) { return QStringLiteral(QUORVEL_TEST_FIXTURES_DIR "/") + relative; }

QString binary(const QString& name) { return QStringLiteral(QUORVEL_TEST_BIN_DIR_SUPPORT "/") + name; }

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void pump(std::chrono::milliseconds duration)
{
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

}

int main(int argc, char** argv)
{
    // Offscreen unless a test asks for the real X server (QUORVEL_TEST_QPA=xcb in its tests.cmake).
    const QByteArray platform = qgetenv("QUORVEL_TEST_QPA");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new PerTestEnvironment);
    const int rc = RUN_ALL_TESTS();
    SharedRegistry::reset();
    return rc;
}
