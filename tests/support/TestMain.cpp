#include "TestSupport.h"

#include "Platform/SharedRegistry.h"
#include "Platform/WorkPool.h"
#include "Platform/X11ProcessSetup.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QThread>
#include <gmock/gmock.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <csignal>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {
std::unique_ptr<QTemporaryDir> g_home;

// A test that hangs is killed by ctest at its time-out with nothing to show where it stood.
// The watchdog prints every thread's stack (through gdb, when installed) once a single test
// has run for QUORVEL_TEST_HANG_REPORT_SECS (default 240 s), and lets it go on.
class HangWatchdog {
public:
    HangWatchdog()
    {
        const int secs = qEnvironmentVariableIsSet("QUORVEL_TEST_HANG_REPORT_SECS")
            ? qEnvironmentVariableIntValue("QUORVEL_TEST_HANG_REPORT_SECS") : 240;
        if (secs <= 0)
            return;
        m_limit = std::chrono::seconds(secs);
        m_thread = std::thread([this] { run(); });
    }
    ~HangWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    void testStarted(const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        m_test = name;
        ++m_generation;
        m_wake.notify_all();
    }
    void testEnded()
    {
        std::lock_guard lock(m_mutex);
        m_test.clear();
        ++m_generation;
        m_wake.notify_all();
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            if (m_test.empty()) {
                m_wake.wait(lock);
                continue;
            }
            const quint64 generation = m_generation;
            if (m_wake.wait_for(lock, m_limit, [&] { return m_done || m_generation != generation; }))
                continue;
            const std::string test = m_test;
            lock.unlock();
            report(test);
            lock.lock();
            // One report per test.
            m_wake.wait(lock, [&] { return m_done || m_generation != generation; });
        }
    }
    void report(const std::string& test) const
    {
        std::fprintf(stderr, "\n*** %s has run for %lld s; the stacks of every thread follow ***\n", test.c_str(),
                     static_cast<long long>(m_limit.count()));
        std::fflush(stderr);
        if (::access("/usr/bin/gdb", X_OK) != 0)
            return;
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        QProcess gdb;
        gdb.setProcessChannelMode(QProcess::ForwardedChannels);
        gdb.start(QStringLiteral("/usr/bin/gdb"), {QStringLiteral("-p"), QString::number(::getpid()), QStringLiteral("-batch"),
                                                   QStringLiteral("-nx"), QStringLiteral("-ex"), QStringLiteral("thread apply all bt 30")});
        gdb.waitForFinished(60000);
    }

    std::chrono::seconds m_limit{0};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_test;
    quint64 m_generation = 0;
    bool m_done = false;
};
HangWatchdog* g_watchdog = nullptr;

class PerTestEnvironment : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& info) override
    {
        if (g_watchdog)
            g_watchdog->testStarted(std::string(info.test_suite_name()) + "." + info.name());
        TestSupport::resetSharedInstances();
        g_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quorvel-test-XXXXXX"));
        qputenv("QUORVEL_HOME", g_home->path().toUtf8());
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        // What the test left posted is delivered now, while its world is still there: an event
        // left for the next test would run there, and a fault in it would be blamed on that test.
        WorkPool::instance()->waitForDone();
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents();
        TestSupport::resetSharedInstances();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_home.reset();
        if (g_watchdog)
            g_watchdog->testEnded();
    }
};
}

namespace TestSupport {

bool insideTestServices() { return qEnvironmentVariable("QUORVEL_TEST_SERVICES") == QLatin1String("1"); }

// A recognition still running on the pool when a test ends would otherwise decode with the
// recognizer the reset freed.
void resetSharedInstances()
{
    WorkPool::instance()->waitForDone();
    SharedRegistry::reset();
}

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

bool isStopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype name = line.lastIndexOf(')'); // the state follows the program's name
    return name >= 0 && line.size() > name + 2 && (line[name + 2] == 'T' || line[name + 2] == 't');
}

void signalWhileRunning(const QProcess& process, int sig)
{
    if (const qint64 pid = process.processId(); pid > 0)
        ::kill(pid_t(pid), sig);
}

bool isStopped(const QProcess& process) { return process.state() != QProcess::NotRunning && isStopped(process.processId()); }

namespace {
bool sendThrough(int handle, int sig) { return handle >= 0 && ::syscall(SYS_pidfd_send_signal, handle, sig, nullptr, 0) == 0; }
}

StoppedProcess::StoppedProcess(qint64 pid)
    : m_pid(pid)
{
    if (pid > 0)
        m_handle = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    m_sent = sendThrough(m_handle, SIGSTOP);
}

StoppedProcess::~StoppedProcess()
{
    resume();
    if (m_handle >= 0)
        ::close(m_handle);
}

bool StoppedProcess::isStopped() const
{
    // The state read by number counts only if the process is still the one of the handle after.
    return m_sent && TestSupport::isStopped(m_pid) && sendThrough(m_handle, 0);
}

bool StoppedProcess::waitUntilStopped(std::chrono::milliseconds timeout) const
{
    return m_sent && waitFor([this] { return isStopped(); }, timeout);
}

bool StoppedProcess::resume()
{
    if (!m_sent)
        return false;
    m_sent = false;
    return sendThrough(m_handle, SIGCONT);
}

}

int main(int argc, char** argv)
{
    // Offscreen unless a test asks for the real X server (QUORVEL_TEST_QPA=xcb in its tests.cmake).
    const QByteArray platform = qgetenv("QUORVEL_TEST_QPA");
    qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
    // As the app's main does: Xlib's threads and extensions before any other thread exists.
    X11ProcessSetup::prepareBeforeApplication();
    QApplication app(argc, argv);
    X11ProcessSetup::drainWith(&app);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new PerTestEnvironment);
    HangWatchdog watchdog;
    g_watchdog = &watchdog;
    const int rc = RUN_ALL_TESTS();
    g_watchdog = nullptr;
    TestSupport::resetSharedInstances();
    return rc;
}
