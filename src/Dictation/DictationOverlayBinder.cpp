#include "Dictation/DictationOverlayBinder.h"

#include "App/AppState.h"
#include "App/FloatingPanel.h"

DictationOverlayBinder::DictationOverlayBinder(AppState& state, DictationOverlayView* view, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_view(view)
{
    for (auto signal : {&AppState::dictationStateChanged, &AppState::processingStatusChanged,
                        &AppState::currentTranscriptChanged, &AppState::audioLevelChanged,
                        &AppState::transcriptionModeChanged, &AppState::compactOverlayChanged,
                        &AppState::selectedSTTModelChanged})
        connect(&state, signal, this, &DictationOverlayBinder::refresh);
    refresh();
}

DictationOverlayView::State DictationOverlayBinder::stateFrom(const AppState& s)
{
    using Phase = DictationOverlayView::Phase;
    DictationOverlayView::State v;
    v.selectedSTTModel = s.selectedSTTModel();
    v.compactOverlay = s.compactOverlay();
    switch (s.dictationState().kind()) {
    case DictationState::Kind::idle: v.phase = Phase::idle; break;
    case DictationState::Kind::listening: v.phase = Phase::listening; break;
    case DictationState::Kind::processing: v.phase = Phase::processing; break;
    case DictationState::Kind::error: v.phase = Phase::error; break;
    }
    v.errorMessage = s.dictationState().message();
    v.processingStatus = s.processingStatus();
    v.currentTranscript = s.currentTranscript();
    v.audioLevel = s.audioLevel();
    v.agentMode = s.transcriptionMode() == TranscriptionMode::agent;
    return v;
}

void DictationOverlayBinder::refresh()
{
    if (m_view)
        m_view->setState(stateFrom(m_state));
}

DictationOverlayView* DictationOverlayBinder::install(AppState& state, FloatingPanel* panel)
{
    auto* view = new DictationOverlayView;
    panel->setContent(view);
    new DictationOverlayBinder(state, view, view);
    return view;
}
