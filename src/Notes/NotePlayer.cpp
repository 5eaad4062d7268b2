#include "Notes/NotePlayer.h"

#include "Platform/AudioDecoder.h"
#include "Platform/AudioOutput.h"

#include <QCoreApplication>
#include <QPointer>
#include <SoundTouch.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
constexpr double kQueueAheadSeconds = 0.25;
constexpr size_t kChunkFrames = 1024;
}

std::expected<std::unique_ptr<NotePlayer>, QString> NotePlayer::open(const QString& path, const QString& sink)
{
    auto stream = AudioDecoder::Stream::open(path, 0, 1);
    if (!stream)
        return std::unexpected(stream.error());
    return std::unique_ptr<NotePlayer>(new NotePlayer(std::move(*stream), sink));
}

NotePlayer::NotePlayer(std::unique_ptr<AudioDecoder::Stream> stream, QString sink)
    : m_stream(std::move(stream)), m_output(std::make_unique<AudioOutput>(QStringLiteral("Note playback"))), m_sink(std::move(sink))
{
    m_duration = m_stream->durationSeconds();
}

NotePlayer::~NotePlayer() { endStream(); }

int NotePlayer::sampleRate() const { return m_stream->sampleRate(); }

double NotePlayer::currentTime() const
{
    if (!m_playing)
        return m_position;
    if (m_drained.load())
        return 0; // played to the end: back at the start
    const double heard = double(m_output->playedFrames()) / double(std::max(1, m_stream->sampleRate()));
    return std::clamp(m_segmentStart + heard * m_segmentRate, 0.0, m_duration > 0 ? m_duration : m_segmentStart + heard * m_segmentRate);
}

bool NotePlayer::isPlaying() const { return m_playing && !m_drained.load(); }

void NotePlayer::setCurrentTime(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    const double clamped = std::clamp(seconds, 0.0, std::max(0.0, m_duration));
    if (!m_playing) {
        m_position = clamped;
        return;
    }
    endStream();
    m_position = clamped;
    startStream();
}

bool NotePlayer::play()
{
    if (m_playing && !m_drained.load())
        return true;
    if (m_playing) {
        endStream(); // the end was reached: start again from the beginning
        m_position = 0;
    }
    return startStream();
}

void NotePlayer::pause()
{
    if (!m_playing)
        return;
    const double at = m_drained.load() ? 0.0 : currentTime();
    endStream();
    m_position = at;
}

void NotePlayer::stop()
{
    endStream();
    m_position = 0;
}

void NotePlayer::setRate(double rate)
{
    rate = std::clamp(rate, 0.5, 2.0);
    if (rate == m_rate)
        return;
    if (!m_playing) {
        m_rate = rate;
        return;
    }
    const double at = currentTime();
    endStream();
    m_rate = rate;
    m_position = at;
    startStream();
}

bool NotePlayer::startStream()
{
    if (m_duration > 0 && m_position >= m_duration)
        m_position = 0;
    if (!m_stream->seek(m_position)) {
        m_error = QStringLiteral("The recording cannot be read from %1 s on.").arg(m_position);
        return false;
    }
    // The stream opens off this thread; a sound server that refuses it stops the playback here
    // once that is known, with the reason in `error`.
    QPointer<NotePlayer> self(this);
    auto id = m_output->start(m_stream->sampleRate(), m_sink, [self](AudioOutput::StreamId stream, AudioOutput::Error error) {
        // From the output's opener thread: posted to the application and the player checked on the
        // main thread, which may close it between a look at it from there and a post to it.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, stream, message = AudioOutput::description(error)] {
            if (!self || !self->m_playing || self->m_streamId != stream)
                return;
            const double at = self->m_position;
            self->endStream();
            self->m_position = at;
            self->m_error = message;
            emit self->playbackFailed();
        }, Qt::QueuedConnection);
    });
    if (!id) {
        m_error = AudioOutput::description(id.error());
        return false;
    }
    m_error.clear();
    m_streamId = *id;
    m_segmentStart = m_position;
    m_segmentRate = m_rate;
    m_drained = false;
    m_playing = true;
    {
        std::lock_guard lock(m_mutex);
        m_stopFeeding = false;
    }
    m_feeder = std::thread([this, id = m_streamId, rate = m_rate] { feed(id, rate); });
    return true;
}

void NotePlayer::endStream()
{
    if (m_feeder.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stopFeeding = true;
        }
        m_wake.notify_all();
        m_feeder.join();
    }
    if (m_playing)
        m_output->stop(m_streamId);
    m_playing = false;
}

void NotePlayer::feed(quint64 streamId, double rate)
{
    const int sampleRate = m_stream->sampleRate();
    soundtouch::SoundTouch tempo;
    const bool stretch = std::abs(rate - 1.0) > 1e-6;
    if (stretch) {
        tempo.setSampleRate(uint(sampleRate));
        tempo.setChannels(1);
        tempo.setTempo(rate);
    }
    std::vector<float> input(kChunkFrames);
    std::vector<float> output(kChunkFrames * 4);
    auto pass = [&] {
        for (;;) {
            const uint got = tempo.receiveSamples(output.data(), uint(output.size()));
            if (got == 0)
                break;
            m_output->enqueue(streamId, output.data(), got);
        }
    };
    const qint64 ahead = qint64(kQueueAheadSeconds * sampleRate);
    bool finished = false;
    std::unique_lock lock(m_mutex);
    while (!m_stopFeeding) {
        if (!finished && m_output->queuedFrames() - m_output->playedFrames() < ahead) {
            lock.unlock();
            const size_t n = m_stream->read(input.data(), kChunkFrames);
            if (stretch) {
                if (n > 0)
                    tempo.putSamples(input.data(), uint(n));
                pass();
            } else if (n > 0) {
                m_output->enqueue(streamId, input.data(), n);
            }
            if (n < kChunkFrames) {
                if (stretch) {
                    tempo.flush();
                    pass();
                }
                finished = true;
                QPointer<NotePlayer> self(this);
                m_output->finish(streamId, [this, self] {
                    m_drained = true;
                    QMetaObject::invokeMethod(self, [self] {
                        if (self)
                            emit self->finished();
                    }, Qt::QueuedConnection);
                });
            }
            lock.lock();
            continue;
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(10));
    }
}

#include "moc_NotePlayer.cpp"
