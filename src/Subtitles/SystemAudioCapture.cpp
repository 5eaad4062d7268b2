#include "Subtitles/SystemAudioCapture.h"

#include "Platform/StdoutLog.h"

#include <QObject>
#include <cmath>

namespace {
void say(const QString& message) { StdoutLog::line(QStringLiteral("LiveSubtitles"), message); }

class MonitorCapture : public SystemAudioCapture {
public:
    explicit MonitorCapture(QString source) : m_source(source.isEmpty() ? QStringLiteral("@DEFAULT_MONITOR@") : source) {}
    void start(FrameHandler handler, Started started) override
    {
        stop();
        const quint64 generation = m_generation;
        const AudioInput::Opening opening{m_source, captureSampleRate, captureChannels, 1024, QStringLiteral("Live subtitles")};
        AudioInput::openInBackground(&m_context, opening, std::move(handler), [this, generation, started](AudioInput::OpenOutcome opened) {
            if (generation != m_generation)
                return; // stopped meanwhile: the input closes unheard
            if (!opened) {
                const bool noMonitor = opened.error().stage == AudioInput::OpenFailure::Stage::source && opened.error().error == AudioInput::Error::noSource;
                started(std::unexpected(noMonitor ? Failure::noMonitor : Failure::noAccess));
                return;
            }
            m_input = std::move(opened->input);
            m_input->admit();
            started({});
        });
    }
    void stop() override
    {
        ++m_generation;
        if (m_input)
            m_input->stop();
        m_input.reset();
    }

private:
    QString m_source;
    QObject m_context; // where the opening reports; gone with this capture
    quint64 m_generation = 0;
    std::unique_ptr<AudioInput> m_input;
};
}

std::unique_ptr<SystemAudioCapture> SystemAudioCapture::monitor(const QString& source)
{
    return std::make_unique<MonitorCapture>(source);
}

LiveSubtitleStreamOutput::LiveSubtitleStreamOutput(AudioRingBuffer& ringBuffer, double captureSampleRate, LevelHandler onLevel,
                                                   const std::atomic<bool>* ownPlayback)
    : m_ring(ringBuffer), m_rate(captureSampleRate), m_onLevel(std::move(onLevel)), m_ownPlayback(ownPlayback),
      m_lastLog(std::chrono::steady_clock::now())
{
    say(QStringLiteral("🎧 StreamOutput initialized - expecting %1Hz audio").arg(QString::number(m_rate, 'f', 1)));
}

void LiveSubtitleStreamOutput::report(double elapsed)
{
    say(QStringLiteral("📊 AUDIO DIAGNOSTICS (5s):\n   Audio callbacks: %1 (%2/s)\n   Video callbacks: 0\n"
                       "   Samples received: %3 (%4/s)\n   Data rate: %5 KB/s\n   Max RMS seen: %6\n"
                       "   Buffer samples: %7\n   Buffer duration: %8s\n   Empty buffers: %9\n   Format mismatches: 0")
            .arg(m_audioCallbacks)
            .arg(m_audioCallbacks / elapsed, 0, 'f', 1)
            .arg(m_samples)
            .arg(m_samples / elapsed, 0, 'f', 0)
            .arg(double(m_bytes) / 1024.0 / elapsed, 0, 'f', 1)
            .arg(m_maxRms, 0, 'f', 4)
            .arg(m_ring.availableSamples())
            .arg(m_ring.availableDuration(), 0, 'f', 2)
            .arg(m_empty));
}

void LiveSubtitleStreamOutput::handleFrames(const float* interleaved, size_t frames, int channels)
{
    ++m_audioCallbacks;
    if (!m_first) {
        m_first = true;
        say(QStringLiteral("🎉 FIRST AUDIO CALLBACK RECEIVED!"));
    }
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - m_lastLog).count();
    if (elapsed >= 5.0) {
        report(elapsed);
        m_audioCallbacks = m_samples = m_bytes = m_empty = 0;
        m_maxRms = 0;
        m_lastLog = now;
    }
    if (!interleaved || frames == 0 || channels <= 0) {
        ++m_empty;
        return;
    }
    if (m_ownPlayback && m_ownPlayback->load(std::memory_order_relaxed)) {
        // Our own read-aloud is playing: its words are not what the user wants subtitled.
        ++m_dropped;
        return;
    }
    m_bytes += (long long)(frames * size_t(channels) * sizeof(float));
    const std::vector<float> mono = AudioRingBuffer::mixToMono(interleaved, frames * size_t(channels), channels);
    m_samples += (long long)mono.size();
    float sum = 0;
    for (float s : mono)
        sum += s * s;
    const float rms = mono.empty() ? 0.0f : std::sqrt(sum / float(mono.size()));
    if (m_maxRms <= rms)
        m_maxRms = rms;
    m_ring.write(mono.data(), mono.size(), m_rate);
    if (++m_levelCounter >= 5) {
        m_levelCounter = 0;
        if (m_onLevel)
            m_onLevel(std::min(rms * 5.0f, 1.0f));
    }
}
