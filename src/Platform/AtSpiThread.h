#pragma once
// The accessibility thread: every libatspi call of the process runs on it. libatspi is not
// thread-safe and dispatches its bus connections on a GLib main context; with two threads on one
// connection (the main thread's event loop dispatching an app's event while a worker waits for a
// reply) both wait for good. So libatspi gets one thread with a main context of its own:
// atspi_init, every read and write, and the release of every object libatspi handed out run
// there, and none of libatspi's connections is dispatched on the default context (which Qt's
// event dispatcher runs on the main thread).
//
// Callers hand it jobs with a deadline. A worker thread may wait for the result until the
// deadline; the main thread never waits: it gets the result posted back, or none once the
// deadline has passed. A job whose deadline passed before it started does not run; each libatspi
// call is bounded by its own timeout, so a running job overruns its deadline by at most one call,
// and the walks that read many elements stop early once their job's deadline has passed.

#include <QDeadlineTimer>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AtSpiThread {
public:
    AtSpiThread() = delete;

    /// Whether the calling thread is the accessibility thread.
    static bool isCurrent();
    /// Whether the job running on this thread has passed its deadline (false outside a job).
    static bool jobExpired();

    /// Runs `job` on the accessibility thread and waits for its result until `deadline`; none
    /// when the deadline passed first. On the accessibility thread itself the job runs at once.
    /// The main thread never waits: there the answer is none at once (and a warning says who
    /// asked); main-thread callers use `post`.
    template <typename T>
    static std::optional<T> call(std::function<T()> job, QDeadlineTimer deadline, const char* caller)
    {
        auto result = std::make_shared<std::optional<T>>();
        if (!wait([job = std::move(job), result] { *result = job(); }, deadline, caller, false))
            return std::nullopt;
        return std::move(*result);
    }

    /// As `call`, but the main thread waits too: only for callers not yet moved to `post`.
    template <typename T>
    static std::optional<T> callFromAnyThread(std::function<T()> job, QDeadlineTimer deadline, const char* caller)
    {
        auto result = std::make_shared<std::optional<T>>();
        if (!wait([job = std::move(job), result] { *result = job(); }, deadline, caller, true))
            return std::nullopt;
        return std::move(*result);
    }

    /// Runs `job` on the accessibility thread and hands its result to `done` on the main thread,
    /// exactly once: none when the deadline passed first. `receiver` is a main-thread object;
    /// nothing is called once it is gone.
    template <typename T>
    static void post(QObject* receiver, std::function<T()> job, std::function<void(std::optional<T>)> done, QDeadlineTimer deadline)
    {
        auto result = std::make_shared<std::optional<T>>();
        submit(receiver, [job = std::move(job), result] { *result = job(); },
               [done = std::move(done), result](bool ran) { done(ran ? std::move(*result) : std::nullopt); }, deadline);
    }

    /// Runs `job` there without an answer or a deadline (releasing libatspi's objects).
    static void run(std::function<void()> job);

    /// The main context libatspi's connections are dispatched on (the thread's own).
    static void* mainContext();
    /// How many of libatspi's connection set-ups asked for the default context and were given
    /// the thread's own instead (atspi_init's and each application's direct connection).
    static int redirectedConnections();

private:
    static bool wait(std::function<void()> work, QDeadlineTimer deadline, const char* caller, bool mainThreadMayWait);
    static void submit(QObject* receiver, std::function<void()> work, std::function<void(bool ran)> finish, QDeadlineTimer deadline);
};
