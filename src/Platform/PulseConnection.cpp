#include "Platform/PulseConnection.h"

#include <pulse/rtclock.h>

bool PulseConnection::startLoop()
{
    if (loop)
        return true;
    loop = pa_threaded_mainloop_new();
    if (!loop)
        return false;
    if (pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
        return false;
    }
    return true;
}

void PulseConnection::dropContext()
{
    if (!context)
        return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

bool PulseConnection::connect()
{
    // A loop that is already running is kept (its owner may be using it from other threads);
    // only a context that failed is replaced.
    const bool ownLoop = !loop;
    if (!startLoop())
        return false;
    pa_threaded_mainloop_lock(loop);
    if (context && pa_context_get_state(context) == PA_CONTEXT_READY) {
        pa_threaded_mainloop_unlock(loop);
        return true;
    }
    dropContext();
    timedOut = false;
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Quorvel");
    bool ready = false;
    if (context) {
        pa_context_set_state_callback(context, [](pa_context*, void* userdata) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
        }, loop);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0)
            ready = waitUntil([this]() -> std::optional<bool> {
                const pa_context_state_t state = pa_context_get_state(context);
                if (state == PA_CONTEXT_READY)
                    return true;
                if (!PA_CONTEXT_IS_GOOD(state))
                    return false;
                return std::nullopt;
            });
        if (!ready)
            dropContext();
    }
    pa_threaded_mainloop_unlock(loop);
    if (!ready && ownLoop) {
        const bool late = timedOut;
        shutdown();
        timedOut = late;
    }
    return ready;
}

void PulseConnection::shutdown(pa_stream** stream)
{
    if (loop)
        pa_threaded_mainloop_stop(loop);
    if (stream && *stream) {
        pa_stream_disconnect(*stream);
        pa_stream_unref(*stream);
        *stream = nullptr;
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    if (loop) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }
}

bool PulseConnection::waitUntilReady(pa_stream* stream, const std::function<bool()>& abandoned)
{
    return waitUntil([stream, &abandoned]() -> std::optional<bool> {
        if (abandoned && abandoned())
            return false;
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY)
            return true;
        if (!PA_STREAM_IS_GOOD(state))
            return false;
        return std::nullopt;
    });
}

void PulseConnection::startDeadline(Deadline& deadline)
{
    // The loop's own timer: it fires on the loop's thread, which holds the lock while it runs.
    const pa_usec_t at = pa_rtclock_now() + pa_usec_t(answerTimeout.count()) * PA_USEC_PER_MSEC;
    deadline.event = pa_context_rttime_new(context, at, [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
        auto* d = static_cast<Deadline*>(userdata);
        d->passed = true;
        pa_threaded_mainloop_signal(d->loop, 0);
    }, &deadline);
}

void PulseConnection::endDeadline(Deadline& deadline)
{
    if (deadline.event)
        pa_threaded_mainloop_get_api(loop)->time_free(deadline.event);
    deadline.event = nullptr;
}
