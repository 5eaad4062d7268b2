#pragma once
// One connection to the PulseAudio server (PipeWire's pulse server works the same) on a
// threaded main loop of its own. The capture and playback streams each hold one; their
// callbacks run on the loop's thread with the loop locked.

#include <pulse/pulseaudio.h>

class PulseConnection {
public:
    PulseConnection() = default;
    ~PulseConnection() { shutdown(); }
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    /// Connects (again, when the server went away). False when no server answers.
    bool connect();
    /// Stops the loop and drops the connection; `stream`, when given, is disconnected first.
    void shutdown(pa_stream** stream = nullptr);

    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;

    /// Runs `start` (which returns an operation) under the loop lock held by the caller and
    /// waits until the operation ends or `done` is set by its callback.
    template <class Start>
    void waitFor(Start start, const bool& done)
    {
        pa_operation* op = start();
        while (op && !done && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(loop);
        if (op)
            pa_operation_unref(op);
    }

    /// Waits, with the loop locked, until `stream` is ready; false when it failed.
    bool waitUntilReady(pa_stream* stream);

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
};
