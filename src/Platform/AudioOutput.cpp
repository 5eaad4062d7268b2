#include "Platform/AudioOutput.h"

#include "Platform/PulseConnection.h"
#include "Platform/SharedRegistry.h"

#include <QByteArray>
#include <deque>
#include <map>
#include <vector>

QString AudioOutput::description(Error error)
{
    switch (error) {
    case Error::serverUnavailable: return QStringLiteral("The sound server is not available.");
    case Error::invalidFormat: return QStringLiteral("The audio has an unusable format.");
    case Error::streamFailed: return QStringLiteral("The speakers could not be opened.");
    }
    return {};
}

struct AudioOutput::Impl {
    QByteArray streamName;
    PulseConnection pulse;
    pa_stream* stream = nullptr;
    int rate = 0;
    // Guarded by the loop lock.
    std::deque<float> queue;
    qint64 queued = 0;
    bool paused = false;
    bool finishing = false;
    bool draining = false;
    std::function<void()> drained;
    quint64 generation = 0; // a drain callback of an older stream is ignored
    std::map<int, std::function<void(StreamId)>> outputChanged;
    int nextHandler = 1;

    ~Impl() { pulse.shutdown(&stream); }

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
            writable = pa_stream_writable_size(stream);
        }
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
        queue.clear();
        queued = 0;
        paused = false;
        finishing = false;
        draining = false;
        drained = nullptr;
    }
};

AudioOutput::AudioOutput(QString streamName) : d(std::make_unique<Impl>())
{
    d->streamName = streamName.toUtf8();
}

AudioOutput::~AudioOutput() { stop(); }

AudioOutput& AudioOutput::shared() { return SharedRegistry::get<AudioOutput>(); }

std::expected<AudioOutput::StreamId, AudioOutput::Error> AudioOutput::start(int sampleRate, const QString& sink)
{
    stop();
    if (sampleRate <= 0 || sampleRate > 384000)
        return std::unexpected(Error::invalidFormat);
    if (!d->pulse.connect())
        return std::unexpected(Error::serverUnavailable);
    PulseConnection::Lock lock(d->pulse.loop);
    const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, uint32_t(sampleRate), 1};
    d->stream = pa_stream_new(d->pulse.context, d->streamName.constData(), &sampleFormat, nullptr);
    if (!d->stream)
        return std::unexpected(Error::streamFailed);
    d->rate = sampleRate;
    ++d->generation;
    pa_stream_set_state_callback(d->stream, &PulseConnection::signalLoop, d->pulse.loop);
    pa_stream_set_write_callback(d->stream, [](pa_stream*, size_t, void* userdata) {
        static_cast<Impl*>(userdata)->writeQueued();
    }, d.get());
    pa_stream_set_moved_callback(d->stream, [](pa_stream*, void* userdata) {
        auto* impl = static_cast<Impl*>(userdata);
        for (const auto& [token, handler] : impl->outputChanged)
            handler(impl->generation);
    }, d.get());
    // Pause (cork) and stop (disconnect) act on the server at once, whatever is buffered, so
    // the target buffer can be long enough to ride out a busy machine (100 ms underran under a
    // parallel build: gaps in the speech). Playback starts once 50 ms is queued, not the whole
    // target, so the first word comes as soon as before.
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(400 * 1000, &sampleFormat));
    attr.prebuf = uint32_t(pa_usec_to_bytes(50 * 1000, &sampleFormat));
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    const QByteArray device = sink.toUtf8();
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(d->stream, device.isEmpty() ? nullptr : device.constData(), &attr, flags, nullptr, nullptr) < 0
        || !d->pulse.waitUntilReady(d->stream)) {
        d->closeStream();
        return std::unexpected(Error::streamFailed);
    }
    return d->generation;
}

void AudioOutput::enqueue(StreamId id, const float* samples, size_t count)
{
    if (!d->pulse.loop || count == 0)
        return;
    PulseConnection::Lock lock(d->pulse.loop);
    if (!d->stream || d->generation != id || d->finishing)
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
    if (!d->stream || d->generation != id)
        return;
    d->finishing = true;
    d->drained = std::move(drained);
    d->writeQueued();
}

static void cork(pa_stream* stream, bool on)
{
    if (pa_operation* op = pa_stream_cork(stream, on ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(op);
}

void AudioOutput::pause()
{
    if (!d->pulse.loop)
        return;
    PulseConnection::Lock lock(d->pulse.loop);
    if (!d->stream || d->paused)
        return;
    d->paused = true;
    cork(d->stream, true);
}

void AudioOutput::resume()
{
    if (!d->pulse.loop)
        return;
    PulseConnection::Lock lock(d->pulse.loop);
    if (!d->stream || !d->paused)
        return;
    d->paused = false;
    cork(d->stream, false);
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
    return d->stream != nullptr;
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
    if (!d->stream || d->rate <= 0)
        return 0;
    pa_usec_t usec = 0;
    if (pa_stream_get_time(d->stream, &usec) < 0)
        return 0;
    return std::min(d->queued, qint64(double(usec) * d->rate / 1e6));
}

qint64 AudioOutput::queuedFrames() const
{
    if (!d->pulse.loop)
        return 0;
    PulseConnection::Lock lock(d->pulse.loop);
    return d->queued;
}
