#include "Speech/VoiceCloningEngine.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/AudioFile.h"
#include "Platform/AudioInput.h"
#include "Platform/AudioRingBuffer.h"
#include "Platform/Clock.h"
#include "Speech/AudioPlaybackHelper.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <cmath>
#include <mutex>

namespace {
QString category() { return QStringLiteral("VoiceCloning"); }
const QString kDeviceMonitor = QStringLiteral("@DEFAULT_MONITOR@");
}

// What the capture thread hands over: the microphone's samples and the latest level.
struct VoiceCloningEngine::Shared {
    std::mutex mutex;
    std::vector<float> microphone; // at the device's rate
    double rate = 0;
    float level = 0;
    int levelCounter = 0;
};

QString VoiceCloningEngine::rawValue(AudioSource source)
{
    return source == AudioSource::microphone ? QStringLiteral("Microphone") : QStringLiteral("Device Audio");
}

QString VoiceCloningEngine::VoiceCloningError::description() const
{
    switch (kind) {
    case Kind::recordingFailed: return QStringLiteral("Recording failed: ") + detail;
    case Kind::processingFailed: return QStringLiteral("Voice cloning failed: ") + detail;
    case Kind::microphoneNotAvailable: return QStringLiteral("Microphone is not available");
    case Kind::screenRecordingNotAvailable:
        return QStringLiteral("Capturing device audio needs the sound server's monitor of the speakers, which is not available.");
    case Kind::modelNotLoaded: return QStringLiteral("Voice cloning model is not loaded");
    case Kind::audioTooShort: return QStringLiteral("Recording is too short. Please record at least 10 seconds.");
    }
    return {};
}

VoiceCloningEngine::VoiceCloningEngine(Clock* clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock ? *clock : Clock::shared())
    , m_shared(std::make_shared<Shared>())
{
}

VoiceCloningEngine::~VoiceCloningEngine()
{
    stopTimers();
    if (m_input)
        m_input->stop();
}

float VoiceCloningEngine::levelFromDecibels(double decibels)
{
    return float(std::max(0.0, (decibels + 60.0) / 60.0));
}

float VoiceCloningEngine::levelOf(const float* samples, size_t count)
{
    if (count == 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / double(count));
    return rms > 0 ? levelFromDecibels(20.0 * std::log10(rms)) : 0.0f;
}

std::vector<float> VoiceCloningEngine::mixToMono(const float* interleaved, size_t frames, int channels)
{
    if (channels < 2)
        return std::vector<float>(interleaved, interleaved + frames);
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i)
        mono[i] = (interleaved[i * size_t(channels)] + interleaved[i * size_t(channels) + 1]) * 0.5f;
    return mono;
}

int VoiceCloningEngine::samplesForDuration(double seconds)
{
    return int(std::floor(seconds * bufferSampleRate));
}

void VoiceCloningEngine::setRecording(bool value)
{
    if (m_isRecording != value) {
        m_isRecording = value;
        emit isRecordingChanged();
    }
}

void VoiceCloningEngine::setDuration(double value)
{
    m_recordingDuration = value;
    emit recordingDurationChanged();
}

void VoiceCloningEngine::setLevel(float value)
{
    if (m_recordingLevel != value) {
        m_recordingLevel = value;
        emit recordingLevelChanged();
    }
}

std::expected<void, VoiceCloningEngine::VoiceCloningError> VoiceCloningEngine::startRecording()
{
    if (m_isRecording)
        return {};
    return m_audioSource == AudioSource::deviceAudio ? startCapture(kDeviceMonitor, AudioSource::deviceAudio)
                                                     : startCapture(QString(), AudioSource::microphone);
}

std::expected<void, VoiceCloningEngine::VoiceCloningError> VoiceCloningEngine::startCapture(const QString& source, AudioSource kind)
{
    using K = VoiceCloningError::Kind;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->microphone.clear();
        m_shared->rate = 0; // the source's own, once it records
        m_shared->level = 0;
        m_shared->levelCounter = 0;
    }
    std::shared_ptr<AudioRingBuffer> ring;
    if (kind == AudioSource::deviceAudio) {
        ring = std::make_shared<AudioRingBuffer>(maximumDuration, bufferSampleRate);
        m_buffer = ring;
    }
    const std::shared_ptr<Shared> shared = m_shared;
    auto take = [shared, ring](const float* samples, size_t count) {
        const float level = VoiceCloningEngine::levelOf(samples, count);
        std::lock_guard lock(shared->mutex);
        if (ring) {
            ring->write(samples, count, shared->rate);
            // Every fifth block reports a level.
            if (++shared->levelCounter > 4) {
                shared->levelCounter = 0;
                shared->level = level;
            }
        } else {
            shared->microphone.insert(shared->microphone.end(), samples, samples + count);
            shared->level = level;
        }
    };
    // The computer's sound is stereo: both channels count, not just the left one. The
    // microphone's first channel is the voice.
    auto frames = [take, kind, mono = std::vector<float>()](const float* interleaved, size_t count, int channels) mutable {
        if (kind == AudioSource::deviceAudio) {
            const std::vector<float> mixed = VoiceCloningEngine::mixToMono(interleaved, count, channels);
            take(mixed.data(), mixed.size());
            return;
        }
        mono.resize(count);
        for (size_t i = 0; i < count; ++i)
            mono[i] = interleaved[i * size_t(channels)];
        take(mono.data(), mono.size());
    };
    // The sound server is asked on a thread of its own (it may be slow, or gone); the recording
    // runs from now on, and ends with `recordingFailed` if the source does not open.
    if (m_input)
        m_input->stop();
    m_input.reset();
    const quint64 generation = ++m_openGeneration;
    AudioInput::openInBackground(this, AudioInput::Opening{source, 0, 0, 1024, QStringLiteral("Reference voice")}, std::move(frames),
        [this, generation, kind](AudioInput::OpenOutcome opened) {
            if (!m_isRecording || generation != m_openGeneration)
                return; // stopped meanwhile: the input closes unheard
            if (!opened) {
                const bool noSource = opened.error().stage == AudioInput::OpenFailure::Stage::source;
                const VoiceCloningError error = kind == AudioSource::deviceAudio && noSource
                    ? VoiceCloningError{K::screenRecordingNotAvailable, {}}
                    : VoiceCloningError{K::recordingFailed, AudioInput::description(opened.error().error)};
                stopTimers();
                m_buffer.reset();
                setRecording(false);
                DebugConsole::shared().log(QStringLiteral("Reference recording failed: ") + error.description(), DebugConsole::LogLevel::error,
                                           category());
                emit recordingFailed(error);
                return;
            }
            {
                std::lock_guard lock(m_shared->mutex);
                m_shared->rate = opened->recorded.sampleRate;
            }
            m_input = std::move(opened->input);
            m_input->admit();
        });
    m_recordingSource = kind;
    if (kind == AudioSource::microphone)
        m_recordingURL = AudioPlaybackHelper::temporaryWAVURL(QStringLiteral("voice_clone"));
    setRecording(true);
    setDuration(0);
    DebugConsole::shared().log(QStringLiteral("Recording reference audio from ") + rawValue(kind), DebugConsole::LogLevel::info, category());

    QPointer<VoiceCloningEngine> self(this);
    m_recordingTimer = m_clock.repeating(std::chrono::milliseconds(100), [self, kind] {
        if (!self)
            return;
        if (kind == AudioSource::microphone) {
            std::lock_guard lock(self->m_shared->mutex);
            const double rate = self->m_shared->rate;
            self->m_recordingDuration = rate > 0 ? double(self->m_shared->microphone.size()) / rate : 0;
        } else {
            self->m_recordingDuration += 0.1;
        }
        emit self->recordingDurationChanged();
        if (self->m_recordingDuration >= maximumDuration)
            self->stopRecording();
    });
    m_levelTimer = m_clock.repeating(std::chrono::milliseconds(50), [self] {
        if (!self)
            return;
        float level;
        {
            std::lock_guard lock(self->m_shared->mutex);
            level = self->m_shared->level;
        }
        self->setLevel(level);
    });
    return {};
}

void VoiceCloningEngine::stopTimers()
{
    for (quint64* timer : {&m_recordingTimer, &m_levelTimer})
        if (*timer) {
            m_clock.cancel(*timer);
            *timer = 0;
        }
    setLevel(0);
}

std::optional<QString> VoiceCloningEngine::stopRecording()
{
    if (!m_isRecording)
        return std::nullopt;
    return m_recordingSource == AudioSource::deviceAudio ? stopDeviceAudio() : stopMicrophone();
}

std::optional<QString> VoiceCloningEngine::stopMicrophone()
{
    stopTimers();
    if (m_input)
        m_input->stop();
    setRecording(false);
    std::vector<float> samples;
    double rate;
    {
        std::lock_guard lock(m_shared->mutex);
        samples.swap(m_shared->microphone);
        rate = m_shared->rate > 0 ? m_shared->rate : bufferSampleRate; // stopped before the source opened: nothing recorded
    }
    // Reference recordings are 24 kHz mono 16-bit.
    const auto written = AudioFile::writePcm16Wav(*m_recordingURL, AudioFile::resample(samples, rate, bufferSampleRate), int(bufferSampleRate));
    if (!written) {
        DebugConsole::shared().log(QStringLiteral("Could not write the recording: ") + written.error(), DebugConsole::LogLevel::error, category());
        return std::nullopt;
    }
    QFile::setPermissions(*m_recordingURL, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return m_recordingURL;
}

std::optional<QString> VoiceCloningEngine::stopDeviceAudio()
{
    stopTimers();
    setRecording(false);
    if (m_input)
        m_input->stop();
    if (!m_buffer)
        return std::nullopt;
    const std::vector<float> samples = m_buffer->readLast(std::min(m_buffer->capacity(), size_t(std::max(0, samplesForDuration(m_recordingDuration)))));
    m_buffer.reset();
    if (samples.empty())
        return std::nullopt;
    const QString path = AudioPlaybackHelper::temporaryWAVURL(QStringLiteral("voice_clone_device"));
    if (!AudioPlaybackHelper::writeWAV(samples, int(bufferSampleRate), path))
        return std::nullopt;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_recordingURL = path;
    return path;
}

std::expected<ClonedVoice, VoiceCloningEngine::VoiceCloningError> VoiceCloningEngine::createClonedVoice(const QString& audioFile, const QString& name,
                                                                                                       VoiceCloneEngine preferred)
{
    using K = VoiceCloningError::Kind;
    // The recording itself must be long enough: its file's own length decides (a file always
    // exists after a recording, so its presence says nothing about its length).
    const auto audio = AudioFile::readMono(audioFile);
    const double duration = audio ? audio->durationSeconds() : 0;
    if (!audio || duration < minimumDuration)
        return std::unexpected(VoiceCloningError{K::audioTooShort, {}});
    auto processing = [this](bool value) {
        m_isProcessing = value;
        emit isProcessingChanged();
    };
    processing(true);
    const QString folder = AppPaths::dataSubfolder(QStringLiteral("Voices"));
    if (const auto made = AppPaths::ensurePrivateFolder(folder); !made) {
        processing(false);
        return std::unexpected(VoiceCloningError{K::processingFailed, made.error()});
    }
    ClonedVoice voice;
    voice.id = QUuid::createUuid();
    const QString destination = folder + QLatin1Char('/') + voice.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("_reference.wav");
    if (!QFile::copy(audioFile, destination)) {
        processing(false);
        return std::unexpected(VoiceCloningError{K::processingFailed, QStringLiteral("The recording could not be copied into the Voices folder.")});
    }
    QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    voice.name = name;
    voice.createdAt = QDateTime::currentDateTimeUtc();
    voice.referenceAudioPath = destination;
    voice.sampleRate = qint64(bufferSampleRate);
    voice.durationSeconds = duration;
    voice.isDefault = false;
    voice.preferredEngine = preferred;
    processing(false);
    DebugConsole::shared().log(QStringLiteral("Reference voice created (%1 s)").arg(duration, 0, 'f', 1), DebugConsole::LogLevel::success, category());
    return voice;
}

void VoiceCloningEngine::cleanup()
{
    if (m_recordingURL && QFileInfo::exists(*m_recordingURL))
        QFile::remove(*m_recordingURL);
    m_recordingURL.reset();
    m_buffer.reset();
}

#include "moc_VoiceCloningEngine.cpp"
