#include "Dictation/DictationEngine.h"

#include "Platform/AudioFile.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <cmath>

// State shared with the capture thread: the recorded samples and the level throttle.
struct DictationEngine::Shared {
    std::mutex mutex;
    std::vector<float> samples;
    std::chrono::steady_clock::time_point lastLevel{};
};

QString DictationEngine::DictationError::errorDescription() const
{
    switch (m_kind) {
    case Kind::recognitionFailed:
        return QStringLiteral("Recognition failed: ") + m_message;
    case Kind::microphoneNotAvailable:
        return QStringLiteral("Microphone is not available");
    case Kind::modelNotLoaded:
        return QStringLiteral("Speech recognition model is not loaded");
    }
    return {};
}

DictationEngine::DictationEngine(QObject* parent)
    : QObject(parent)
    , debug(DebugConsole::shared())
    , m_shared(std::make_shared<Shared>())
{
}

DictationEngine::~DictationEngine()
{
    if (m_input)
        m_input->stop();
}

std::vector<float> DictationEngine::resample(const std::vector<float>& input, double fromRate, double toRate)
{
    return AudioFile::resample(input, fromRate, toRate);
}

std::expected<void, QString> DictationEngine::saveAudioBuffer(const std::vector<float>& samples, double sampleRate, const QString& path)
{
    const auto written = AudioFile::writePcm16Wav(path, samples, int(std::lround(sampleRate)), 1);
    if (!written) {
        DebugConsole::shared().log(QStringLiteral("Failed to save audio file: ") + written.error(), DebugConsole::LogLevel::error, QStringLiteral("Audio"));
        return std::unexpected(written.error());
    }
    DebugConsole::shared().log(QStringLiteral("Saved audio file (%1 bytes)").arg(*written), DebugConsole::LogLevel::debug, QStringLiteral("Audio"));
    return {};
}

float DictationEngine::levelOf(const float* samples, size_t count)
{
    if (count == 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / double(count));
    return float(std::min(100.0, rms * 100.0 * 5.0));
}

std::vector<float> DictationEngine::recordedSamples() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->samples;
}

void DictationEngine::onLevel(float level)
{
    if (m_isListening)
        setAudioLevel(level);
}

void DictationEngine::startListening(Done done)
{
    debug.log(QStringLiteral("startListening() called"), DebugConsole::LogLevel::info, QStringLiteral("Dictation"));
    if (m_isStarting || m_isListening) {
        debug.log(QStringLiteral("Already listening or starting, ignoring start"), DebugConsole::LogLevel::warning, QStringLiteral("Dictation"));
        if (done)
            done();
        return;
    }
    m_isStarting = true;
    m_stopRequestedDuringStart = false;
    setCurrentTranscript(QString());
    setFinalTranscript(QString());
    setError(std::nullopt);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->samples.clear();
        m_shared->lastLevel = {};
    }

    auto input = std::make_shared<AudioInput>();
    auto shared = m_shared;
    QPointer<DictationEngine> self(this);
    QThreadPool::globalInstance()->start([self, input, shared, done] {
        const auto format = input->inputFormat();
        std::expected<void, AudioInput::Error> started;
        if (!format) {
            started = std::unexpected(format.error());
        } else {
            QPointer<DictationEngine> levelTarget = self;
            started = input->start(*format, [shared, levelTarget](const float* samples, size_t count) {
                std::lock_guard lock(shared->mutex);
                shared->samples.insert(shared->samples.end(), samples, samples + count);
                const auto now = std::chrono::steady_clock::now();
                if (now - shared->lastLevel < std::chrono::milliseconds(1000 / levelUpdatesPerSecond))
                    return;
                shared->lastLevel = now;
                const float level = levelOf(samples, count);
                QMetaObject::invokeMethod(levelTarget.data(), [levelTarget, level] {
                    if (levelTarget)
                        levelTarget->onLevel(level);
                }, Qt::QueuedConnection);
            });
        }
        const double rate = format ? format->sampleRate : 0;
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, input, started, rate, done] {
            if (!self) {
                input->stop();
                return;
            }
            self->m_isStarting = false;
            if (!started) {
                self->debug.log(QStringLiteral("Failed to start recording: ") + AudioInput::description(started.error()), DebugConsole::LogLevel::error, QStringLiteral("Audio"));
                self->setError(DictationError::microphoneNotAvailable());
            } else if (self->m_stopRequestedDuringStart) {
                // The user let go while the recorder was opening: it must not keep recording.
                input->stop();
                self->m_stopRequestedDuringStart = false;
                self->debug.log(QStringLiteral("Recorder stopped: the dictation was cancelled while starting"), DebugConsole::LogLevel::info, QStringLiteral("Audio"));
            } else {
                self->m_input = input;
                self->m_sampleRate = rate;
                self->setIsListening(true);
                self->debug.log(QStringLiteral("Recording started"), DebugConsole::LogLevel::info, QStringLiteral("Audio"));
            }
            if (done)
                done();
        }, Qt::QueuedConnection);
    });
}

void DictationEngine::stopListening(Done done)
{
    if (!m_isListening) {
        if (m_isStarting) {
            m_stopRequestedDuringStart = true;
            debug.log(QStringLiteral("Stop requested while dictation is still starting; cancelling the start"), DebugConsole::LogLevel::info, QStringLiteral("Dictation"));
        } else {
            debug.log(QStringLiteral("Not listening, ignoring stop request"), DebugConsole::LogLevel::warning, QStringLiteral("Dictation"));
        }
        if (done)
            done();
        return;
    }
    if (m_input) {
        m_input->stop();
        m_input.reset();
    }
    setIsListening(false);
    setAudioLevel(0);
    const auto samples = recordedSamples();
    debug.log(QStringLiteral("Recording stopped: %1 samples at %2 Hz").arg(samples.size()).arg(m_sampleRate), DebugConsole::LogLevel::info, QStringLiteral("Audio"));
    // Recognition of the recording is not connected yet: report it instead of delivering nothing.
    setError(DictationError::modelNotLoaded());
    if (done)
        done();
}

void DictationEngine::setIsListening(bool value)
{
    if (m_isListening == value)
        return;
    m_isListening = value;
    emit isListeningChanged();
}

void DictationEngine::setCurrentTranscript(const QString& value)
{
    if (m_currentTranscript == value)
        return;
    m_currentTranscript = value;
    emit currentTranscriptChanged();
}

void DictationEngine::setFinalTranscript(const QString& value)
{
    if (m_finalTranscript == value)
        return;
    m_finalTranscript = value;
    emit finalTranscriptChanged();
}

void DictationEngine::setAudioLevel(float value)
{
    if (m_audioLevel == value)
        return;
    m_audioLevel = value;
    emit audioLevelChanged();
}

void DictationEngine::setError(const std::optional<DictationError>& value)
{
    m_error = value;
    emit errorChanged();
}
