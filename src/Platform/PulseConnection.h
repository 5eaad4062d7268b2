#pragma once
// One connection to the PulseAudio server (PipeWire's pulse server works the same) on a
// threaded main loop of its own. The capture and playback streams each hold one; their
// callbacks run on the loop's thread with the loop locked.
//
// Every wait on the server has a deadline: a server that accepts the connection and then
// never answers (stopped, or stuck) makes the wait fail after `answerTimeout`, with
// `timedOut` set, instead of holding the caller for good.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <optional>

class PulseConnection {
public:
    /// How long the server gets to answer one step (connecting, a stream getting ready, one query).
    static constexpr std::chrono::milliseconds answerTimeout{10000};

    PulseConnection() = default;
    ~PulseConnection() { shutdown(); }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    /// Connects (again, when the server went away). False when no server answers in time.
    /// A loop already running (see `startLoop`) keeps running whatever the outcome.
    bool connect();
    /// Starts the loop's thread without talking to the server, so that the loop lock exists
    /// (and can guard its owner's state) before any connection is made.
    bool startLoop();
    /// Stops the loop and drops the connection; `stream`, when given, is disconnected first.
    void shutdown(pa_stream** stream = nullptr);

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    /// The last wait ended because the server did not answer in time.
    bool timedOut = false;

    /// Runs `start` (which returns an operation) under the loop lock held by the caller and
    /// waits until the operation ends, `done` is set by its callback, or the deadline passes.
    template <class Start>
    void waitFor(Start start, const bool& done)
    {
        pa_operation* op = start();
        if (op)
            waitUntil([&]() -> std::optional<bool> {
                if (done || pa_operation_get_state(op) != PA_OPERATION_RUNNING)
                    return true;
                return std::nullopt;
            });
        if (op) {
            // A query the server left unanswered must not call back into the caller's frame later.
            if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
                pa_operation_cancel(op);
            pa_operation_unref(op);
        }
    }

    /// Waits, with the loop locked, until `stream` is ready; false when it failed, the server
    /// did not answer in time, or `abandoned` (checked each time the loop is signalled) says so.
    bool waitUntilReady(pa_stream* stream, const std::function<bool()>& abandoned = {});

    /// A stream state callback that wakes a waiter of this connection's loop.
    static void signalLoop(pa_stream*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

    class Lock {
    public:
        explicit Lock(pa_threaded_mainloop* loop) : m_loop(loop) { if (m_loop) pa_threaded_mainloop_lock(m_loop); }
        ~Lock() { if (m_loop) pa_threaded_mainloop_unlock(m_loop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
    private:
        pa_threaded_mainloop* m_loop;
    };

private:
    void dropContext();
    /// With the loop locked: waits until `outcome` gives an answer (true: done, false: failed)
    /// or the deadline passes (false, `timedOut` set).
    template <class Outcome>
    bool waitUntil(Outcome outcome)
    {
        Deadline deadline{loop};
        startDeadline(deadline);
        std::optional<bool> result;
        while (!(result = outcome()) && !deadline.passed)
            pa_threaded_mainloop_wait(loop);
        endDeadline(deadline);
        timedOut = !result.has_value();
        return result.value_or(false);
    }
    struct Deadline {
        pa_threaded_mainloop* loop = nullptr;
        pa_time_event* event = nullptr;
        bool passed = false;
    };
    void startDeadline(Deadline& deadline);
    void endDeadline(Deadline& deadline);
};
