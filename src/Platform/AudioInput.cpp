#include "Platform/AudioInput.h"

#include <QByteArray>
#include <mutex>
#include <vector>

#include "Platform/BackgroundWork.h"
#include "Platform/PulseConnection.h"

QString AudioInput::description(Error error)
{
    switch (error) {
    case Error::serverUnavailable: return QStringLiteral("The sound server is not available.");
    case Error::noSource: return QStringLiteral("No microphone was found.");
    case Error::invalidFormat: return QStringLiteral("The microphone reports an unusable audio format.");
    case Error::streamFailed: return QStringLiteral("The microphone could not be opened.");
    }
    return {};
}

struct AudioInput::Impl {
    PulseConnection pulse;
    pa_stream* stream = nullptr;
    int channels = 1;
    std::mutex handlerMutex;
    BlockHandler handler;
    FrameHandler frameHandler;
    LostHandler lostHandler;
    bool lost = false; ///< the lost handler ran for this stream
    bool held = false; ///< frames are dropped until `admit`
    std::vector<float> firstChannel;
    std::vector<float> interleaved;
    std::vector<uint8_t> partial; // bytes of an incomplete frame carried to the next read

    ~Impl() { pulse.shutdown(&stream); }

    static void onRead(pa_stream* s, size_t, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &data, &bytes) < 0)
                return;
            if (bytes == 0)
                break;
            if (data) {
                self->deliver(static_cast<const uint8_t*>(data), bytes);
            } else {
                // A hole in the stream: silence of that length.
                std::vector<uint8_t> zeros(bytes, 0);
                self->deliver(zeros.data(), bytes);
            }
            pa_stream_drop(s);
        }
    }

    /// Wakes a waiter, and reports a stream that failed or was killed while it recorded.
    static void onState(pa_stream* s, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        pa_threaded_mainloop_signal(self->pulse.loop, 0);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            self->reportLost();
    }
    /// The server moved the stream to another source: the one recorded went away (the server
    /// rescues streams of a removed source that way) or the user switched devices.
    static void onMoved(pa_stream*, void* userdata) { static_cast<Impl*>(userdata)->reportLost(); }
    void reportLost()
    {
        Impl* self = this;
        LostHandler lostHandler;
        {
            std::lock_guard lock(self->handlerMutex);
            // Only a stream that was recording: a failure while connecting is the opener's.
            if (self->lost || !self->recording)
                return;
            self->lost = true;
            lostHandler = self->lostHandler;
        }
        if (lostHandler)
            lostHandler();
    }
    bool recording = false; ///< connected and delivering, until stop

    void deliver(const uint8_t* bytes, size_t count)
    {
        const size_t frameBytes = sizeof(float) * size_t(channels);
        partial.insert(partial.end(), bytes, bytes + count);
        const size_t frames = partial.size() / frameBytes;
        if (frames == 0)
            return;
        std::lock_guard lock(handlerMutex);
        if (held) {
            partial.erase(partial.begin(), partial.begin() + std::ptrdiff_t(frames * frameBytes));
            return;
        }
        if (frameHandler) {
            interleaved.resize(frames * size_t(channels));
            std::memcpy(interleaved.data(), partial.data(), frames * frameBytes);
            partial.erase(partial.begin(), partial.begin() + std::ptrdiff_t(frames * frameBytes));
            frameHandler(interleaved.data(), frames, channels);
            return;
        }
        firstChannel.resize(frames);
        for (size_t i = 0; i < frames; ++i)
            std::memcpy(&firstChannel[i], partial.data() + i * frameBytes, sizeof(float));
        partial.erase(partial.begin(), partial.begin() + std::ptrdiff_t(frames * frameBytes));
        if (handler)
            handler(firstChannel.data(), frames);
    }
};

AudioInput::AudioInput() : d(std::make_unique<Impl>()) {}

AudioInput::~AudioInput() { stop(); }

std::expected<AudioInput::Format, AudioInput::Error> AudioInput::inputFormat(const QString& source)
{
    if (!d->pulse.connect())
        return std::unexpected(Error::serverUnavailable);
    pa_threaded_mainloop_lock(d->pulse.loop);
    struct Query {
        Impl* impl;
        QString name;
        Format format;
        bool done = false;
        bool found = false;
    } query{d.get(), source, {}, false, false};

    if (query.name.isEmpty()) {
        query.done = false;
        d->pulse.waitFor([&] {
            return pa_context_get_server_info(d->pulse.context, [](pa_context*, const pa_server_info* info, void* userdata) {
                auto* q = static_cast<Query*>(userdata);
                if (info && info->default_source_name)
                    q->name = QString::fromUtf8(info->default_source_name);
                q->done = true;
                pa_threaded_mainloop_signal(q->impl->pulse.loop, 0);
            }, &query);
        }, query.done);
    }
    if (query.name.isEmpty()) {
        pa_threaded_mainloop_unlock(d->pulse.loop);
        return std::unexpected(Error::noSource);
    }
    query.done = false;
    const QByteArray name = query.name.toUtf8();
    d->pulse.waitFor([&] {
        return pa_context_get_source_info_by_name(d->pulse.context, name.constData(), [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            auto* q = static_cast<Query*>(userdata);
            if (info && eol == 0) {
                q->format.sampleRate = info->sample_spec.rate;
                q->format.channels = info->sample_spec.channels;
                q->found = true;
            }
            if (eol != 0) {
                q->done = true;
                pa_threaded_mainloop_signal(q->impl->pulse.loop, 0);
            }
        }, &query);
    }, query.done);
    pa_threaded_mainloop_unlock(d->pulse.loop);
    if (!query.found)
        return std::unexpected(Error::noSource);
    query.format.sourceName = query.name;
    if (!(query.format.sampleRate > 0) || query.format.channels <= 0)
        return std::unexpected(Error::invalidFormat);
    return query.format;
}

std::expected<void, AudioInput::Error> AudioInput::start(const Format& format, BlockHandler handler, int blockFrames)
{
    stop();
    {
        std::lock_guard lock(d->handlerMutex);
        d->handler = std::move(handler);
    }
    return open(format, blockFrames, QStringLiteral("Dictation"));
}

std::expected<void, AudioInput::Error> AudioInput::startFrames(const Format& format, FrameHandler handler, int blockFrames,
                                                                const QString& streamName)
{
    stop();
    {
        std::lock_guard lock(d->handlerMutex);
        d->frameHandler = std::move(handler);
    }
    return open(format, blockFrames, streamName);
}

std::expected<void, AudioInput::Error> AudioInput::open(const Format& format, int blockFrames, const QString& streamName)
{
    if (!(format.sampleRate > 0) || format.channels <= 0 || format.channels > int(PA_CHANNELS_MAX))
        return std::unexpected(Error::invalidFormat);
    if (!d->pulse.connect())
        return std::unexpected(Error::serverUnavailable);
    pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, uint32_t(format.sampleRate), uint8_t(format.channels)};
    d->channels = format.channels;
    d->partial.clear();
    pa_threaded_mainloop_lock(d->pulse.loop);
    d->stream = pa_stream_new(d->pulse.context, streamName.toUtf8().constData(), &sampleFormat, nullptr);
    if (!d->stream) {
        pa_threaded_mainloop_unlock(d->pulse.loop);
        return std::unexpected(Error::streamFailed);
    }
    pa_stream_set_read_callback(d->stream, &Impl::onRead, d.get());
    pa_stream_set_state_callback(d->stream, &Impl::onState, d.get());
    pa_stream_set_moved_callback(d->stream, &Impl::onMoved, d.get());
    {
        std::lock_guard lock(d->handlerMutex);
        d->lost = false;
        d->recording = false;
    }
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = uint32_t(blockFrames) * uint32_t(format.channels) * sizeof(float);
    const QByteArray source = format.sourceName.toUtf8();
    if (pa_stream_connect_record(d->stream, source.isEmpty() ? nullptr : source.constData(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
        pa_stream_unref(d->stream);
        d->stream = nullptr;
        pa_threaded_mainloop_unlock(d->pulse.loop);
        return std::unexpected(Error::streamFailed);
    }
    if (!d->pulse.waitUntilReady(d->stream)) {
        pa_stream_set_state_callback(d->stream, nullptr, nullptr);
        pa_stream_unref(d->stream);
        d->stream = nullptr;
        pa_threaded_mainloop_unlock(d->pulse.loop);
        return std::unexpected(Error::streamFailed);
    }
    {
        std::lock_guard lock(d->handlerMutex);
        d->recording = true;
    }
    pa_threaded_mainloop_unlock(d->pulse.loop);
    return {};
}

void AudioInput::setLostHandler(LostHandler handler)
{
    bool alreadyLost = false;
    {
        std::lock_guard lock(d->handlerMutex);
        d->lostHandler = handler;
        alreadyLost = d->lost;
    }
    if (alreadyLost && handler) // lost before anyone listened
        handler();
}

void AudioInput::stop()
{
    if (d->pulse.loop && d->stream) {
        pa_threaded_mainloop_lock(d->pulse.loop);
        {
            std::lock_guard lock(d->handlerMutex);
            d->recording = false; // ending on purpose is no loss
        }
        pa_stream_set_read_callback(d->stream, nullptr, nullptr);
        pa_stream_set_state_callback(d->stream, nullptr, nullptr);
        pa_stream_set_moved_callback(d->stream, nullptr, nullptr);
        pa_stream_disconnect(d->stream);
        pa_stream_unref(d->stream);
        d->stream = nullptr;
        pa_threaded_mainloop_unlock(d->pulse.loop);
    }
    std::lock_guard lock(d->handlerMutex);
    d->handler = nullptr;
    d->frameHandler = nullptr;
}

bool AudioInput::isRunning() const { return d->stream != nullptr; }

void AudioInput::admit()
{
    std::lock_guard lock(d->handlerMutex);
    d->held = false;
}

void AudioInput::openInBackground(QObject* receiver, Opening opening, FrameHandler handler, std::function<void(OpenOutcome)> then)
{
    BackgroundWork::run<OpenOutcome>(receiver, [opening = std::move(opening), handler = std::move(handler)]() mutable -> OpenOutcome {
        using Stage = OpenFailure::Stage;
        auto input = std::make_unique<AudioInput>();
        const auto source = input->inputFormat(opening.source);
        if (!source)
            return std::unexpected(OpenFailure{Stage::source, source.error()});
        if (!(source->sampleRate > 0) || source->channels <= 0)
            return std::unexpected(OpenFailure{Stage::source, Error::invalidFormat});
        const Format recorded{opening.sampleRate > 0 ? opening.sampleRate : source->sampleRate,
                              opening.channels > 0 ? opening.channels : source->channels, source->sourceName};
        {
            std::lock_guard lock(input->d->handlerMutex);
            input->d->held = true;
        }
        const auto started = input->startFrames(recorded, std::move(handler), opening.blockFrames, opening.streamName);
        if (!started)
            return std::unexpected(OpenFailure{Stage::stream, started.error()});
        return Opened{std::move(input), *source, recorded};
    }, std::move(then));
}
