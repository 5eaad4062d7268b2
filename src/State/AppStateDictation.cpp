// The dictation control of the app state: start (in a mode, for chat, after the agent mode
// setup), stop and stop-all, with the microphone check, the model note, the diarization switch
// and the guard that lets a late stop completion end only its own dictation. The recording and
// transcription themselves are the dictation engine's.

#include "State/AppState.h"

#include "Dictation/DictationEngine.h"
#include "Platform/Clock.h"
#include "State/SettingsTable.h"
#include "System/PermissionsManager.h"

#include <QGuiApplication>
#include <QPointer>

using namespace std::chrono_literals;

QString AppState::microphoneDeniedMessage()
{
    return QStringLiteral("Microphone access denied. Allow this app to record in your desktop's sound "
                          "settings (the input device must be available).");
}

QString AppState::loadingModelStatus()
{
    return QStringLiteral("Loading speech recognition model...");
}

QString AppState::stateText(const DictationState& state)
{
    switch (state.kind()) {
    case DictationState::Kind::idle: return QStringLiteral("idle");
    case DictationState::Kind::listening: return QStringLiteral("listening");
    case DictationState::Kind::processing: return QStringLiteral("processing");
    case DictationState::Kind::error: return QStringLiteral("error(\"%1\")").arg(state.message());
    }
    return {};
}

namespace {
QString modeName(TranscriptionMode mode)
{
    return mode == TranscriptionMode::agent ? QStringLiteral("Agent") : QStringLiteral("Direct");
}
QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
}

void AppState::startDictation()
{
    dictationStatus().setTranscriptionMode(TranscriptionMode::direct);
    debug.log(QStringLiteral("startDictation() called - defaulting to Direct mode"), DebugConsole::LogLevel::info, QStringLiteral("App"));
    startDictationInternal();
}

void AppState::startDictation(TranscriptionMode mode)
{
    // Asked from inside this app, the setup sheet comes first. Asked while another app has the
    // focus, the sheet would take it while the user speaks there: the dictation starts now, and
    // the setup is offered by a hint that takes no focus, once the text has landed. Which app is
    // in front is the workspace's reading of it, made off the main thread as the active window
    // changed: asked of the X server here, a server busy with another client held the press.
    const bool firstAgentStart = mode == TranscriptionMode::agent && !m_settings.value(Settings::hasShownAgentOnboarding);
    const auto front = firstAgentStart ? m_workspace.followedFrontmostApplication() : std::nullopt;
    if (firstAgentStart && !(front && !Workspace::isThisApp(*front))) {
        debug.log(QStringLiteral("Agent mode requested - showing onboarding first"), DebugConsole::LogLevel::info, QStringLiteral("App"));
        pendingAgentModeActivation = true;
        windowState().setShowAgentOnboarding(true);
        return;
    }
    if (firstAgentStart && !m_agentSetupOffered) {
        debug.log(QStringLiteral("Agent mode requested - its setup is offered after this dictation"), DebugConsole::LogLevel::info, QStringLiteral("App"));
        m_agentSetupOffered = true;
        // Offered once this dictation has run and its text has landed.
        auto seen = std::make_shared<bool>(false);
        auto watch = std::make_shared<QMetaObject::Connection>();
        *watch = connect(&dictationStatus(), &DictationStatus::dictationStateChanged, this, [this, seen, watch] {
            const auto kind = dictationStatus().dictationState().kind();
            if (kind == DictationState::Kind::listening || kind == DictationState::Kind::processing) {
                *seen = true;
                return;
            }
            if (!*seen)
                return;
            disconnect(*watch);
            offerAgentSetupWhenDelivered();
        });
    }
    dictationStatus().setTranscriptionMode(mode);
    debug.log(QStringLiteral("Starting dictation in %1 mode").arg(modeName(mode)), DebugConsole::LogLevel::info, QStringLiteral("App"));
    startDictationInternal();
}

void AppState::startChatDictation()
{
    debug.log(QStringLiteral("startChatDictation() called - enabling chat mode"), DebugConsole::LogLevel::info, QStringLiteral("App"));
    dictationStatus().setIsChatMode(true);
    dictationStatus().setChatResponse(QString());
    startDictation();
}

void AppState::offerAgentSetupWhenDelivered()
{
    const auto kind = dictationStatus().dictationState().kind();
    if (kind == DictationState::Kind::listening || kind == DictationState::Kind::processing || (m_dictationEngine && m_dictationEngine->isDelivering())) {
        QPointer<AppState> self(this);
        m_clock.singleShot(200ms, [self] {
            if (self)
                self->offerAgentSetupWhenDelivered();
        });
        return;
    }
    if (!m_settings.value(Settings::hasShownAgentOnboarding))
        notices().setShowAgentSetupHint(true);
}

void AppState::agentOnboardingFinished()
{
    if (!pendingAgentModeActivation)
        return;
    pendingAgentModeActivation = false;
    dictationStatus().setTranscriptionMode(TranscriptionMode::agent);
    debug.log(QStringLiteral("Continuing agent mode after onboarding"), DebugConsole::LogLevel::info, QStringLiteral("App"));
    startDictationInternal();
}

void AppState::startDictationInternal()
{
    using Level = DebugConsole::LogLevel;
    const QString app = QStringLiteral("App");
    const QString modelCategory = QStringLiteral("Model");
    debug.log(QStringLiteral("startDictationInternal() called (mode: %1)").arg(modeName(dictationStatus().transcriptionMode())), Level::info, app);
    debug.log(QStringLiteral("Microphone permission: ") + boolText(permissionStatus().hasMicrophonePermission()), Level::debug, QStringLiteral("Permissions"));
    QStringList ids;
    for (const QString& id : modelSelection().downloadedModels())
        ids << QLatin1Char('"') + id + QLatin1Char('"');
    debug.log(QStringLiteral("Downloaded models: [") + ids.join(QStringLiteral(", ")) + QLatin1Char(']'), Level::debug, modelCategory);
    const QString model = modelSelection().selectedSTTModel();
    debug.log(QStringLiteral("Selected STT model: ") + model, Level::debug, modelCategory);

    // A new dictation is never refused for an old one's rewrite: the rewrite gives way, and its
    // text goes in front of this dictation's (its stop completion sets the state to idle).
    if (dictationStatus().dictationState().kind() == DictationState::Kind::processing && m_dictationEngine
        && m_dictationEngine->isRewriting() && !m_dictationAccess) {
        debug.log(QStringLiteral("The last dictation's rewrite still runs; it gives way to this dictation"), Level::info, app);
        m_dictationEngine->holdBackRewrite();
    }
    // A press while the last dictation is still being recognised or delivered is a dictation
    // of its own: the engine records it and delivers it after that one. Only a press while
    // listening is the same dictation's.
    const auto kind = dictationStatus().dictationState().kind();
    if (kind == DictationState::Kind::listening) {
        debug.log(QStringLiteral("Already %1, ignoring duplicate start").arg(stateText(dictationStatus().dictationState())), Level::info, app);
        return;
    }
    if (kind == DictationState::Kind::processing)
        debug.log(QStringLiteral("The last dictation is still in delivery; this one is recorded and goes in after it"), Level::info, app);

    if (!permissionStatus().hasMicrophonePermission()) {
        debug.log(QStringLiteral("No microphone permission - requesting..."), Level::warning, QStringLiteral("Permissions"));
        QPointer<AppState> self(this);
        auto onResult = [self](bool granted) {
            if (!self)
                return;
            self->debug.log(QStringLiteral("Microphone permission request result: ") + boolText(granted), DebugConsole::LogLevel::info, QStringLiteral("Permissions"));
            if (granted) {
                self->permissionStatus().setHasMicrophonePermission(true);
                self->startDictationInternal();
            } else {
                self->dictationStatus().setDictationState(DictationState::error(microphoneDeniedMessage()));
                self->dictationStatus().setIsListening(false);
            }
        };
        if (m_dictationAccess && m_dictationAccess->requestMicrophonePermission) {
            m_dictationAccess->requestMicrophonePermission(onResult);
        } else {
            // Linux asks no question: the permissions service probes the microphone (off the
            // main thread: the sound server may be slow to answer) and, when none opens, shows
            // where to look.
            PermissionsManager::shared().requestMicrophonePermissionInBackground(onResult);
        }
        return;
    }

    if (!modelSelection().downloadedModels().contains(model)) {
        debug.log(QStringLiteral("Model not found in cache, rescanning disk..."), Level::info, modelCategory);
        refreshDownloadedModels();
        if (!modelSelection().downloadedModels().contains(model))
            debug.log(QStringLiteral("STT model '%1' not downloaded - will auto-download when needed").arg(model), Level::info, modelCategory);
    }

    debug.log(QStringLiteral("Starting dictation engine..."), Level::info, app);

    using Engine = SpeechModelLoading::Engine;
    const Engine engine = model.startsWith(QLatin1String("parakeet-")) ? Engine::parakeet
        : model.startsWith(QLatin1String("nemotron-"))                ? Engine::nemotron
                                                                       : Engine::whisper;
    if (m_speech.isLoaded && !m_speech.isLoaded(engine))
        dictationStatus().setProcessingStatus(loadingModelStatus());

    const bool hasAccess = m_dictationAccess.has_value();
    // Started from this app's own window (its transcript is kept, speakers may be told apart),
    // or from another app.
    auto startedFrom = [this, hasAccess, app](bool inApp) {
        dictationStatus().setDictationStartedFromApp(inApp);
        debug.log(QStringLiteral("Dictation started from app: ") + boolText(inApp), Level::debug, app);
        const bool setting = meetingState().enableDiarization();
        const bool effective = setting && inApp;
        if (hasAccess && m_dictationAccess->setEnableDiarization)
            m_dictationAccess->setEnableDiarization(effective);
        else if (!hasAccess && m_dictationEngine)
            m_dictationEngine->enableDiarization = effective;
        debug.log(QStringLiteral("Diarization enabled: %1 (setting %2, in-app %3)").arg(boolText(effective), boolText(setting), boolText(inApp)),
                  Level::debug, app);
    };
    // Which app is in front is asked off the main thread: the X server may be busy with another
    // client while the user already speaks. Until it answers, a window of this app being active
    // stands in for its answer (this process knows that without asking); an answer that differs
    // corrects it while the dictation runs.
    const quint64 generation = ++m_dictationGeneration;
    QPointer<AppState> self(this);
    auto answered = std::make_shared<bool>(false);
    m_workspace.askFrontmostApplication(this, m_clock, DictationEngine::frontAppDeadline,
                                        [self, answered, generation, startedFrom](Workspace::FrontAnswer front) {
        if (!self || !front)
            return;
        const bool inApp = *front && Workspace::isThisApp(**front);
        if (!*answered) {
            *answered = true;
            startedFrom(inApp);
            return;
        }
        const auto kind = self->dictationStatus().dictationState().kind();
        if (generation != self->m_dictationGeneration || (kind != DictationState::Kind::listening && kind != DictationState::Kind::processing)
            || inApp == self->dictationStatus().dictationStartedFromApp())
            return;
        startedFrom(inApp);
    });
    if (!*answered) {
        *answered = true;
        startedFrom(QGuiApplication::applicationState() == Qt::ApplicationActive);
    }

    meetingState().setDiarizedTranscript(nullptr);
    dictationStatus().setDictationState(DictationState::listening());
    dictationStatus().setIsListening(true);

    auto started = [self] {
        if (self && self->dictationStatus().processingStatus() == loadingModelStatus())
            self->dictationStatus().setProcessingStatus(std::nullopt);
    };
    if (hasAccess && m_dictationAccess->startListening)
        m_dictationAccess->startListening(started);
    else if (!hasAccess && m_dictationEngine)
        m_dictationEngine->startListening(started);
    else
        started();
}

void AppState::resetDictationToIdle()
{
    dictationStatus().setDictationState(DictationState::idle());
    dictationStatus().setIsListening(false);
    if (!dictationStatus().dictationStartedFromApp())
        dictationStatus().setCurrentTranscript(QString());
    dictationStatus().setDictationStartedFromApp(false);
}

void AppState::stopDictation()
{
    using Level = DebugConsole::LogLevel;
    const QString app = QStringLiteral("App");
    debug.log(QStringLiteral("stopDictation() called, current state: ") + stateText(dictationStatus().dictationState()), Level::info, app);
    switch (dictationStatus().dictationState().kind()) {
    case DictationState::Kind::listening: {
        dictationStatus().setDictationState(DictationState::processing());
        dictationStatus().setIsListening(false);
        debug.log(QStringLiteral("State set to processing, isListening=false"), Level::info, app);
        debug.log(QStringLiteral("Starting async stop..."), Level::info, app);
        const quint64 generation = m_dictationGeneration;
        QPointer<AppState> self(this);
        auto stopped = [self, generation] {
            if (!self)
                return;
            self->debug.log(QStringLiteral("DictationEngine.stopListening() completed"), DebugConsole::LogLevel::info, QStringLiteral("App"));
            // A completion that arrives after a newer dictation began (the time-out forced idle
            // and the user started again) must not end that newer dictation.
            if (generation != self->m_dictationGeneration) {
                self->debug.log(QStringLiteral("Late stop completion of an earlier dictation ignored"), DebugConsole::LogLevel::info, QStringLiteral("App"));
                return;
            }
            self->dictationStatus().setDictationState(DictationState::idle());
            if (self->dictationStatus().dictationStartedFromApp()) {
                self->debug.log(QStringLiteral("Dictation state set to IDLE, transcript preserved for viewing"), DebugConsole::LogLevel::info, QStringLiteral("App"));
            } else {
                self->dictationStatus().setCurrentTranscript(QString());
                self->debug.log(QStringLiteral("Dictation state set to IDLE, transcript cleared"), DebugConsole::LogLevel::info, QStringLiteral("App"));
            }
            self->dictationStatus().setDictationStartedFromApp(false);
        };
        stopRecorder(stopped);
        break;
    }
    case DictationState::Kind::processing: {
        debug.log(QStringLiteral("Already processing, ensuring transition to idle"), Level::info, app);
        QPointer<AppState> self(this);
        m_clock.singleShot(500ms, [self] {
            if (!self || self->dictationStatus().dictationState().kind() != DictationState::Kind::processing)
                return;
            self->debug.log(QStringLiteral("Forcing state to idle after timeout"), DebugConsole::LogLevel::warning, QStringLiteral("App"));
            self->resetDictationToIdle();
        });
        break;
    }
    case DictationState::Kind::idle:
        debug.log(QStringLiteral("Already idle, nothing to stop"), Level::warning, app);
        // A key press whose start was refused (the agent's first-time sheet) opened the
        // microphone: it closes with the release.
        if (m_dictationEngine && !m_dictationAccess)
            m_dictationEngine->discardPreparedRecording();
        break;
    case DictationState::Kind::error:
        debug.log(QStringLiteral("Resetting from error state to idle"), Level::info, app);
        resetDictationToIdle();
        break;
    }
}

void AppState::stopAll()
{
    debug.log(QStringLiteral("stopAll() called - stopping dictation and read aloud"), DebugConsole::LogLevel::info, QStringLiteral("App"));
    dictationStatus().setDictationState(DictationState::idle());
    dictationStatus().setIsListening(false);
    readAloudStatus().setIsReading(false);
    readAloudStatus().setIsGeneratingAudio(false);
    readAloudStatus().setTtsChunkInfo(QString());
    if (!dictationStatus().dictationStartedFromApp())
        dictationStatus().setCurrentTranscript(QString());
    dictationStatus().setDictationStartedFromApp(false);
    // A stop completion still running for the stopped dictation must not touch a later one.
    ++m_dictationGeneration;

    const bool hasAccess = m_dictationAccess.has_value();
    std::function<void()> stopReading = [this, hasAccess] {
        if (hasAccess && m_dictationAccess->stopReadAloud)
            m_dictationAccess->stopReadAloud([] {});
    };
    QPointer<AppState> self(this);
    auto afterDictation = [self, stopReading] {
        if (self)
            stopReading();
    };
    stopRecorder(afterDictation);
    // Without injected access the state's own read-aloud engine is stopped too.
    if (!hasAccess && m_readAloudEngine)
        m_readAloudEngine->stop();
}

void AppState::stopRecorder(std::function<void()> done)
{
    // The injected recorder when the state was given one, else its own engine.
    const bool hasAccess = m_dictationAccess.has_value();
    if (hasAccess && m_dictationAccess->stopListening)
        m_dictationAccess->stopListening(std::move(done));
    else if (!hasAccess && m_dictationEngine)
        m_dictationEngine->stopListening(std::move(done));
    else
        done();
}
