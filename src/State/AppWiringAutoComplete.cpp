#include "State/AppWiringAutoComplete.h"

#include "State/AppState.h"
#include "Assistant/LiveSelectionReader.h"
#include "AutoComplete/AutoCompleteServices.h"
#include "AutoComplete/ContextCaptureService.h"
#include "AutoComplete/SuggestionGenerator.h"
#include "Models/LlamaContainerCache.h"
#include "Platform/AtSpiAccess.h"
#include "Platform/KeyCodes.h"
#include "Platform/StdoutLog.h"
#include "Platform/Workspace.h"
#include "System/HotkeyManager.h"

#include <QTimer>

AutoCompleteServices& wireAutoComplete(AppState& state, HotkeyManager* hotkeys, Workspace* workspace)
{
    AutoCompleteServices::Dependencies ports;
    ports.isListening = [&state] { return state.dictationStatus().isListening(); };
    ports.isSecureField = [](const AtSpiElement& e) { return LiveSelectionReader::isSecureField(e); };
    ports.consumedByHotkeys = [hotkeys](quint16 keyCode, quint64 flags) {
        if (!hotkeys || !hotkeys->autoCompleteActive())
            return false;
        const bool tab = keyCode == KeyCodes::tabKey && !(flags & (KeyCodes::controlFlag | KeyCodes::commandFlag));
        return tab || keyCode == KeyCodes::escapeKey;
    };
    auto* services = new AutoCompleteServices(state.settingsStore(), workspace ? *workspace : Workspace::shared(), ports, &state);
    AutoCompleteEngine* engine = &services->engine();

    // The transcript reaches the engine 1.5 s after it last changed.
    auto* transcriptDebounce = new QTimer(services);
    transcriptDebounce->setSingleShot(true);
    transcriptDebounce->setInterval(1500);
    QObject::connect(&state.dictationStatus(), &DictationStatus::currentTranscriptChanged, transcriptDebounce, qOverload<>(&QTimer::start));
    QObject::connect(transcriptDebounce, &QTimer::timeout, engine, [&state, engine] { engine->handleTranscriptChange(state.dictationStatus().currentTranscript()); });

    QObject::connect(&services->generator(), &SuggestionGenerator::errorToastRequested, &state,
                     [&state](const QString& message, const QString& key, double duration) { state.notices().showErrorToast(message, key, duration); });
    QObject::connect(&services->generator(), &SuggestionGenerator::localModelUsed, &state, [](const QString& id) {
        if (LlamaContainerCache::shared().loadedModelIds().contains(id))
            LlamaContainerCache::shared().markUsed(id);
    });
    QObject::connect(&services->capture(), &ContextCaptureService::vsCodeHintWanted, &state, [&state] {
        if (!state.notices().hasSeenVSCodeAxOnboarding() && !state.notices().showVSCodeAxHint())
            state.notices().setShowVSCodeAxHint(true);
    });
    QObject::connect(&services->capture(), &ContextCaptureService::googleDocsHintWanted, &state, [&state] {
        if (!state.notices().hasSeenGoogleDocsAxOnboarding() && !state.notices().showGoogleDocsAxHint())
            state.notices().setShowGoogleDocsAxHint(true);
    });

    if (hotkeys) {
        QObject::connect(engine, &AutoCompleteEngine::isActiveChanged, hotkeys, [hotkeys](bool active) { hotkeys->setAutoCompleteActive(active); });
        // A Tab the grab consumed accepts through the keystroke monitor, which records the text.
        QObject::connect(hotkeys, &HotkeyManager::acceptSuggestionRequested, engine, [services] { services->monitor().acceptSuggestion(); });
        QObject::connect(hotkeys, &HotkeyManager::dismissSuggestionRequested, engine, [engine] { engine->dismissSuggestion(); });
    }

    const auto follow = [&state, services] {
        if (state.autoCompleteState().autoCompleteEnabled() && state.autoCompleteState().isAvailable())
            services->start();
        else
            services->stop();
    };
    QObject::connect(&state.autoCompleteState(), &AutoCompleteState::autoCompleteEnabledChanged, services, follow);
    if (!state.autoCompleteState().isAvailable())
        StdoutLog::line(QStringLiteral("AutoComplete"), QStringLiteral("Off in this session: the desktop gives other apps no keystrokes or caret position (Wayland)"));
    else if (state.autoCompleteState().autoCompleteEnabled())
        services->start();
    return *services;
}
