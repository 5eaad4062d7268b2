#include "Dictation/DictationEngine.h"
#include "Dictation/DictationEngineDefaults.h"
#include "Dictation/DictationEngineShared.h"
#include "Platform/LogText.h"
#include "Platform/Clock.h"

#include "Dictation/NemotronSTTEngine.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechPieceRecognizer.h"
#include "Dictation/SpeechToolkitModels.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "System/TextInjectionService.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Platform/AppPaths.h"
#include "Platform/DesktopSession.h"
#include "Platform/AudioFile.h"
#include "Platform/StdoutLog.h"
#include "Platform/X11FrontApp.h"
#include "System/CommandModeHandler.h"
#include "System/DictationContextManager.h"
#include "System/TextAccessibilityHelper.h"
#include "TextProcessing/TextProcessingSettings.h"
#include "Platform/WorkPool.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>
#include <atomic>
#include <cmath>

using Level = DebugConsole::LogLevel;


namespace {
QString engineBoolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

using namespace DictationEngineDefaults;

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

DictationEngine::DictationEngine(InputsSource inputs, QObject* parent) : DictationEngine(std::move(inputs), Dependencies{}, parent) {}

DictationEngine::DictationEngine(InputsSource inputs, Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_clock(m_deps.clock ? *m_deps.clock : Clock::shared())
    , debug(m_deps.debug ? *m_deps.debug : DebugConsole::shared())
    , m_workspace(m_deps.workspace)
    , m_inputs(std::move(inputs))
    , m_shared(std::make_shared<Shared>())
{
    Q_ASSERT_X(m_inputs, "DictationEngine", "the inputs function is required");
    if (!m_inputs) {
        log(QStringLiteral("Dictation engine made without its inputs: every dictation uses the default settings"), Level::error);
        m_inputs = [] { return Inputs{}; };
    }
    m_recorderFactory = m_deps.recorder ? *m_deps.recorder : RecorderFactory([](SampleHandler h) { return openPulseRecorder(std::move(h)); });
    m_rec = m_deps.recognizers ? *m_deps.recognizers : sharedRecognizers();
    if (!m_deps.delivery && !m_workspace)
        m_workspace = &Workspace::shared();
    m_delivery = m_deps.delivery ? *m_deps.delivery : sharedDelivery(m_workspace);
    // Construction writes nothing to the in-app log: the app state is built before anything
    // the user did, and its own start-up report stays clean.
}

DictationEngine::~DictationEngine()
{
    if (m_recorder)
        m_recorder->stop();
}

void DictationEngine::log(const QString& message, Level level, const QString& category)
{
    debug.log(message, level, category);
}

bool DictationEngine::anySpeechModelInstalled()
{
    for (const auto& info : WhisperSTTEngine::allModels())
        if (QFile::exists(WhisperSTTEngine::modelFilePath(info.id)))
            return true;
    for (auto version : ParakeetSTTEngine::allVersions())
        if (QFile::exists(ParakeetSTTEngine::modelFilePath(version)))
            return true;
    for (auto chunk : NemotronSTTEngine::allCases())
        if (SpeechToolkitModels::exists(NemotronSTTEngine::rawValue(chunk))) // the id, "nemotron-streaming-..."
            return true;
    return false;
}

std::vector<float> DictationEngine::resample(const std::vector<float>& input, double fromRate, double toRate)
{
    return AudioFile::resample(input, fromRate, toRate);
}

std::expected<void, QString> DictationEngine::saveAudioBuffer(const std::vector<float>& samples, double sampleRate, const QString& path)
{
    auto& console = DebugConsole::shared();
    const QString audio = QStringLiteral("Audio");
    console.log(QStringLiteral("Resampling audio from %1Hz to %2Hz").arg(sampleRate, 0, 'f', 1).arg(targetSampleRate, 0, 'f', 1), Level::debug, audio);
    const auto resampled = resample(samples, sampleRate, targetSampleRate);
    console.log(QStringLiteral("Original samples: %1, Resampled: %2").arg(samples.size()).arg(resampled.size()), Level::debug, audio);
    const auto written = AudioFile::writePcm16Wav(path, resampled, int(targetSampleRate), 1);
    if (!written) {
        console.log(QStringLiteral("Failed to create audio file: ") + written.error(), Level::error, audio);
        return std::unexpected(written.error());
    }
    console.log(QStringLiteral("Audio file saved: %1 bytes").arg(resampled.size() * 2), Level::success, audio);
    return {};
}

float DictationEngine::levelOf(const float* samples, size_t count)
{
    if (count == 0 || !samples)
        return 0;
    float sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += std::fabs(samples[i]);
    return std::min(100.0f, sum / float(count) * 100.0f);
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

QString DictationEngine::selectedModel() const
{
    return m_inputs().selectedModel;
}

QString DictationEngine::engineName() const
{
    const QString model = selectedModel();
    if (model.startsWith(QLatin1String("nemotron-")))
        return QStringLiteral("Nemotron");
    if (model.startsWith(QLatin1String("parakeet-")))
        return QStringLiteral("Parakeet");
    return QStringLiteral("Whisper");
}

void DictationEngine::setInjectionTarget(std::optional<Workspace::RunningApplication> app, bool external,
                                         std::optional<DictationContext> context)
{
    m_targetApp = std::move(app);
    m_startedFromExternalApp = external;
    m_noWindowInFront = false;
    m_ownField.reset();
    m_capturedContext = std::move(context);
    // A question of the app in front still under way no longer counts.
    ++m_targetGeneration;
    m_targetPending = false;
    for (auto& waiter : std::exchange(m_targetWaiters, {}))
        waiter();
}

// ---- start ---------------------------------------------------------------------------------------

void DictationEngine::prepareRecording()
{
    // The last dictation may still be in delivery: this one records from its press all the same.
    if (m_isStarting || m_isListening || m_recorderState != RecorderState::closed)
        return;
    m_pressTime = std::chrono::steady_clock::now();
    openRecorder();
}

void DictationEngine::discardPreparedRecording()
{
    if (m_isStarting || m_isListening || m_recorderState == RecorderState::closed)
        return;
    ++m_recorderGeneration; // an open still under way is closed when it reports
    if (m_recorder) {
        m_recorder->stop();
        m_recorder.reset();
    }
    m_recorderState = RecorderState::closed;
    m_recorderError.reset();
    std::lock_guard lock(m_shared->mutex);
    m_shared->samples.clear();
}

void DictationEngine::startListening(Done done)
{
    log(QStringLiteral("startListening() called"), Level::info);
    if (m_isStarting || m_isListening) {
        log(QStringLiteral("Already listening, ignoring start request"), Level::warning);
        if (done)
            done();
        return;
    }
    // The last dictation still being recognised or delivered: this one is recorded like any
    // other and waits its turn; only a queue already full refuses it, and says so at once.
    const bool behind = m_delivering;
    if (behind && int(m_waiting.size()) >= maxWaitingDictations) {
        log(QStringLiteral("%1 dictations already wait for delivery; this start is refused").arg(m_waiting.size()), Level::warning);
        emit errorToastRequested(tooManyWaitingMessage(), QString(), 6);
        discardPreparedRecording();
        if (done)
            done();
        return;
    }
    m_isStarting = true;
    m_stopRequestedDuringStart = false;
    if (m_recorderState == RecorderState::closed)
        m_pressTime = std::chrono::steady_clock::now();
    if (behind) {
        m_recordingBehind = std::make_shared<Waiting>();
        log(QStringLiteral("The last dictation is still in delivery; this one is recorded and goes in after it"), Level::info);
    } else {
        setCurrentTranscript(QString());
        setFinalTranscript(QString());
        setError(std::nullopt);
        log(QStringLiteral("State reset"), Level::debug);
    }
    // The microphone first: what the user says from the key press on is recorded while the
    // target app and its context are read.
    continueStart(std::move(done));
    if (behind)
        askTargetBehind();
    else
        askTarget();
}

QString DictationEngine::tooManyWaitingMessage()
{
    return QStringLiteral("Your earlier dictations are still going in, so this one was not recorded. "
                          "Say it again once they are in.");
}

void DictationEngine::captureStartContext()
{
    m_capturedContext.reset();
    m_contextPending = false;
    m_selectionWanted = false;
    const quint64 generation = ++m_contextGeneration;
    const Inputs inputs = m_inputs();
    const bool agent = m_mode.value_or(inputs.transcriptionMode) == TranscriptionMode::agent;
    bool useContext = false;
    const QString contextCategory = QStringLiteral("Context");
    auto& processing = TextProcessingSettings::shared();
    if (m_targetApp && !m_targetApp->bundleIdentifier.isEmpty()) {
        const QString bundle = m_targetApp->bundleIdentifier;
        const auto settings = processing.settings(bundle);
        useContext = settings && settings->useContext;
        log(QStringLiteral("[Context] App: %1, Category: %2, UseContext: %3")
                .arg(m_targetApp->localizedName.isEmpty() ? bundle : m_targetApp->localizedName,
                     AppCategories::rawValue(processing.category(bundle)), engineBoolText(useContext)),
            Level::info, contextCategory);
    } else {
        log(QStringLiteral("[Context] No target app, context disabled"), Level::info, contextCategory);
    }

    const bool includeSelected = inputs.includeSelectedTextContext;
    const bool includeClipboard = inputs.includeClipboardContext;
    const auto mode = dictationModeFromRawValue(inputs.dictationModeRaw);
    const bool needed = agent || includeSelected || includeClipboard || (mode && *mode != DictationMode::direct) || useContext;
    if (!needed || !m_delivery.captureContext) {
        contextSettled();
        return;
    }
    const bool selected = includeSelected || mode == DictationMode::append || agent || mode == DictationMode::replace || useContext;
    // Where the selection changes what the dictation does, a copy key may still fetch it, but
    // only after the stop: never while the user speaks or holds keys.
    m_selectionWanted = includeSelected || mode == DictationMode::append || mode == DictationMode::replace || agent;
    m_contextPending = true;
    QPointer<DictationEngine> self(this);
    m_delivery.captureContext(selected, useContext, includeClipboard, m_targetApp,
                              [self, useContext, generation](DictationContext context) {
        if (!self || generation != self->m_contextGeneration)
            return;
        self->m_capturedContext = context;
        emit self->capturedContextChanged(context);
        // Lengths only: the context holds the user's selection and clipboard.
        self->log(QStringLiteral("Context captured (perCategory=%1): selected %2 chars, preceding %3 chars, clipboard %4 chars, URL %5")
                      .arg(engineBoolText(useContext))
                      .arg(context.selectedText.value_or(QString()).size())
                      .arg(context.precedingText.value_or(QString()).size())
                      .arg(context.clipboardText.value_or(QString()).size())
                      .arg(context.detectedURL ? QStringLiteral("yes") : QStringLiteral("no")),
                  Level::info, QStringLiteral("Context"));
        self->contextSettled();
    });
}

void DictationEngine::contextSettled()
{
    m_contextPending = false;
    auto waiters = std::exchange(m_contextWaiters, {});
    for (auto& waiter : waiters)
        waiter();
}

void DictationEngine::whenContextReady(std::function<void()> next)
{
    if (m_targetPending) {
        // The target first (its question has a deadline of its own), then its context.
        QPointer<DictationEngine> self(this);
        m_targetWaiters.push_back([self, next = std::move(next)]() mutable {
            if (self)
                self->whenContextReady(std::move(next));
        });
        return;
    }
    if (!m_contextPending) {
        next();
        return;
    }
    // One answer: the context, or the deadline, whichever comes first.
    auto once = std::make_shared<std::function<void()>>(std::move(next));
    auto run = [once] {
        if (auto f = std::exchange(*once, nullptr))
            f();
    };
    m_contextWaiters.push_back(run);
    QPointer<DictationEngine> self(this);
    const quint64 generation = m_contextGeneration;
    m_clock.singleShot(contextDeadline, [self, run, generation] {
        if (self && generation == self->m_contextGeneration && self->m_contextPending)
            self->log(QStringLiteral("The context of the target app did not arrive in time; going on without it"), Level::warning,
                      QStringLiteral("Context"));
        run();
    });
}

void DictationEngine::readSelectionAfterStop(std::function<void()> next)
{
    const bool found = m_capturedContext && m_capturedContext->selectedText && !m_capturedContext->selectedText->isEmpty();
    // A dictation started in Quorvel's own window asks no other app: its copy key would bring
    // that app to the front.
    if (!m_selectionWanted || found || !m_targetApp || !m_startedFromExternalApp || !m_delivery.selectionWithCopyKey) {
        next();
        return;
    }
    log(QStringLiteral("No selection found at the start; asking the target app for it now that the keys are up"), Level::info,
        QStringLiteral("Context"));
    QPointer<DictationEngine> self(this);
    m_delivery.selectionWithCopyKey(*m_targetApp, [self, next](std::optional<QString> text) {
        if (!self)
            return;
        if (text && !text->isEmpty()) {
            if (!self->m_capturedContext)
                self->m_capturedContext = DictationContext{};
            self->m_capturedContext->selectedText = text;
            emit self->capturedContextChanged(self->m_capturedContext);
            self->log(QStringLiteral("Selection read after the stop (%1 chars)").arg(text->size()), Level::info, QStringLiteral("Context"));
        }
        next();
    });
}

void DictationEngine::continueStart(Done done)
{
    if (m_stopRequestedDuringStart) {
        log(QStringLiteral("Stop requested while starting; not starting the recorder"), Level::info);
        m_isStarting = false;
        if (done)
            done();
        return;
    }
    const Inputs inputs = m_inputs();
    const QString model = inputs.selectedModel;
    const bool parakeet = model.startsWith(QLatin1String("parakeet-"));
    const bool nemotron = model.startsWith(QLatin1String("nemotron-"));
    const bool whisper = m_rec.whisperModelKnown && m_rec.whisperModelKnown(model);
    bool exists = parakeet || nemotron;
    if (!exists && whisper)
        exists = m_rec.whisperModelFolderExists && m_rec.whisperModelFolderExists(model);
    else if (!exists)
        exists = inputs.downloadedModels.contains(model);
    const bool fallback = inputs.useSystemSpeechFallback;
    log(QStringLiteral("Selected STT model: %1, isParakeet: %2, isNemotron: %3, isWhisper: %4, exists: %5, useWhisper: true, appleFallback: %6")
            .arg(model, engineBoolText(parakeet), engineBoolText(nemotron), engineBoolText(whisper), engineBoolText(exists), engineBoolText(fallback)),
        Level::info, QStringLiteral("Model"));

    if (nemotron) {
        // A dictation recorded behind another is recognised in a batch once its turn comes.
        const bool streaming = !enableDiarization && !m_recordingBehind;
        log(QStringLiteral("Starting Nemotron recording (streaming: %1)...").arg(engineBoolText(streaming)), Level::info);
        startRecorder(streaming, std::move(done));
        return;
    }
    if (parakeet) {
        log(QStringLiteral("Starting Parakeet recording..."), Level::info);
        if (m_rec.parakeetLoaded && !m_rec.parakeetLoaded() && m_rec.loadParakeet) {
            const QString preparing = QStringLiteral("Preparing speech model\u2026");
            emit processingStatusChanged(preparing);
            QPointer<DictationEngine> self(this);
            m_rec.loadParakeet(model.contains(QLatin1String("v2")), [self, preparing](std::expected<void, QString>) {
                if (self)
                    emit self->processingStatusEnded(preparing);
            });
        }
    } else {
        log(QStringLiteral("Starting Whisper recording (model will auto-download if needed)..."), Level::info);
    }
    startRecorder(false, std::move(done));
}

void DictationEngine::openRecorder()
{
    if (m_recorderState == RecorderState::opening || m_recorderState == RecorderState::open)
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->samples.clear();
        m_shared->lastLevel = {};
        m_shared->stream = false;
        m_shared->append = nullptr;
    }
    m_recorderState = RecorderState::opening;
    m_recorderError.reset();
    const quint64 generation = ++m_recorderGeneration;

    auto shared = m_shared;
    // The microphone is read here, on the main thread; the recorder opens on a worker.
    const QString microphone = m_inputs().microphone;
    RecorderFactory factory = m_deps.recorder ? m_recorderFactory
                                              : RecorderFactory([microphone](SampleHandler h) { return openPulseRecorder(std::move(h), microphone); });
    QPointer<DictationEngine> self(this);
    const auto pressed = m_pressTime;
    auto first = std::make_shared<std::atomic<bool>>(true);
    SampleHandler handler = [shared, self, pressed, first](const float* samples, size_t count) {
        if (first->exchange(false)) {
            const auto now = std::chrono::steady_clock::now();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - pressed).count();
            const auto at = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
            StdoutLog::line(QStringLiteral("Dictation"), QStringLiteral("First samples %1 ms after the key press (monotonic %2 us)").arg(ms).arg(at));
        }
        std::vector<float> block(samples, samples + count);
        std::function<void(std::vector<float>)> append;
        {
            std::lock_guard lock(shared->mutex);
            shared->samples.insert(shared->samples.end(), block.begin(), block.end());
            if (shared->stream)
                append = shared->append;
            const auto now = std::chrono::steady_clock::now();
            if (now - shared->lastLevel < std::chrono::milliseconds(1000 / levelUpdatesPerSecond)) {
                if (append)
                    append(std::move(block));
                return;
            }
            shared->lastLevel = now;
        }
        const float level = levelOf(block.data(), block.size());
        if (append)
            append(std::move(block));
        // Posted to the application, never to the engine: the main thread may destroy the engine
        // between a look at `self` from here and the post. It is checked where it cannot go.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, level] {
            if (self)
                self->onLevel(level);
        }, Qt::QueuedConnection);
    };
    WorkPool::instance()->start([self, factory, handler, generation] {
        auto opened = std::make_shared<std::expected<std::unique_ptr<Recorder>, DictationError>>(factory(handler));
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, opened, generation] {
            if (!self || generation != self->m_recorderGeneration) {
                // Discarded (or the engine went) while it opened.
                if (*opened)
                    (**opened)->stop();
                return;
            }
            if (!*opened) {
                self->m_recorderState = RecorderState::failed;
                self->m_recorderError = opened->error();
            } else {
                self->m_recorder = std::move(**opened);
                self->m_recorderState = RecorderState::open;
                self->m_sampleRate = self->m_recorder->sampleRate();
                QPointer<DictationEngine> watcher(self);
                self->m_recorder->setLostHandler([watcher] {
                    QMetaObject::invokeMethod(QCoreApplication::instance(), [watcher] {
                        if (watcher)
                            watcher->handleMicrophoneLost();
                    }, Qt::QueuedConnection);
                });
            }
            self->recorderOpened();
        }, Qt::QueuedConnection);
    });
}

void DictationEngine::startRecorder(bool streamToNemotron, Done done)
{
    log(QStringLiteral("startWhisperRecording(streamToNemotron: %1) called").arg(engineBoolText(streamToNemotron)), Level::debug, QStringLiteral("Audio"));
    m_nemotronStreamingActive = false;
    m_waitingStart = std::make_pair(streamToNemotron, std::move(done));
    if (m_recorderState == RecorderState::closed)
        openRecorder();
    else
        recorderOpened(); // opened at the key press: carry on at once
}

void DictationEngine::recorderOpened()
{
    if (!m_waitingStart || m_recorderState == RecorderState::opening || m_recorderState == RecorderState::closed)
        return; // a prepared recorder waits for its start
    auto [streamToNemotron, done] = std::move(*m_waitingStart);
    m_waitingStart.reset();
    if (m_recorderState == RecorderState::failed) {
        const DictationError error = m_recorderError.value_or(DictationError::microphoneNotAvailable());
        m_recorderState = RecorderState::closed;
        m_recorderError.reset();
        if (std::exchange(m_recordingBehind, nullptr)) // the dictation in delivery keeps its state
            emit errorToastRequested(error.errorDescription(), QString(), 6);
        else
            setError(error);
        log(error.kind() == DictationError::Kind::recognitionFailed ? QStringLiteral("Error starting dictation: ") + error.message()
                                                                     : QStringLiteral("DictationError: ") + error.errorDescription(),
            Level::error);
        m_isStarting = false;
        if (done)
            done();
        return;
    }
    if (!streamToNemotron || !m_rec.startNemotronStreaming) {
        recorderStarted(done);
        return;
    }
    setCurrentTranscript(QString());
    QPointer<DictationEngine> guard(this);
    auto onPartial = [guard](const QString& partial) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard, partial] {
            if (guard && guard->m_isListening)
                guard->setCurrentTranscript(partial);
        }, Qt::QueuedConnection);
    };
    m_rec.startNemotronStreaming(m_sampleRate, onPartial, [guard, done](std::expected<void, QString> result) {
        if (!guard)
            return;
        if (!result) {
            guard->log(QStringLiteral("Nemotron streaming failed to start: %1. Falling back to batch.").arg(result.error()), Level::error);
        } else {
            // Feed what was recorded while the session opened, then every new block.
            std::lock_guard lock(guard->m_shared->mutex);
            guard->m_shared->append = guard->m_rec.appendNemotronSamples;
            if (guard->m_shared->append && !guard->m_shared->samples.empty())
                guard->m_shared->append(guard->m_shared->samples);
            guard->m_shared->stream = bool(guard->m_shared->append);
            guard->m_nemotronStreamingActive = guard->m_shared->stream;
        }
        guard->recorderStarted(done);
    });
}

void DictationEngine::recorderStarted(Done done)
{
    log(QStringLiteral("AudioEngine started - recording audio"), Level::success, QStringLiteral("Audio"));
    if (m_stopRequestedDuringStart) {
        // The user let go while the recorder was opening: it must not keep recording.
        if (m_recorder)
            m_recorder->stop();
        m_recorder.reset();
        m_recorderState = RecorderState::closed;
        if (m_nemotronStreamingActive && m_rec.finishNemotronStreaming)
            m_rec.finishNemotronStreaming([](std::expected<QString, QString>) {});
        m_nemotronStreamingActive = false;
        m_stopRequestedDuringStart = false;
        m_isStarting = false;
        log(QStringLiteral("Recorder stopped: the dictation was cancelled while starting"), Level::info, QStringLiteral("Audio"));
        if (std::exchange(m_recordingBehind, nullptr)) {
            // The dictation in delivery is not this one's to finish.
            if (done)
                done();
            return;
        }
        finishDelivery(done);
        return;
    }
    log(engineName() + QStringLiteral(" recording started"), Level::success);
    setIsListening(true);
    log(QStringLiteral("Now listening for speech"), Level::success);
    StdoutLog::line(QStringLiteral("Dictation"), QStringLiteral("Listening"));
    m_isStarting = false;
    if (done)
        done();
}

// ---- published state -------------------------------------------------------------------------------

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

#include "moc_DictationEngine.cpp"
