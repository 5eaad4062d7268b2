#include "App/DictationOverlayBinder.h"

#include "State/AppState.h"
#include "Base/FloatingPanel.h"
#include "Dictation/NemotronSTTEngine.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/WhisperSTTEngine.h"

DictationOverlayBinder::DictationOverlayBinder(AppState& state, DictationOverlayView* view, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_view(view)
{
    onChanges(this, {{state.dictationStatus(), &DictationStatus::dictationStateChanged}, {state.dictationStatus(), &DictationStatus::processingStatusChanged},
        {state.dictationStatus(), &DictationStatus::currentTranscriptChanged}, {state.dictationStatus(), &DictationStatus::audioLevelChanged},
        {state.dictationStatus(), &DictationStatus::transcriptionModeChanged}, {state.dictationSettings(), &DictationSettings::compactOverlayChanged},
        {state.modelSelection(), &ModelSelection::selectedSTTModelChanged}}, [this] { refresh(); });
    refresh();
}

DictationOverlayView::State DictationOverlayBinder::stateFrom(const AppState& s)
{
    using Phase = DictationOverlayView::Phase;
    DictationOverlayView::State v;
    v.selectedSTTModel = s.modelSelection().selectedSTTModel();
    v.compactOverlay = s.dictationSettings().compactOverlay();
    switch (s.dictationStatus().dictationState().kind()) {
    case DictationState::Kind::idle: v.phase = Phase::idle; break;
    case DictationState::Kind::listening: v.phase = Phase::listening; break;
    case DictationState::Kind::processing: v.phase = Phase::processing; break;
    case DictationState::Kind::error: v.phase = Phase::error; break;
    }
    v.errorMessage = s.dictationStatus().dictationState().message();
    v.processingStatus = s.dictationStatus().processingStatus();
    v.currentTranscript = s.dictationStatus().currentTranscript();
    v.audioLevel = s.dictationStatus().audioLevel();
    v.agentMode = s.dictationStatus().transcriptionMode() == TranscriptionMode::agent;
    return v;
}

void DictationOverlayBinder::refresh()
{
    if (!m_view)
        return;
    auto state = stateFrom(m_state);
    if (m_watchEngines)
        fillEngineStates(state);
    m_view->setState(state);
}

void DictationOverlayBinder::fillEngineStates(DictationOverlayView::State& v)
{
    const auto& whisper = WhisperSTTEngine::shared();
    v.whisper = {whisper.isLoaded(), whisper.isTranscribing(), whisper.loadingProgress(), whisper.loadingStatus(),
                 whisper.isDownloading(), whisper.transcriptionProgress()};
    const auto& parakeet = ParakeetSTTEngine::shared();
    v.parakeet = {parakeet.isLoaded(), parakeet.isTranscribing(), parakeet.loadingProgress(), parakeet.loadingStatus(), false, 0};
    const auto& nemotron = NemotronSTTEngine::shared();
    v.nemotron = {nemotron.isLoaded(), nemotron.isTranscribing(), nemotron.loadingProgress(), nemotron.loadingStatus(), false, 0};
}

void DictationOverlayBinder::watchEngines()
{
    m_watchEngines = true;
    auto& whisper = WhisperSTTEngine::shared();
    for (auto signal : {&WhisperSTTEngine::isLoadedChanged, &WhisperSTTEngine::isTranscribingChanged,
                        &WhisperSTTEngine::isDownloadingChanged, &WhisperSTTEngine::loadingProgressChanged,
                        &WhisperSTTEngine::loadingStatusChanged, &WhisperSTTEngine::transcriptionProgressChanged})
        connect(&whisper, signal, this, &DictationOverlayBinder::refresh, Qt::QueuedConnection);
    auto& parakeet = ParakeetSTTEngine::shared();
    for (auto signal : {&ParakeetSTTEngine::isLoadedChanged, &ParakeetSTTEngine::isTranscribingChanged,
                        &ParakeetSTTEngine::loadingProgressChanged, &ParakeetSTTEngine::loadingStatusChanged})
        connect(&parakeet, signal, this, &DictationOverlayBinder::refresh, Qt::QueuedConnection);
    auto& nemotron = NemotronSTTEngine::shared();
    for (auto signal : {&NemotronSTTEngine::isLoadedChanged, &NemotronSTTEngine::isTranscribingChanged,
                        &NemotronSTTEngine::loadingProgressChanged, &NemotronSTTEngine::loadingStatusChanged})
        connect(&nemotron, signal, this, &DictationOverlayBinder::refresh, Qt::QueuedConnection);
    refresh();
}

DictationOverlayView* DictationOverlayBinder::install(AppState& state, FloatingPanel* panel)
{
    auto* view = new DictationOverlayView;
    panel->setContent(view);
    auto* binder = new DictationOverlayBinder(state, view, view);
    binder->watchEngines();
    return view;
}
