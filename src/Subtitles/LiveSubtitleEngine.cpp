#include "Subtitles/LiveSubtitleEngine.h"

#include "Platform/Clock.h"
#include "Base/DebugConsole.h"
#include "Platform/NumberText.h"
#include "Platform/SharedRegistry.h"
#include "Platform/StdoutLog.h"
#include "Speech/AudioPlaybackHelper.h"
#include "Speech/SileroVADProcessor.h"
#include "Subtitles/SubtitleStorage.h"
#include "TextProcessing/TranscriptCleanup.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <cmath>

namespace {
using Level = DebugConsole::LogLevel;
void llog(const QString& message, Level level) { DebugConsole::shared().log(message, level, QStringLiteral("LiveSubtitles")); }

QString liveShortest(double value) { return NumberText::shortest(value); }
}

QString LiveSubtitleEngine::description(Error error, const QString& detail)
{
    switch (error) {
    case Error::captureSetupFailed: return QStringLiteral("Failed to setup audio capture: ") + detail;
    case Error::noPermission: return QStringLiteral("Access to the sound server's output monitor is required for system audio capture");
    case Error::noDisplay: return QStringLiteral("No sound output available for audio capture");
    }
    return {};
}

QString LiveSubtitleEngine::permissionErrorText()
{
    return QStringLiteral("System audio could not be captured. Check that the sound server (PulseAudio or PipeWire) is running "
                          "and lets this app record its output monitor, then click Try Again.");
}

LiveSubtitleEngine::LiveSubtitleEngine(Config config, Collaborators collaborators, QObject* parent)
    : QObject(parent), m_config(config), m_c(std::move(collaborators)),
      m_ring(config.bufferDuration, config.transcriptionSampleRate)
{
    if (!m_c.makeCapture)
        m_c.makeCapture = [] { return SystemAudioCapture::monitor(); };
    if (!m_c.vad)
        m_c.vad = &SileroVADProcessor::shared();
    if (!m_c.recognizer)
        m_c.recognizer = SpeechPieceRecognizer::make(SpeechPieceRecognizer::Kind::automatic);
    if (!m_c.storage)
        m_c.storage = &SubtitleStorage::shared();
    if (!m_c.clock)
        m_c.clock = &Clock::shared();
    if (!m_c.removeFillerWords)
        m_c.removeFillerWords = [] { return AudioPlaybackHelper::removeFillerWords(); };
    m_lastProcessingLog = m_c.clock->monotonicSeconds();
    m_vadWork.setMaxThreadCount(1);
}

LiveSubtitleEngine::~LiveSubtitleEngine()
{
    m_vadWork.waitForDone();
    if (m_timer)
        m_c.clock->cancel(m_timer);
    if (m_capture)
        m_capture->stop();
}

LiveSubtitleEngine& LiveSubtitleEngine::shared()
{
    return SharedRegistry::get<LiveSubtitleEngine>();
}

double LiveSubtitleEngine::elapsed() const
{
    return m_captureStart ? m_c.clock->monotonicSeconds() - *m_captureStart : 0.0;
}

void LiveSubtitleEngine::setError(const std::optional<QString>& error)
{
    m_error = error;
    publish();
}

std::expected<void, LiveSubtitleEngine::Error> LiveSubtitleEngine::start()
{
    if (m_isRunning || m_isStarting) {
        llog(QStringLiteral("⚠️ start() called but already running"), Level::warning);
        return {};
    }
    llog(QStringLiteral("🚀 Starting live subtitles..."), Level::info);
    llog(QStringLiteral("🎬 Setting up system audio capture..."), Level::info);
    m_capture = m_c.makeCapture();
    m_streamOutput = std::make_unique<LiveSubtitleStreamOutput>(
        m_ring, SystemAudioCapture::captureSampleRate, [this](float level) { applyAudioLevel(level); }, &m_ownPlayback);
    LiveSubtitleStreamOutput* output = m_streamOutput.get();
    if (!m_capture)
        return captureOpened(std::unexpected(SystemAudioCapture::Failure::noMonitor));
    // The capture may answer at once or later (the sound server is asked away from this thread);
    // an answer given at once is this call's result.
    m_isStarting = true;
    const quint64 attempt = ++m_startAttempt;
    auto answeredAtOnce = std::make_shared<std::optional<std::expected<void, Error>>>();
    auto starting = std::make_shared<bool>(true);
    QPointer<LiveSubtitleEngine> self(this);
    m_capture->start([output](const float* data, size_t frames, int channels) { output->handleFrames(data, frames, channels); },
                     [self, attempt, answeredAtOnce, starting](std::expected<void, SystemAudioCapture::Failure> opened) {
                         if (!self || attempt != self->m_startAttempt || !self->m_isStarting)
                             return;
                         auto result = self->captureOpened(opened);
                         if (*starting)
                             *answeredAtOnce = result;
                     });
    *starting = false;
    if (*answeredAtOnce)
        return **answeredAtOnce;
    return {};
}

std::expected<void, LiveSubtitleEngine::Error> LiveSubtitleEngine::captureOpened(std::expected<void, SystemAudioCapture::Failure> started)
{
    m_isStarting = false;
    // The access check on this desktop is whether the output's monitor opens.
    llog(QStringLiteral("📋 System audio access: ") + (started || started.error() == SystemAudioCapture::Failure::noMonitor
                                                           ? QStringLiteral("✅ granted") : QStringLiteral("❌ not granted")),
         Level::info);
    if (!started) {
        // This may run inside the capture's own answer: it goes once that has returned.
        std::shared_ptr<SystemAudioCapture> done(std::move(m_capture));
        QMetaObject::invokeMethod(this, [done] {}, Qt::QueuedConnection);
        if (started.error() == SystemAudioCapture::Failure::noMonitor) {
            llog(QStringLiteral("❌ No sound output available for capture"), Level::error);
            publish();
            return std::unexpected(Error::noDisplay);
        }
        m_error = permissionErrorText();
        llog(QStringLiteral("❌ Cannot start - the sound server's output monitor could not be opened."), Level::error);
        publish();
        return std::unexpected(Error::noPermission);
    }
    llog(QStringLiteral("✅ System audio capture started successfully"), Level::success);

    ++m_token;
    ++m_session;
    m_queue.clear();
    m_workerActive = false;
    m_isProcessingChunk = false;
    m_captureStart = m_c.clock->monotonicSeconds();
    m_lastTranscriptionTime = 0;
    m_isRunning = true;
    m_error.reset();
    m_vadState = QStringLiteral("listening");
    m_lastProcessingLog = m_c.clock->monotonicSeconds();
    m_loopCount = m_skippedLevel = m_skippedRMS = m_successfulChunks = 0;
    publish();
    emit isRunningChanged(true);

    QPointer<LiveSubtitleEngine> self(this);
    m_timer = m_c.clock->repeating(std::chrono::milliseconds(100), [self] {
        if (self)
            self->processAudio();
    });
    llog(QStringLiteral("✅ Live subtitles started - waiting for audio..."), Level::success);
    llog(QStringLiteral("📝 Config: interval=%1s, chunkDuration=%2s, minLevel=%3")
             .arg(liveShortest(m_config.transcriptionInterval), liveShortest(m_config.chunkDuration), QString::number(m_config.minAudioLevel)),
         Level::info);

    if (!m_c.vad->isLoaded()) {
        llog(QStringLiteral("🧠 Loading Silero VAD model..."), Level::info);
        if (auto loaded = m_c.vad->loadModel())
            llog(QStringLiteral("✅ Silero VAD model loaded"), Level::success);
        else
            llog(QStringLiteral("⚠️ Silero VAD failed to load: ") + loaded.error() + QStringLiteral(" - falling back to energy-based VAD"), Level::error);
    }
    if (!m_c.recognizer->isReady())
        loadSpeechModel();
    return {};
}

void LiveSubtitleEngine::loadSpeechModel()
{
    m_isModelLoading = true;
    m_modelLoadingStatus = QStringLiteral("Loading %1 model...").arg(m_c.recognizer->name());
    publish();
    QPointer<LiveSubtitleEngine> self(this);
    m_c.recognizer->prepare([self](std::expected<void, QString> result) {
        if (!self)
            return;
        self->m_isModelLoading = false;
        self->m_modelLoadingStatus.clear();
        if (result) {
            llog(QStringLiteral("%1 model ready").arg(self->m_c.recognizer->name()), Level::success);
        } else {
            self->m_error = QStringLiteral("Failed to load model: ") + result.error();
            llog(QStringLiteral("Failed to load %1: ").arg(self->m_c.recognizer->name()) + result.error(), Level::error);
            // Nothing can be transcribed without it: the session ends, and says why.
            if (self->m_isRunning) {
                self->stop();
                return;
            }
        }
        self->publish();
    });
}

void LiveSubtitleEngine::stop()
{
    if (m_isStarting) {
        // Stopped before the capture answered: its answer is dropped.
        m_isStarting = false;
        ++m_startAttempt;
        if (m_capture)
            m_capture->stop();
        m_capture.reset();
        publish();
        llog(QStringLiteral("✅ Live subtitles stopped"), Level::success);
        return;
    }
    if (!m_isRunning) {
        llog(QStringLiteral("⚠️ stop() called but not running"), Level::warning);
        return;
    }
    llog(QStringLiteral("🛑 Stopping live subtitles..."), Level::info);
    llog(QStringLiteral("📊 Final session stats:\n   Subtitle history entries: %1\n   Buffer samples at stop: %2\n   Total duration captured: %3s")
             .arg(m_history.size())
             .arg(m_ring.availableSamples())
             .arg(double(m_ring.totalWritten()) / m_ring.sampleRate(), 0, 'f', 1),
         Level::info);
    if (m_timer) {
        m_c.clock->cancel(m_timer);
        m_timer = 0;
        llog(QStringLiteral("Processing timer invalidated"), Level::debug);
    }
    // The worker of this run ends with it: its handle is cleared here, and a result still in
    // flight is dropped, so the next start begins with a worker of its own.
    ++m_token;
    m_workerActive = false;
    llog(QStringLiteral("Transcription task cancelled"), Level::debug);
    if (m_capture) {
        llog(QStringLiteral("Stopping capture..."), Level::debug);
        m_capture->stop();
        m_capture.reset();
        llog(QStringLiteral("Capture stopped"), Level::debug);
    }
    m_ring.clear();
    m_queue.clear();
    m_isProcessingChunk = false;
    m_isRunning = false;
    m_vadState = QStringLiteral("idle");
    m_currentSubtitle.clear();
    m_captureStart.reset();
    publish();
    emit isRunningChanged(false);
    llog(QStringLiteral("✅ Live subtitles stopped"), Level::success);
}

void LiveSubtitleEngine::applyAudioLevel(float level)
{
    QPointer<LiveSubtitleEngine> self(this);
    QMetaObject::invokeMethod(this, [self, level] {
        if (self) {
            self->m_audioLevel = level;
            self->publish();
        }
    }, Qt::QueuedConnection);
}

void LiveSubtitleEngine::processAudio()
{
    ++m_loopCount;
    if (m_isProcessingChunk || !m_isRunning || !m_captureStart)
        return;
    const double now = elapsed();
    m_recentAudioLevel = 0.9f * m_recentAudioLevel + 0.1f * m_audioLevel;
    if (now - m_lastTranscriptionTime < m_config.transcriptionInterval)
        return;
    const double mono = m_c.clock->monotonicSeconds();
    if (mono - m_lastProcessingLog >= 10.0) {
        llog(QStringLiteral("🔄 PROCESSING LOOP DIAGNOSTICS (10s):\n   Loop iterations: %1\n   Skipped (low level): %2\n"
                            "   Skipped (low RMS): %3\n   Successful chunks: %4\n   Current audio level: %5\n"
                            "   Buffer samples: %6\n   Buffer duration: %7s")
                 .arg(m_loopCount).arg(m_skippedLevel).arg(m_skippedRMS).arg(m_successfulChunks)
                 .arg(double(m_recentAudioLevel), 0, 'f', 4)
                 .arg(m_ring.availableSamples())
                 .arg(m_ring.availableDuration(), 0, 'f', 2),
             Level::info);
        m_loopCount = m_skippedLevel = m_skippedRMS = m_successfulChunks = 0;
        m_lastProcessingLog = mono;
    }
    const size_t available = m_ring.availableSamples();
    if (available == 0) {
        llog(QStringLiteral("⚠️ No audio samples in buffer - check that the sound server is running and something is playing"), Level::warning);
        ++m_skippedLevel;
        return;
    }
    m_isProcessingChunk = true;
    const size_t requested = std::min(m_ring.capacity(), size_t(m_config.chunkDuration * m_ring.sampleRate()));
    std::vector<float> samples = m_ring.readLast(requested);
    if (samples.empty()) {
        llog(QStringLiteral("❌ No samples returned for chunk (buffer has %1 samples, requested %2s)").arg(available).arg(liveShortest(m_config.chunkDuration)),
             Level::warning);
        m_isProcessingChunk = false;
        return;
    }
    float sum = 0;
    for (float s : samples)
        sum += s * s;
    const float rms = std::sqrt(sum / float(samples.size()));
    if (m_c.vad->isLoaded()) {
        // The chunk is judged on its own probability, worked out off the main thread; no other
        // tick looks at audio until it is back.
        QPointer<LiveSubtitleEngine> self(this);
        SileroVADProcessor* vad = m_c.vad;
        const int token = m_token;
        m_vadWork.start([self, vad, token, rms, now, samples = std::move(samples)]() mutable {
            const auto result = vad->process(samples, now);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, token, rms, now, result, samples = std::move(samples)]() mutable {
                if (!self || token != self->m_token)
                    return;
                self->m_lastVADProbability = result.probability;
                const bool speech = result.probability >= 0.5f;
                llog(QStringLiteral("[SileroVAD] Probability: %1, RMS: %2, isSpeech: %3")
                         .arg(double(result.probability), 0, 'f', 2).arg(double(rms), 0, 'f', 4).arg(speech ? "true" : "false"),
                     Level::debug);
                self->judged(std::move(samples), now, speech, QStringLiteral("VAD: %1").arg(double(result.probability), 0, 'f', 2));
            }, Qt::QueuedConnection);
        });
        return;
    }
    const bool speech = rms > m_config.minAudioLevel;
    llog(QStringLiteral("[EnergyVAD] RMS: %1, threshold: %2, isSpeech: %3")
             .arg(double(rms), 0, 'f', 4).arg(QString::number(m_config.minAudioLevel)).arg(speech ? "true" : "false"),
         Level::debug);
    judged(std::move(samples), now, speech, QStringLiteral("RMS: %1").arg(double(rms), 0, 'f', 4));
}

void LiveSubtitleEngine::judged(std::vector<float> samples, double now, bool isSpeech, const QString& figure)
{
    m_isProcessingChunk = false;
    if (!m_isRunning)
        return;
    if (!isSpeech) {
        m_vadState = QStringLiteral("listening");
        ++m_skippedRMS;
        publish();
        return;
    }
    m_vadState = QStringLiteral("speech");
    m_lastTranscriptionTime = now;
    ++m_successfulChunks;
    llog(QStringLiteral("🎤 Queuing chunk for transcription: %1 samples (%2s), ").arg(samples.size()).arg(m_config.chunkDuration, 0, 'f', 2) + figure,
         Level::info);
    publish();
    enqueueChunk({std::move(samples), now - m_config.chunkDuration, now});
}

void LiveSubtitleEngine::enqueueChunk(Chunk chunk)
{
    m_queue.push_back(std::move(chunk));
    if (!m_workerActive) {
        m_workerActive = true;
        processQueue();
    }
}

void LiveSubtitleEngine::processQueue()
{
    while (true) {
        if (!m_isRunning || m_queue.empty()) {
            // The worker always clears its own handle as it ends.
            m_workerActive = false;
            return;
        }
        Chunk chunk = std::move(m_queue.front());
        m_queue.pop_front();
        if (!m_c.recognizer->isReady()) {
            llog(QStringLiteral("Skipping chunk - model not loaded yet"), Level::info);
            continue;
        }
        m_isTranscribing = true;
        publish();
        const double started = m_c.clock->monotonicSeconds();
        const int token = m_token;
        QPointer<LiveSubtitleEngine> self(this);
        auto samples = chunk.samples;
        m_c.recognizer->recognizeSamples(std::move(samples), [self, token, started, chunk](std::expected<SpeechPieceRecognizer::Pieces, QString> result) {
            if (self)
                self->finishRecognition(token, started, chunk, std::move(result));
        });
        return; // the recogniser's completion continues the loop
    }
}

void LiveSubtitleEngine::finishRecognition(int token, double started, const Chunk& chunk,
                                           std::expected<SpeechPieceRecognizer::Pieces, QString> result)
{
    if (token != m_token)
        return; // a result of a stopped run
    m_isTranscribing = false;
    if (!result) {
        llog(QStringLiteral("Transcription failed: ") + result.error(), Level::error);
    } else {
        const double took = m_c.clock->monotonicSeconds() - started;
        QString text = SpeechPieceRecognizer::joinedText(*result).trimmed();
        if (!text.isEmpty() && m_c.removeFillerWords())
            text = TranscriptCleanup::stripFillerWords(text);
        if (!text.isEmpty()) {
            m_currentSubtitle = text;
            m_history.append({QUuid::createUuid(), text, chunk.startTime, chunk.endTime, took, m_c.clock->now(), m_session});
            if (m_history.size() > 100)
                m_history.removeFirst();
            llog(QStringLiteral("Transcribed in %1s: %2 characters").arg(took, 0, 'f', 2).arg(text.size()), Level::info);
            emit historyChanged();
        }
    }
    publish();
    processQueue();
}

std::optional<SubtitleProject> LiveSubtitleEngine::saveSession(const std::optional<QString>& title)
{
    // Only the latest session: earlier sessions' lines would repeat with times back at 0.
    QList<TranscriptionSegment> segments;
    double end = 0;
    for (const SubtitleEntry& entry : m_history) {
        if (entry.session != m_session)
            continue;
        segments.append({QUuid::createUuid(), entry.text, entry.startTime, entry.endTime, 1.0});
        end = entry.endTime;
    }
    if (segments.isEmpty()) {
        llog(QStringLiteral("No subtitles to save"), Level::warning);
        return std::nullopt;
    }
    const QString chosen = title && !title->isEmpty() ? *title : QString();
    SubtitleProject project = SubtitleProject::make(QUuid::createUuid(), chosen, m_c.clock->now(), std::nullopt, end, segments, QString(),
                                                     SubtitleSourceType::live, SubtitleProject::ProcessingState::completed, 1.0, QString());
    m_c.storage->add(project);
    llog(QStringLiteral("Saved live session with %1 segments").arg(segments.size()), Level::success);
    return project;
}

#include "moc_LiveSubtitleEngine.cpp"
