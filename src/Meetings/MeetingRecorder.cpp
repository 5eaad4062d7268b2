#include "Meetings/MeetingRecorder.h"

#include "Platform/Clock.h"
#include "Base/DebugConsole.h"
#include "Meetings/LiveDiarizationFeed.h"
#include "Meetings/MeetingFiles.h"
#include "Meetings/MeetingStorage.h"
#include "Platform/AacFileWriter.h"
#include "Platform/AppPaths.h"
#include "Platform/BackgroundWork.h"
#include "Platform/DesktopWaits.h"
#include "Platform/AudioInput.h"
#include "Platform/SharedRegistry.h"
#include "Platform/AudioRingBuffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {
using Level = DebugConsole::LogLevel;
constexpr double kRingSeconds = 120.0;
constexpr double kRingRate = 16000.0;
}

QString MeetingRecorder::description(Error error)
{
    switch (error) {
    case Error::streamSetupFailed: return QStringLiteral("Failed to setup audio stream");
    case Error::alreadyRecording: return QStringLiteral("Recording is already in progress");
    case Error::notRecording: return QStringLiteral("No recording in progress");
    case Error::noScreenRecordingPermission:
        return QStringLiteral("System audio capture is required to capture meeting audio. No monitor of the sound output was found; "
                              "check the sound settings.");
    case Error::noMicrophonePermission: return QStringLiteral("Microphone permission is required to record your voice.");
    case Error::audioEngineSetupFailed: return QStringLiteral("Failed to setup audio recording");
    case Error::noDisplayAvailable: return QStringLiteral("No display available for audio capture");
    case Error::fileCreationFailed: return QStringLiteral("Failed to create the recording file");
    }
    return {};
}

MeetingRecorder::MeetingRecorder() : MeetingRecorder(Dependencies()) {}

MeetingRecorder::MeetingRecorder(Dependencies c, QObject* parent)
    : QObject(parent), m_clock(c.clock ? *c.clock : Clock::shared()), m_diarizer(c.diarizer),
      m_outputFolder(c.outputFolder.isEmpty() ? MeetingStorage::recordingsFolder()
                                              : c.outputFolder),
      m_sources(c.sources), m_appDetector(c.appDetector ? c.appDetector : std::make_shared<MeetingAppDetector>())
{
}

MeetingRecorder::~MeetingRecorder()
{
    if (m_isRecording)
        stopRecording();
    takeDownSystemAudio();
    takeDownMicrophone();
}

MeetingRecorder& MeetingRecorder::shared()
{
    return SharedRegistry::get<MeetingRecorder>();
}

void MeetingRecorder::log(const QString& message, int level) const
{
    DebugConsole::shared().log(message, Level(level), QStringLiteral("Meetings"));
}

double MeetingRecorder::writtenSeconds() const
{
    std::lock_guard lock(m_audioFileLock);
    return double(m_framesWritten) / kMixingSampleRate;
}

namespace {
std::function<QString()> sourceProbe(const QString& source, const QString& problem)
{
    return [source, problem] {
        AudioInput probe;
        return probe.inputFormat(source) ? QString() : problem;
    };
}
}

std::function<QString()> MeetingRecorder::systemAudioProbe() const
{
    return sourceProbe(m_sources.systemAudio, description(Error::noScreenRecordingPermission));
}

std::function<QString()> MeetingRecorder::microphoneProbe() const
{
    return sourceProbe(m_sources.microphone, description(Error::noMicrophonePermission));
}

std::expected<QString, MeetingRecorder::Error> MeetingRecorder::startRecording()
{
    if (m_isRecording)
        return std::unexpected(Error::alreadyRecording);
    m_errorMessage.reset();
    const QString path = createOutputPath();
    m_outputPath = path;
    m_detectedMeetingApp.reset();

    // The file is there from the start, so a recording stopped before its sound opened still
    // has one (empty).
    AppPaths::ensurePrivateFolder(m_outputFolder); // a failure shows when the file is made
    auto writer = AacFileWriter::create(path, int(kMixingSampleRate), kMixingChannels);
    if (!writer) {
        log(QStringLiteral("Could not create the recording file: ") + writer.error(), int(Level::error));
        // The writer's text says why (a library that is not installed, with the package to install).
        fail(Error::fileCreationFailed, writer.error());
        return std::unexpected(Error::fileCreationFailed);
    }
    {
        std::lock_guard lock(m_audioFileLock);
        m_audioFile = std::move(*writer);
        m_framesWritten = 0;
    }
    m_isRecording = true;
    m_isPaused = false;
    ++m_recordingGeneration;
    detectMeetingApp(m_recordingGeneration);
    m_startMonotonic = m_clock.monotonicSeconds();
    m_recordingDuration = 0;
    m_speakerSegments.clear();
    m_durationTimer = m_clock.repeating(std::chrono::seconds(1), [this] {
        if (!m_isRecording)
            return;
        m_recordingDuration = m_clock.monotonicSeconds() - m_startMonotonic;
        emit durationChanged();
    });
    {
        // Made before the first microphone block, so the samples it counts are the file's time line.
        std::lock_guard lock(m_bufferLock);
        m_diarizationBuffer = std::make_shared<AudioRingBuffer>(kRingSeconds, kRingRate);
    }
    // The sound server is asked on a thread of its own (it may be slow, or gone): the system
    // audio first, then the microphone.
    openSystemAudio(m_recordingGeneration);
    startLiveDiarization();
    emit stateChanged();
    emit speakerSegmentsChanged();
    return path;
}

QString MeetingRecorder::createOutputPath()
{
    const QString stamp = m_clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QDir folder(m_outputFolder);
    QString path = folder.filePath(QStringLiteral("meeting_%1.m4a").arg(stamp));
    // A second start within the same second never writes over the first recording.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QStringLiteral("meeting_%1_%2.m4a").arg(stamp).arg(n));
    return path;
}

void MeetingRecorder::detectMeetingApp(quint64 generation)
{
    // Which app is in front is a question to the X server, which another client may hold for as
    // long as it pleases: the meeting app is looked for off the main thread, and known a moment
    // after the start (the recording screen shows it at its next refresh).
    using Found = decltype(m_appDetector->detect());
    BackgroundWork::run<Found>(this, [detector = m_appDetector] { return detector->detect(); }, [this, generation](Found found) {
        if (!found || !m_isRecording || m_recordingGeneration != generation)
            return;
        m_detectedMeetingApp = found->displayName;
        log((found->byFrontmostWindow ? QStringLiteral("Detected meeting app (frontmost): ") : QStringLiteral("Detected meeting app: "))
                + found->displayName,
            int(Level::info));
    }, &DesktopWaits::pool());
}

bool MeetingRecorder::isStarting(quint64 generation) const
{
    return m_isRecording && m_recordingGeneration == generation;
}

void MeetingRecorder::openSystemAudio(quint64 generation)
{
    const AudioInput::Opening opening{m_sources.systemAudio, kMixingSampleRate, kMixingChannels, kBlockFrames,
                                      QStringLiteral("Meeting system audio")};
    AudioInput::openInBackground(this, opening, [this](const float* data, size_t frames, int channels) { onSystemFrames(data, frames, channels); },
        [this, generation](AudioInput::OpenOutcome opened) {
            if (!isStarting(generation))
                return; // stopped or cancelled meanwhile: the input closes unheard
            if (!opened) {
                failToStart(opened.error().stage == AudioInput::OpenFailure::Stage::source ? Error::noScreenRecordingPermission
                                                                                          : Error::streamSetupFailed);
                return;
            }
            QPointer<MeetingRecorder> self(this);
            m_streamOutput = std::make_unique<MeetingStreamOutput>(
                [this, self](float level) {
                    QMetaObject::invokeMethod(this, [self, level] {
                        if (self && self->m_isRecording) {
                            self->m_systemAudioLevel = level;
                            emit self->levelsChanged();
                        }
                    }, Qt::QueuedConnection);
                },
                [this](const std::vector<std::vector<float>>& arrays, int channelCount) {
                    std::lock_guard lock(m_systemAudioLock);
                    m_systemAudioQueue.enqueue(arrays, channelCount);
                });
            m_systemAudio = std::move(opened->input);
            m_systemAudio->admit();
            log(QStringLiteral("System audio capture started with mixing enabled"), int(Level::info));
            openMicrophone(generation);
        });
}

void MeetingRecorder::openMicrophone(quint64 generation)
{
    const AudioInput::Opening opening{m_sources.microphone, kMixingSampleRate, kMixingChannels, kBlockFrames,
                                      QStringLiteral("Meeting microphone")};
    AudioInput::openInBackground(this, opening,
        [this](const float* data, size_t frames, int channels) { onMicrophoneFrames(data, frames, channels); },
        [this, generation](AudioInput::OpenOutcome opened) {
            if (!isStarting(generation))
                return;
            if (!opened) {
                const AudioInput::OpenFailure failure = opened.error();
                if (failure.stage == AudioInput::OpenFailure::Stage::source && failure.error == AudioInput::Error::invalidFormat)
                    log(QStringLiteral("Input format invalid (0.0Hz) - microphone unavailable"), int(Level::error));
                const bool noSource = failure.stage == AudioInput::OpenFailure::Stage::source && failure.error != AudioInput::Error::invalidFormat;
                failToStart(noSource ? Error::noMicrophonePermission : Error::audioEngineSetupFailed);
                return;
            }
            m_microphone = std::move(opened->input);
            m_microphone->admit();
            log(QStringLiteral("Microphone recording with mixing started"), int(Level::info));
            log(QStringLiteral("Meeting recording started"), int(Level::success));
            emit captureStarted();
        });
}

void MeetingRecorder::failToStart(Error error)
{
    takeDownSystemAudio();
    takeDownMicrophone();
    if (m_outputPath)
        QFile::remove(*m_outputPath); // nothing was recorded into it
    {
        std::lock_guard lock(m_bufferLock);
        m_diarizationBuffer.reset();
    }
    // A missing source is said by the screen that started the recording; the rest is kept as
    // the recorder's error too.
    if (error == Error::noScreenRecordingPermission || error == Error::noMicrophonePermission) {
        resetState();
        log(QStringLiteral("Failed to start recording: ") + description(error), int(Level::error));
    } else {
        fail(error, QString());
    }
    emit startFailed(error);
}

void MeetingRecorder::onSystemFrames(const float* interleaved, size_t frames, int channels)
{
    if (m_streamOutput)
        m_streamOutput->handleBlock(interleaved, frames * size_t(channels), channels);
}

void MeetingRecorder::onMicrophoneFrames(const float* interleaved, size_t frames, int channels)
{
    if (frames == 0 || channels <= 0)
        return;
    std::vector<std::vector<float>> planes(static_cast<size_t>(channels), std::vector<float>(frames, 0.0f));
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c)
            planes[size_t(c)][i] = interleaved[i * size_t(channels) + size_t(c)];
    }
    const float level = MeetingMix::microphoneLevel(planes[0].data(), frames);
    QPointer<MeetingRecorder> self(this);
    QMetaObject::invokeMethod(this, [self, level] {
        if (self && self->m_isRecording) {
            self->m_microphoneLevel = level;
            emit self->levelsChanged();
        }
    }, Qt::QueuedConnection);

    std::vector<std::vector<float>> system;
    {
        std::lock_guard lock(m_systemAudioLock);
        system = m_systemAudioQueue.dequeue(frames, channels);
    }
    MeetingMix::mixInto(planes, system);

    {
        std::lock_guard lock(m_audioFileLock);
        if (m_audioFile) {
            std::vector<float> mixed(frames * size_t(kMixingChannels));
            for (size_t i = 0; i < frames; ++i) {
                for (int c = 0; c < kMixingChannels; ++c)
                    mixed[i * kMixingChannels + size_t(c)] = planes[size_t(std::min(c, channels - 1))][i];
            }
            if (m_audioFile->write(mixed.data(), frames)) // a failed block is skipped, the recording goes on
                m_framesWritten += qint64(frames);
        }
    }

    std::shared_ptr<AudioRingBuffer> ring;
    {
        std::lock_guard lock(m_bufferLock);
        ring = m_diarizationBuffer;
    }
    if (ring) {
        const std::vector<float> mono = MeetingMix::monoMix(planes);
        ring->write(mono.data(), mono.size(), kMixingSampleRate);
    }
}

void MeetingRecorder::takeDownMicrophone()
{
    if (m_microphone)
        m_microphone->stop(); // no block runs after this
    m_microphone.reset();
    std::lock_guard lock(m_audioFileLock);
    if (m_audioFile) {
        if (auto finished = m_audioFile->finish(); !finished)
            log(QStringLiteral("Could not finish the recording file: ") + finished.error(), int(Level::error));
        m_audioFile.reset();
    }
}

void MeetingRecorder::takeDownSystemAudio()
{
    if (m_systemAudio)
        m_systemAudio->stop();
    m_systemAudio.reset();
    m_streamOutput.reset();
    std::lock_guard lock(m_systemAudioLock);
    m_systemAudioQueue.clear();
}

void MeetingRecorder::startLiveDiarization()
{
    m_liveDiarizationReady = false;
    if (!m_diarizer) {
        log(QStringLiteral("Live diarization is not available; the recording goes on without live speaker segments"), int(Level::info));
    } else if (m_diarizer->isStreamingLoaded()) {
        m_diarizer->resetStreamingState();
        m_liveDiarizationReady = true;
    } else {
        const quint64 generation = m_recordingGeneration;
        QPointer<MeetingRecorder> self(this);
        m_diarizer->loadStreamingModel([self, generation](std::expected<void, QString> loaded) {
            if (!self || !self->m_isRecording || self->m_recordingGeneration != generation || !self->m_diarizer)
                return;
            if (!loaded) {
                self->log(QStringLiteral("Could not load streaming diarizer: ") + loaded.error(), int(Level::warning));
                self->m_clock.cancel(self->m_diarizationTimer);
                self->m_diarizationTimer = 0;
                return;
            }
            self->m_diarizer->resetStreamingState();
            self->m_liveDiarizationReady = true;
        });
    }
    m_diarizationTimer = m_clock.repeating(kDiarizationInterval, [this] { processDiarizationChunk(); });
}

std::optional<std::expected<QList<SpeakerSegment>, QString>> MeetingRecorder::diarizeNewestChunk()
{
    if (!m_diarizer || !m_liveDiarizationReady)
        return std::nullopt;
    std::shared_ptr<AudioRingBuffer> ring;
    {
        std::lock_guard lock(m_bufferLock);
        ring = m_diarizationBuffer;
    }
    if (!ring)
        return std::nullopt;
    return LiveDiarizationFeed::process(*ring, *m_diarizer);
}

void MeetingRecorder::processDiarizationChunk()
{
    if (!m_isRecording)
        return;
    if (!m_diarizer) {
        log(QStringLiteral("Live diarization chunk skipped: no diarization engine"), int(Level::debug));
        return;
    }
    const auto segments = diarizeNewestChunk();
    if (!segments)
        return;
    if (!*segments) {
        log(QStringLiteral("Streaming diarization chunk failed: ") + segments->error(), int(Level::warning));
        return;
    }
    if ((*segments)->isEmpty())
        return;
    m_speakerSegments.append(**segments);
    log(QStringLiteral("Streaming diarization: +%1 segments (total: %2)").arg((*segments)->size()).arg(m_speakerSegments.size()),
        int(Level::debug));
    emit speakerSegmentsChanged();
}

void MeetingRecorder::processFinalDiarizationChunk()
{
    if (!m_diarizer || !m_diarizer->isStreamingLoaded())
        return;
    const auto segments = diarizeNewestChunk();
    if (!segments)
        return;
    if (!*segments) {
        log(QStringLiteral("Final diarization chunk failed: ") + segments->error(), int(Level::warning));
        return;
    }
    if ((*segments)->isEmpty())
        return;
    m_speakerSegments.append(**segments);
    log(QStringLiteral("Final diarization chunk: +%1 segments").arg((*segments)->size()), int(Level::info));
    emit speakerSegmentsChanged();
}

std::expected<QString, MeetingRecorder::Error> MeetingRecorder::stopRecording()
{
    if (!m_isRecording || !m_outputPath)
        return std::unexpected(Error::notRecording);
    const QString path = *m_outputPath;
    m_clock.cancel(m_durationTimer);
    m_durationTimer = 0;
    m_clock.cancel(m_diarizationTimer);
    m_diarizationTimer = 0;
    m_recordingDuration = m_clock.monotonicSeconds() - m_startMonotonic;
    processFinalDiarizationChunk();
    takeDownSystemAudio();
    takeDownMicrophone();
    {
        std::lock_guard lock(m_bufferLock);
        m_diarizationBuffer.reset();
    }
    m_isRecording = false;
    m_isPaused = false;
    m_liveDiarizationReady = false;
    log(QStringLiteral("Meeting recording stopped: %1, %2 speaker segments captured")
            .arg(QFileInfo(path).fileName())
            .arg(m_speakerSegments.size()),
        int(Level::success));
    emit stateChanged();
    emit durationChanged();
    return path;
}

void MeetingRecorder::cancelRecording()
{
    const bool wasRecording = m_isRecording;
    m_clock.cancel(m_diarizationTimer);
    m_diarizationTimer = 0;
    takeDownMicrophone();
    {
        std::lock_guard lock(m_bufferLock);
        m_diarizationBuffer.reset();
    }
    takeDownSystemAudio();
    // Only a recording in progress is thrown away; a stopped one already belongs to a meeting.
    if (wasRecording && m_outputPath)
        QFile::remove(*m_outputPath);
    resetState();
    log(QStringLiteral("Recording cancelled"), int(Level::info));
}

void MeetingRecorder::resetState()
{
    m_clock.cancel(m_durationTimer);
    m_durationTimer = 0;
    m_clock.cancel(m_diarizationTimer);
    m_diarizationTimer = 0;
    m_isRecording = false;
    m_isPaused = false;
    m_recordingDuration = 0;
    m_microphoneLevel = 0;
    m_systemAudioLevel = 0;
    m_outputPath.reset();
    m_detectedMeetingApp.reset();
    m_speakerSegments.clear();
    m_liveDiarizationReady = false;
    emit stateChanged();
    emit levelsChanged();
    emit durationChanged();
    emit speakerSegmentsChanged();
}

void MeetingRecorder::fail(Error error, const QString& detail)
{
    resetState();
    m_errorMessage = detail.isEmpty() ? description(error) : description(error) + QStringLiteral(": ") + detail;
    log(QStringLiteral("Failed to start recording: ") + *m_errorMessage, int(Level::error));
    emit stateChanged();
}

#include "moc_MeetingRecorder.cpp"
