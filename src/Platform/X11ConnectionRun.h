#pragma once
// One run of an X11 watcher, from its start to its stop, whose X connections are opened on a
// thread of their own and closed on another, so that the main thread never waits on the X server
// for either. Starting waits for the opening `startWait` at most: a server that answers by then
// has the watcher running before start returns, as callers expect; one that does not (stuck, or a
// machine too busy) holds the main thread no longer, and the run then comes up on its own once
// the server answers, or its failure is reported on the main thread. Stopping closes the
// connections on another thread once the opening (which may still wait on the server) has ended.
// The run lives on (shared) until those threads are done with it.

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

class X11ConnectionRun {
public:
    static constexpr std::chrono::milliseconds startWait{1000};

    enum class Start {
        running, ///< opened within the wait
        late,    ///< still opening: it comes up on its own, or `failedLate` is told why not
        failed,  ///< could not open: `problem()` says why
    };

    X11ConnectionRun() = default;
    virtual ~X11ConnectionRun() = default;
    X11ConnectionRun(const X11ConnectionRun&) = delete;
    X11ConnectionRun& operator=(const X11ConnectionRun&) = delete;

    /// Opens `run`'s connections to `displayName` on a thread of its own, once `before` (when
    /// valid) is ready, and waits for the opening `startWait` at most. When an opening that
    /// outlasted the wait fails, `failedLate` runs on the main thread with the reason.
    static Start start(const std::shared_ptr<X11ConnectionRun>& run, const QByteArray& displayName,
                       std::function<void(const QString& why)> failedLate, std::shared_future<void> before = {});
    /// Closes `run` on a thread of its own once its opening has ended (`close` only when it
    /// opened); `then` runs on that thread after it, either way.
    static void stop(std::shared_ptr<X11ConnectionRun> run, std::function<void()> then = {});

    /// Why the opening failed; empty while it runs.
    QString problem() const;

protected:
    enum class Phase { opening, running, failed };

    /// Opens the connections, on the opening thread; why it could not, or empty.
    virtual QString open(const QByteArray& displayName) = 0;
    /// Runs with `startMutex` held as the opening ends, running or failed.
    virtual void openingEnded() {}
    /// Runs with `startMutex` held on the closing thread, once the opening has ended.
    virtual void closing() {}
    /// Closes the connections, on the closing thread; only after an opening that succeeded.
    virtual void close() = 0;

    mutable std::mutex startMutex; ///< guards `phase` and what a run keeps with it
    Phase phase = Phase::opening;

private:
    void finishOpening(const QString& why);

    std::condition_variable m_opened;
    bool m_late = false; // start() returned before the opening ended
    QString m_problem;
    std::function<void(const QString&)> m_failedLate;
};
