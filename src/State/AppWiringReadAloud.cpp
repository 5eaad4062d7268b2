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
        [self] { return self && self->downloadedModels().contains(QLatin1String(AppState::kokoroModelId)); },
        [] { return MeetingProcessor::shared().recorder().isRecordingEngineActive(); });
    // The speed the user sets (the Read Aloud tab's slider, the settings) is the one read with.
    engine.setSpeechRate(float(state.speechRate()));
    QObject::connect(&state, &AppState::speechRateChanged, &engine, [self, &engine] {
        if (self)
            engine.setSpeechRate(float(self->speechRate()));
    });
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
        view->setState({self->isGeneratingAudio(), self->isReading(), self->readingProgress(), self->ttsChunkInfo(), self->compactOverlay()});
    };
    for (auto signal : {&AppState::isGeneratingAudioChanged, &AppState::isReadingChanged, &AppState::readingProgressChanged,
                        &AppState::ttsChunkInfoChanged, &AppState::compactOverlayChanged})
        QObject::connect(&state, signal, view, refresh);
    view->onStop = [self] {
        if (self)
            self->stopAll();
    };
    refresh();
    return view;
}
