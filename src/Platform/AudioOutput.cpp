#include "Platform/AudioOutput.h"

#include "Platform/PulseConnection.h"
#include "Platform/SharedRegistry.h"

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <map>
#include <utility>
#include <vector>

QString AudioOutput::description(Error error)
{
    switch (error) {
    case Error::serverUnavailable: return QStringLiteral("The sound server is not available.");
    case Error::invalidFormat: return QStringLiteral("The audio has an unusable format.");
    case Error::streamFailed: return QStringLiteral("The speakers could not be opened.");
    case Error::serverTimedOut:
        return QStringLiteral("The sound server did not answer within %1 s.").arg(PulseConnection::answerTimeout.count() / 1000);
    }
    return {};
}

struct AudioOutput::Impl : std::enable_shared_from_this<AudioOutput::Impl> {
    QByteArray streamName;
    PulseConnection pulse;
    // Everything below is guarded by the loop lock (the loop runs from construction on).
    pa_stream* stream = nullptr; // set once the opener has it ready
    bool active = false;         // a stream is current: being opened, or open
    int rate = 0;
    std::deque<float> queue;
    qint64 queued = 0;
    // Handed to the sound server; written with the loop locked, read without it, so that a
    // thread watching playback start never holds up the thread feeding the server.
    std::atomic<qint64> written = 0;
    bool paused = false;
    bool finishing = false;
    bool draining = false;
    std::function<void()> drained;
    quint64 generation = 0; // names the current stream; anything of an older one is ignored
    std::map<int, std::function<void(StreamId)>> outputChanged;
    int nextHandler = 1;
    bool openerRunning = false;
    std::optional<Error> prepareFailure; // of the last `prepare`, until the next stream is opened
    // Wakes a producer waiting for room ahead of playback (notified without the loop lock).
    std::mutex roomMutex;
    std::condition_variable roomWake;

    // The opener's one pending request (a newer one replaces it), guarded by `requestMutex`.
    struct Request {
        quint64 generation = 0;
        int rate = 0; // none: only the connection (`prepare`)
        QByteArray sink;
        FailureHandler failed;
    };
    std::mutex requestMutex;
    std::condition_variable requestWake;
    std::optional<Request> request;
    bool quitting = false;

    ~Impl() { pulse.shutdown(&stream); }

    // With the loop locked.
    qint64 played() const
    {
        if (!stream || rate <= 0)
            return 0;
        pa_usec_t usec = 0;
        if (pa_stream_get_time(stream, &usec) < 0)
            return 0;
        return std::min(queued, qint64(double(usec) * rate / 1e6));
    }

    void writeQueued()
    {
        if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
            return;
        size_t writable = pa_stream_writable_size(stream);
        while (writable >= sizeof(float) && !queue.empty()) {
            const size_t frames = std::min(writable / sizeof(float), queue.size());
            void* buffer = nullptr;
            size_t bytes = frames * sizeof(float);
            if (pa_stream_begin_write(stream, &buffer, &bytes) < 0 || !buffer)
                return;
            const size_t n = std::min(frames, bytes / sizeof(float));
            auto* out = static_cast<float*>(buffer);
            for (size_t i = 0; i < n; ++i)
                out[i] = queue[i];
            queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(n));
            pa_stream_write(stream, buffer, n * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
            written.store(written.load(std::memory_order_relaxed) + qint64(n), std::memory_order_release);
            writable = pa_stream_writable_size(stream);
        }
        roomWake.notify_all();
        if (queue.empty() && finishing && !draining)
            startDrain();
    }

    void startDrain()
    {
        draining = true;
        struct Pending {
            Impl* impl;
            quint64 generation;
        };
        auto* pending = new Pending{this, generation};
        pa_operation* op = pa_stream_drain(stream, [](pa_stream*, int, void* userdata) {
            auto* p = static_cast<Pending*>(userdata);
            Impl* self = p->impl;
            const bool current = p->generation == self->generation;
            delete p;
            if (!current)
                return;
            std::function<void()> done = std::move(self->drained);
            self->drained = nullptr;
            if (done)
                done();
        }, pending);
        if (op)
            pa_operation_unref(op);
        else
            delete pending;
    }

    void closeStream()
    {
        ++generation;
        if (stream) {
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_moved_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        active = false;
        queue.clear();
        queued = 0;
        written.store(0, std::memory_order_release);
        paused = false;
        finishing = false;
        draining = false;
        drained = nullptr;
        roomWake.notify_all();
        // An opener waiting for a stream that is no longer wanted gives up at once.
        pa_threaded_mainloop_signal(pulse.loop, 0);
    }

    // With the loop locked.
    void startOpener()
    {
        if (openerRunning)
            return;
        openerRunning = true;
        std::thread([self = shared_from_this()] { runOpener(self); }).detach();
    }

    static void runOpener(const std::shared_ptr<Impl>& self)
    {
        for (;;) {
            Request next;
            {
                std::unique_lock lock(self->requestMutex);
                self->requestWake.wait(lock, [&] { return self->quitting || self->request; });
                if (self->quitting)
                    return;
                next = std::move(*self->request);
                self->request.reset();
            }
            self->open(next);
        }
    }

    // On the opener thread: connects when needed, then makes the stream and waits (each step
    // with the connection's deadline) until the server has it ready, and makes it the current
    // one, unless it was stopped or replaced meanwhile.
    void open(const Request& r)
    {
        if (r.rate == 0) {
            // The stream asked for next fails with this attempt's outcome instead of waiting
            // for the server a second time.
            const bool connected = pulse.connect();
            PulseConnection::Lock lock(pulse.loop);
            prepareFailure = connected ? std::nullopt : std::optional(pulse.timedOut ? Error::serverTimedOut : Error::serverUnavailable);
            return;
        }
        auto current = [&] { return generation == r.generation; };
        std::optional<Error> failedBefore;
        {
            PulseConnection::Lock lock(pulse.loop);
            failedBefore = std::exchange(prepareFailure, std::nullopt);
            if (!current())
                return;
            if (failedBefore)
                return fail(r, *failedBefore);
        }
        const bool connected = pulse.connect();
        PulseConnection::Lock lock(pulse.loop);
        if (!current())
            return;
        if (!connected)
            return fail(r, pulse.timedOut ? Error::serverTimedOut : Error::serverUnavailable);
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, uint32_t(r.rate), 1};
        pa_stream* s = pa_stream_new(pulse.context, streamName.constData(), &sampleFormat, nullptr);
        if (!s)
            return fail(r, Error::streamFailed);
        pa_stream_set_state_callback(s, &PulseConnection::signalLoop, pulse.loop);
        // Pause (cork) and stop (disconnect) act on the server at once, whatever is buffered, so
        // the target buffer can be long enough to ride out a busy machine: the server plays on
        // from it while this process waits for a core, and a busy machine keeps a thread waiting
        // for most of a second (100 ms underran under a parallel build, 400 ms beside a loaded
        // test run: holes in the speech). Two seconds, the sound server's own default, is a short
        // section whole. Playback starts once 50 ms is queued, not the whole target, so the first
        // word comes as soon as before.
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(pa_usec_to_bytes(2000 * 1000, &sampleFormat));
        attr.prebuf = uint32_t(pa_usec_to_bytes(50 * 1000, &sampleFormat));
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        const bool corked = paused;
        auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        if (corked)
            flags = pa_stream_flags_t(flags | PA_STREAM_START_CORKED);
        const bool ready = pa_stream_connect_playback(s, r.sink.isEmpty() ? nullptr : r.sink.constData(), &attr, flags, nullptr, nullptr) >= 0
                           && pulse.waitUntilReady(s, [&] { return !current(); });
        if (!ready || !current()) {
            const bool late = pulse.timedOut;
            pa_stream_set_state_callback(s, nullptr, nullptr);
            pa_stream_disconnect(s);
            pa_stream_unref(s);
            if (current())
                fail(r, late ? Error::serverTimedOut : Error::streamFailed);
            return;
        }
        stream = s;
        pa_stream_set_write_callback(stream, [](pa_stream*, size_t, void* userdata) {
            static_cast<Impl*>(userdata)->writeQueued();
        }, this);
        pa_stream_set_moved_callback(stream, [](pa_stream*, void* userdata) {
            auto* impl = static_cast<Impl*>(userdata);
            for (const auto& [token, handler] : impl->outputChanged)
                handler(impl->generation);
        }, this);
        if (paused != corked)
            cork(stream, paused);
        writeQueued();
    }

    void fail(const Request& r, Error error)
    {
        closeStream();
        if (r.failed)
            r.failed(r.generation, error);
    }

    static void cork(pa_stream* stream, bool on)
    {
        if (pa_operation* op = pa_stream_cork(stream, on ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(op);
    }
};

AudioOutput::AudioOutput(QString streamName) : d(std::make_shared<Impl>())
{
    d->streamName = streamName.toUtf8();
    // The loop's thread only: no word with the server until a stream is wanted.
    d->pulse.startLoop();
}

AudioOutput::~AudioOutput()
{
    stop();
    // An opener still waiting on the server keeps the rest alive until it has given up.
    std::lock_guard lock(d->requestMutex);
    d->quitting = true;
    d->requestWake.notify_all();
}

AudioOutput& AudioOutput::shared() { return SharedRegistry::get<AudioOutput>(); }

std::expected<AudioOutput::StreamId, AudioOutput::Error> AudioOutput::start(int sampleRate, const QString& sink, FailureHandler failed)
{
    stop();
    if (sampleRate <= 0 || sampleRate > 384000)
        return std::unexpected(Error::invalidFormat);
    if (!d->pulse.loop)
        return std::unexpected(Error::serverUnavailable);
    PulseConnection::Lock lock(d->pulse.loop);
    d->rate = sampleRate;
    d->active = true;
    const StreamId id = ++d->generation;
    {
        std::lock_guard requestLock(d->requestMutex);
        d->request = Impl::Request{id, sampleRate, sink.toUtf8(), std::move(failed)};
        d->requestWake.notify_all();
    }
    d->startOpener();
    return id;
}

void AudioOutput::prepare()
{
    if (!d->pulse.loop)
        return;
    PulseConnection::Lock lock(d->pulse.loop);
    if (d->active || (d->pulse.context && pa_context_get_state(d->pulse.context) == PA_CONTEXT_READY))
        return;
    {
        std::lock_guard requestLock(d->requestMutex);
        if (d->request)
            return;
        d->request = Impl::Request{};
        d->requestWake.notify_all();
    }
    d->startOpener();
}

void AudioOutput::enqueue(StreamId id, const float* samples, size_t count)
{
    if (!d->pulse.loop || count == 0)
        return;
    PulseConnection::Lock lock(d->pulse.loop);
    if (!d->active || d->generation != id || d->finishing)
        return;
    d->queue.insert(d->queue.end(), samples, samples + count);
    d->queued += qint64(count);
    d->writeQueued();
}

void AudioOutput::finish(StreamId id, std::function<void()> drained)
{
    if (!d->pulse.loop)
        return;
    PulseConnection::Lock lock(d->pulse.loop);
    if (!d->active || d->generation != id)
        return;
    d->finishing = true;
    d->drained = std::move(drained);
    d->writeQueued();
}

void AudioOutput::pause()
{
    if (!d->pulse.loop)
        return;
    PulseConnection::Lock lock(d->pulse.loop);
    if (!d->active || d->paused)
        return;
    d->paused = true;
    if (d->stream)
        Impl::cork(d->stream, true);
}

void AudioOutput::resume()
{
    if (!d->pulse.loop)
        return;
    PulseConnection::Lock lock(d->pulse.loop);
    if (!d->active || !d->paused)
        return;
    d->paused = false;
    if (d->stream)
        Impl::cork(d->stream, false);
}

void AudioOutput::stop()
{
    if (!d->pulse.loop)
        return;
    PulseConnection::Lock lock(d->pulse.loop);
    d->closeStream();
}

void AudioOutput::stop(StreamId id)
{
    if (!d->pulse.loop)
        return;
    PulseConnection::Lock lock(d->pulse.loop);
    if (d->generation == id)
        d->closeStream();
}

int AudioOutput::addOutputChangedHandler(std::function<void(StreamId)> handler)
{
    PulseConnection::Lock lock(d->pulse.loop);
    const int token = d->nextHandler++;
    d->outputChanged.emplace(token, std::move(handler));
    return token;
}

void AudioOutput::removeOutputChangedHandler(int token)
{
    PulseConnection::Lock lock(d->pulse.loop);
    d->outputChanged.erase(token);
}

bool AudioOutput::isStarted() const
{
    if (!d->pulse.loop)
        return false;
    PulseConnection::Lock lock(d->pulse.loop);
    return d->active;
}

bool AudioOutput::isPaused() const
{
    if (!d->pulse.loop)
        return false;
    PulseConnection::Lock lock(d->pulse.loop);
    return d->paused;
}

int AudioOutput::sampleRate() const { return d->rate; }

qint64 AudioOutput::playedFrames() const
{
    if (!d->pulse.loop)
        return 0;
    PulseConnection::Lock lock(d->pulse.loop);
    return d->played();
}

bool AudioOutput::waitForRoom(StreamId id, qint64 framesAhead, const std::atomic<bool>& cancelled)
{
    if (!d->pulse.loop)
        return false;
    for (;;) {
        {
            PulseConnection::Lock lock(d->pulse.loop);
            if (!d->active || d->generation != id)
                return false;
            if (d->queued - d->played() <= framesAhead)
                return true;
        }
        if (cancelled.load())
            return false;
        // Playback wakes this as it takes samples; the timeout only bounds how late a
        // cancellation is seen.
        std::unique_lock lock(d->roomMutex);
        d->roomWake.wait_for(lock, std::chrono::milliseconds(50));
    }
}

qint64 AudioOutput::queuedFrames() const
{
    if (!d->pulse.loop)
        return 0;
    PulseConnection::Lock lock(d->pulse.loop);
    return d->queued;
}

qint64 AudioOutput::writtenFrames() const
{
    return d->written.load(std::memory_order_acquire);
}
