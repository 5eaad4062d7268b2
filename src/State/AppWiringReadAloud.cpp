#include "State/AppWiringReadAloud.h"

#include "State/AppState.h"
#include "Base/FloatingPanel.h"
#include "Meetings/MeetingProcessor.h"
#include "Speech/ReadAloudEngine.h"
#include "Speech/TTSOverlayView.h"

#include <QPointer>

void wireReadAloud(AppState& state, ReadAloudEngine& engine)
{
    QPointer<AppState> self(&state);
    engine.setStateChecks(
        [self] { return self && self->modelSelection().downloadedModels().contains(QLatin1String(AppState::kokoroModelId)); },
        [] { return MeetingProcessor::shared().recorder().isRecordingEngineActive(); });
    QObject::connect(&engine, &ReadAloudEngine::chunkInfoChanged, &state, [self](const QString& info) {
        if (self)
            self->setTtsChunkInfo(info);
    });
}

TTSOverlayView* installReadAloudOverlay(AppState& state, FloatingPanel* panel)
{
    auto* view = new TTSOverlayView;
    panel->setContent(view);
    QPointer<AppState> self(&state);
    auto refresh = [self, view] {
        if (!self)
            return;
        view->setState({self->isGeneratingAudio(), self->isReading(), self->readingProgress(), self->ttsChunkInfo(), self->dictationSettings().compactOverlay()});
    };
    onChanges(view, {{state, &AppState::isGeneratingAudioChanged}, {state, &AppState::isReadingChanged},
        {state, &AppState::readingProgressChanged}, {state, &AppState::ttsChunkInfoChanged},
        {state.dictationSettings(), &DictationSettings::compactOverlayChanged}}, refresh);
    view->onStop = [self] {
        if (self)
            self->stopAll();
    };
    refresh();
    return view;
}
