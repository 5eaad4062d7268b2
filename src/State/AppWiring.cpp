#include "State/AppWiring.h"

#include "State/AppState.h"
#include "TextProcessing/SettingsTable.h"
#include "Dictation/SettingsTable.h"
#include "Models/ModelDefinition.h"
#include "Models/ModelDownloadCoordinator.h"
#include "Speech/ReadAloudEngine.h"
#include "System/HotkeyManager.h"
#include "System/PermissionsManager.h"
#include "Platform/ClipboardSnapshot.h"

#include <QPointer>

DictationEngine::Inputs dictationInputs(const AppState& state)
{
    DictationEngine::Inputs in;
    in.selectedModel = state.modelSelection().selectedSTTModel();
    in.autoPunctuation = state.settingsStore().value(Settings::autoPunctuation);
    in.removeFillerWords = state.settingsStore().value(Settings::removeFillerWords);
    in.dictationModeRaw = state.dictationSettings().dictationModeRaw();
    in.customDictationPrefix = state.dictationSettings().customDictationPrefix();
    in.commandModeEnabled = state.dictationSettings().commandModeEnabled();
    in.includeSelectedTextContext = state.dictationSettings().includeSelectedTextContext();
    in.includeClipboardContext = state.dictationSettings().includeClipboardContext();
    in.useSystemSpeechFallback = state.dictationSettings().useAppleSpeechFallback();
    in.transcriptionMode = state.dictationStatus().transcriptionMode();
    in.categoryOverride = state.dictationSettings().manualCategoryOverride();
    in.lastExternalApp = state.lastExternalApp();
    in.downloadedModels = state.modelSelection().downloadedModels();
    in.language = state.dictationSettings().selectedLanguage();
    // "default" (or nothing stored) records from the system's default source.
    if (const QString mic = state.settingsStore().value(Settings::preferredMicDevice);
        mic != QLatin1String("default"))
        in.microphone = mic;
    if (state.dictationSettings().aiTextEnhancement())
        in.aiEnhancement = state.dictationSettings().aiEnhancementMode();
    return in;
}

namespace {
/// Mirrors `read()` of `source` into `apply` whenever `changed` fires: the value is taken at the
/// change and handed over on a later turn of the state's event loop.
template <class Source, class Signal, class Read, class Apply>
QMetaObject::Connection mirror(AppState* state, Source* source, Signal changed, Read read, Apply apply)
{
    return QObject::connect(source, changed, state, [state, source, read, apply] {
        auto value = read(source);
        QMetaObject::invokeMethod(state, [state, value, apply] { apply(state, value); }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
}

QList<QMetaObject::Connection> wireDictationReports(AppState& state, DictationEngine& engine)
{
    // The engine reports on the main thread, where the state lives: direct calls, so a status or
    // pending text is in place before the engine's next step.
    AppState* s = &state;
    QList<QMetaObject::Connection> c;
    c << QObject::connect(&engine, &DictationEngine::processingStatusChanged, s,
                          [s](const std::optional<QString>& status) { s->dictationStatus().setProcessingStatus(status); });
    c << QObject::connect(&engine, &DictationEngine::processingStatusEnded, s, [s](const QString& status) {
        if (s->dictationStatus().processingStatus() == status)
            s->dictationStatus().setProcessingStatus(std::nullopt);
    });
    c << QObject::connect(&engine, &DictationEngine::errorToastRequested, s,
                          [s](const QString& message, const QString& key, double seconds) {
        s->notices().showErrorToast(message, key.isEmpty() ? std::nullopt : std::optional<QString>(key), seconds);
    });
    c << QObject::connect(&engine, &DictationEngine::resultCardRequested, s,
                          [s](const QString& title, const QString& content, const std::optional<QString>& original, const QString& kind) {
        s->windowState().setResultOverlayContent(AppState::AgentResultContent{title, content, original, kind});
        s->windowState().setShowResultOverlay(true);
    });
    c << QObject::connect(&engine, &DictationEngine::pendingTextReady, s, [s](const QString& text) {
        s->dictationStatus().setPendingDictationText(text);
        // A dictation started in one of Quorvel's own windows goes to its field that takes it (at
        // once); where none does, it waits on the clipboard and the user is told.
        if (s->dictationStatus().pendingDictationText() != text)
            return;
        s->dictationStatus().setPendingDictationText(std::nullopt);
        ClipboardSnapshot::putText(text, QClipboard::Clipboard, {});
        s->notices().showErrorToast(QStringLiteral("No text field of Quorvel's took your dictation, so it is on the clipboard: paste it with Ctrl+V."),
                                    std::nullopt, 8);
    });
    // A microphone that goes away ends the dictation the way the user's stop does.
    QPointer<AppState> stopper(s);
    engine.setStopRequestHandler([stopper] {
        if (stopper)
            stopper->stopDictation();
    });
    c << QObject::connect(&engine, &DictationEngine::capturedContextChanged, s,
                          [s](const std::optional<DictationContext>& context) {
        s->capturedContext = context ? std::make_shared<const DictationContext>(*context) : nullptr;
    });
    return c;
}
}

QList<QMetaObject::Connection> wireEngines(AppState& state)
{
    AppState* s = &state;
    DictationEngine* dictation = state.dictationEngine();
    ReadAloudEngine* reading = state.readAloudEngine();
    QList<QMetaObject::Connection> c;
    c << mirror(s, dictation, &DictationEngine::isListeningChanged,
                [](DictationEngine* e) { return e->isListening(); },
                [](AppState* s, bool v) { s->dictationStatus().setIsListening(v); });
    c << mirror(s, dictation, &DictationEngine::currentTranscriptChanged,
                [](DictationEngine* e) { return e->currentTranscript(); },
                [](AppState* s, const QString& v) { s->dictationStatus().setCurrentTranscript(v); });
    c << mirror(s, dictation, &DictationEngine::audioLevelChanged,
                [](DictationEngine* e) { return e->audioLevel(); },
                [](AppState* s, float v) { s->dictationStatus().setAudioLevel(v); });
    c << wireDictationReports(state, *dictation);
    c << mirror(s, reading, &ReadAloudEngine::isReadingChanged,
                [](ReadAloudEngine* e) { return e->isReading(); },
                [](AppState* s, bool v) { s->readAloudStatus().setIsReading(v); });
    c << mirror(s, reading, &ReadAloudEngine::progressChanged,
                [](ReadAloudEngine* e) { return e->progress(); },
                [](AppState* s, double v) { s->readAloudStatus().setReadingProgress(v); });
    c << mirror(s, reading, &ReadAloudEngine::errorChanged,
                [](ReadAloudEngine* e) { return e->error(); },
                [](AppState* s, const std::optional<ReadAloudEngine::ReadAloudError>& v) { s->readAloudStatus().setReadAloudError(v); });
    c << mirror(s, reading, &ReadAloudEngine::isGeneratingChanged,
                [](ReadAloudEngine* e) { return e->isGenerating(); },
                [](AppState* s, bool v) { s->readAloudStatus().setIsGeneratingAudio(v); });
    c << mirror(s, reading, &ReadAloudEngine::isPausedChanged,
                [](ReadAloudEngine* e) { return e->isPaused(); },
                [](AppState* s, bool v) { s->readAloudStatus().setIsPausedReading(v); });
    // The system voice reading in place of another says why, once a run for each kind of voice.
    c << QObject::connect(reading, &ReadAloudEngine::systemVoiceStoodIn, s, [s](VoiceOption::Kind asked, const QString& why) {
        s->notices().showErrorToast(why + QStringLiteral(" The system voice reads instead."),
                                    QStringLiteral("system-voice-stood-in-%1").arg(int(asked)), 6);
    });

    // Downloads with dependencies keep their own tables; the state shows them.
    ModelDownloadCoordinator* downloads = &state.modelDownloads();
    QPointer<AppState> weak(s);
    downloads->showErrorToast = [weak](const QString& message, double seconds) {
        if (weak)
            weak->notices().showErrorToast(message, std::nullopt, seconds);
    };
    downloads->clearSurfacedErrorKeys = [weak] {
        if (weak)
            weak->notices().clearSurfacedErrorKeys();
    };
    c << QObject::connect(downloads, &ModelDownloadCoordinator::activeDownloadsChanged, s,
                          [s, downloads] { s->modelSelection().setActiveDownloads(downloads->activeDownloads()); });
    c << QObject::connect(downloads, &ModelDownloadCoordinator::downloadedModelsChanged, s,
                          [s, downloads] { s->modelSelection().setDownloadedModels(downloads->downloadedModels()); });
    c << QObject::connect(&s->modelSelection(), &ModelSelection::downloadedModelsChanged, downloads,
                          [s, downloads] { downloads->setDownloadedModels(s->modelSelection().downloadedModels()); });
    // A language model downloaded while the chosen one is not on disk becomes the choice: it was
    // fetched to be used, and every language-model user reads the one selection.
    c << QObject::connect(downloads, &ModelDownloadCoordinator::modelDownloaded, s, [s](const QString& modelId) {
        const auto entry = ModelDefinition::find(modelId);
        if (!entry || entry->category != ModelCategory::llm || entry->isHidden || !entry->ggufFilename)
            return;
        ModelSelection& models = s->modelSelection();
        const QString selected = models.selectedLLMModel();
        if (selected != modelId && models.downloadedModels().contains(selected))
            return;
        models.setSelectedLLMModel(modelId);
    });
    return c;
}

QList<QMetaObject::Connection> wirePermissions(AppState& state, PermissionsManager& permissions)
{
    AppState* s = &state;
    auto copy = [s](PermissionType type, bool granted) {
        switch (type) {
        case PermissionType::microphone:
            s->permissionStatus().setHasMicrophonePermission(granted);
            return;
        case PermissionType::accessibility:
            s->permissionStatus().setHasAccessibilityPermission(granted);
            return;
        case PermissionType::inputMonitoring:
            s->permissionStatus().setHasInputMonitoringPermission(granted);
            return;
        default:
            return;
        }
    };
    for (PermissionType type : {PermissionType::microphone, PermissionType::accessibility, PermissionType::inputMonitoring})
        copy(type, permissions.has(type));
    // Until the first check is back (it runs off the main thread) the copies are not known yet.
    s->permissionStatus().setPermissionsPending(!permissions.hasChecked());
    return {QObject::connect(&permissions, &PermissionsManager::permissionRead, s, [s, copy](PermissionType type, bool granted) {
        copy(type, granted);
        s->permissionStatus().setPermissionsPending(false);
    })};
}

QList<QMetaObject::Connection> wireHotkeys(AppState& state, HotkeyManager& hotkeys)
{
    QPointer<AppState> s(&state);
    HotkeyManager* h = &hotkeys;
    auto update = [s, h] {
        if (!s)
            return;
        using Activity = HotkeyManager::DictationActivity;
        Activity activity = Activity::idle;
        switch (s->dictationStatus().dictationState().kind()) {
        case DictationState::Kind::idle: activity = Activity::idle; break;
        case DictationState::Kind::listening: activity = Activity::listening; break;
        case DictationState::Kind::processing: activity = Activity::processing; break;
        case DictationState::Kind::error: activity = Activity::error; break;
        }
        h->setAppStateValues(activity, s->dictationStatus().isListening(), s->readAloudStatus().isReading(), s->readAloudStatus().isGeneratingAudio());
    };
    QList<QMetaObject::Connection> c;
    c << onChanges(h, {{state.dictationStatus(), &DictationStatus::dictationStateChanged}, {state.dictationStatus(), &DictationStatus::isListeningChanged},
        {state.readAloudStatus(), &ReadAloudStatus::isReadingChanged}, {state.readAloudStatus(), &ReadAloudStatus::isGeneratingAudioChanged}}, update);
    update();
    hotkeys.log(QStringLiteral("Subscribed to AppState for ESC key handling"));
    return c;
}
