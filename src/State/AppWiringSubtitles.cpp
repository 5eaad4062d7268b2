#include "State/AppWiringSubtitles.h"

#include "State/AppState.h"
#include "Speech/ReadAloudEngine.h"
#include "Base/FloatingPanel.h"
#include "Subtitles/LiveSubtitleEngine.h"
#include "Subtitles/SubtitleOverlayView.h"

QList<QMetaObject::Connection> wireSubtitles(AppState& state)
{
    QList<QMetaObject::Connection> connections;
    ReadAloudEngine* readAloud = state.readAloudEngine();
    if (!readAloud)
        return connections;
    auto follow = [readAloud] {
        LiveSubtitleEngine::shared().setOwnPlaybackActive(readAloud->isReading() && !readAloud->isPaused());
    };
    connections << QObject::connect(readAloud, &ReadAloudEngine::isReadingChanged, &state, follow);
    connections << QObject::connect(readAloud, &ReadAloudEngine::isPausedChanged, &state, follow);
    return connections;
}

void installSubtitleOverlay(FloatingPanel* panel)
{
    if (!panel)
        return;
    auto* view = new SubtitleOverlayView;
    LiveSubtitleEngine& engine = LiveSubtitleEngine::shared();
    view->follow(engine);
    panel->setContent(view);
    QObject::connect(&engine, &LiveSubtitleEngine::isRunningChanged, panel, [panel](bool running) {
        if (running)
            panel->showPanel();
        else
            panel->hidePanel();
    });
}
