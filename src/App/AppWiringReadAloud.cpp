#include "App/AppWiringReadAloud.h"

#include "App/AppState.h"
#include "Speech/ReadAloudEngine.h"

#include <QPointer>

void wireReadAloud(AppState& state, ReadAloudEngine& engine)
{
    QPointer<AppState> self(&state);
    engine.setStateChecks(
        [self] { return self && self->downloadedModels().contains(QLatin1String(AppState::kokoroModelId)); },
        // No meeting recorder runs its own audio engine in this build yet.
        [] { return false; });
    QObject::connect(&engine, &ReadAloudEngine::chunkInfoChanged, &state, [self](const QString& info) {
        if (self)
            self->setTtsChunkInfo(info);
    });
}
