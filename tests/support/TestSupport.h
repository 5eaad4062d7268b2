#pragma once
// Shared pieces of every test executable.
//
// Each test runs with a fresh temporary QUORVEL_HOME (so AppPaths point inside it) and an
// empty registry of shared instances. Tests that need a desktop service call
// QUORVEL_REQUIRE_SERVICE(...): inside `make test` (QUORVEL_TEST_SERVICES=1) a missing service
// fails the test; in a bare run it skips with a message.

#include <QCoreApplication>
#include <QDeadlineTimer>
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
