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
    // The speed the user sets (the Read Aloud tab's slider, the settings) is the one read with.
    engine.setSpeechRate(float(state.readAloudStatus().speechRate()));
    QObject::connect(&state.readAloudStatus(), &ReadAloudStatus::speechRateChanged, &engine, [self, &engine] {
        if (self)
            engine.setSpeechRate(float(self->readAloudStatus().speechRate()));
    });
    QObject::connect(&engine, &ReadAloudEngine::chunkInfoChanged, &state, [self](const QString& info) {
        if (self)
            self->readAloudStatus().setTtsChunkInfo(info);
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
        view->setState({self->readAloudStatus().isGeneratingAudio(), self->readAloudStatus().isReading(), self->readAloudStatus().readingProgress(), self->readAloudStatus().ttsChunkInfo(), self->dictationSettings().compactOverlay()});
    };
    onChanges(view, {{state.readAloudStatus(), &ReadAloudStatus::isGeneratingAudioChanged}, {state.readAloudStatus(), &ReadAloudStatus::isReadingChanged},
        {state.readAloudStatus(), &ReadAloudStatus::readingProgressChanged}, {state.readAloudStatus(), &ReadAloudStatus::ttsChunkInfoChanged},
        {state.dictationSettings(), &DictationSettings::compactOverlayChanged}}, refresh);
    view->onStop = [self] {
        if (self)
            self->stopAll();
    };
    refresh();
    return view;
}
