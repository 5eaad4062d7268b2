#pragma once
// Shared pieces of every test executable.
//
// Each test runs with a fresh temporary QUORVEL_HOME (so AppPaths point inside it) and an
// empty registry of shared instances. Tests that need a desktop service call
// QUORVEL_REQUIRE_SERVICE(...): inside `make test` (QUORVEL_TEST_SERVICES=1) a missing service
// fails the test; in a bare run it skips with a message.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace TestSupport {

enum class Service { X11, DBus, Pulse, AtSpi };
/// Empty when the service is reachable, else what is missing.
QString serviceProblem(Service service);
bool insideTestServices();
/// What runs between two tests: once the app's background work is done, every shared instance
/// goes (as at the app's end, where the application waits for its work pool first).
void resetSharedInstances();

/// The temporary QUORVEL_HOME of the running test.
QString homeFolder();
/// A path inside tests/fixtures.
QString fixture(const QString& relative);
/// A program built into the build's bin folder (helpers such as "quorvel-test-another-app").
QString binary(const QString& name);

/// A loopback port the kernel handed out and that nobody listens on now (0 if none was free).
quint16 freeLoopbackPort();
/// "http://127.0.0.1:<port>" where nothing listens: a download from it fails at once.
QString closedLoopbackUrl();

/// Spins the event loop until `condition` is true or `timeout` passes. Returns the condition.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));
/// Spins the event loop for `duration` (for real-service tests only; unit tests use FakeClock).
void pump(std::chrono::milliseconds duration);

/// Whether the process is stopped now (a SIGSTOP took effect and nothing has continued it).
bool isStopped(qint64 pid);
/// Signals `process` only while it runs: a process that is gone has no id (0), and kill() given 0
/// signals this test's whole process group, which under ctest is every test of the run and their
/// helpers (the SIGCONT of a fixture whose process had ended went on another test's stopped app).
void signalWhileRunning(const QProcess& process, int sig);
/// Whether `process` runs and is stopped now.
bool isStopped(const QProcess& process);

/// Stops a process (SIGSTOP) and continues it (SIGCONT) at `resume()` or when it goes out of
/// scope. Both go through a handle on the process taken first (a pidfd), so they reach that
/// process or none: never this test's process group, which under ctest is every test of the run
/// (kill() given 0, the id QProcess reports for a process that has ended), nor another process
/// given the number of one that has ended.
class StoppedProcess {
public:
    explicit StoppedProcess(qint64 pid);
    ~StoppedProcess();
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

    /// Whether the stop went out: false when there was no such process (or none: pid 0).
    bool sent() const { return m_sent; }
    /// Whether the process is stopped now: the stop took effect and nothing continued it.
    bool isStopped() const;
    /// Waits (spinning the event loop) until the stop took effect; false if it did not in time.
    bool waitUntilStopped(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    /// Continues the process now, once; false when it had gone.
    bool resume();

private:
    qint64 m_pid = 0;
    int m_handle = -1;
    bool m_sent = false;
};

/// Sets (or, given no value, removes) an environment variable until it goes out of scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<QByteArray>& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        value ? void(qputenv(name, *value)) : void(qunsetenv(name));
    }
    ~ScopedEnvironment() { m_had ? void(qputenv(m_name, m_old)) : void(qunsetenv(m_name)); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

}

#define QUORVEL_REQUIRE_SERVICE(service)                                                         \
    do {                                                                                         \
        const QString problem_ = TestSupport::serviceProblem(service);                           \
        if (!problem_.isEmpty()) {                                                               \
            if (TestSupport::insideTestServices())                                               \
                FAIL() << "Test service missing: " << problem_.toStdString();                    \
            else                                                                                 \
                GTEST_SKIP() << "Needs a test service (run through `make test`): " << problem_.toStdString(); \
        }                                                                                        \
    } while (0)
