#include "State/AppWiringMeetings.h"

#include "State/AppState.h"
#include "Meetings/DiarizationEngine.h"
#include "Meetings/MeetingRecorder.h"
#include "Meetings/MeetingSummarizer.h"

#include <QPointer>

QList<QMetaObject::Connection> wireMeetings(AppState& state)
{
    QPointer<AppState> self(&state);
    // Recordings are labelled live by the shared diarization engine's streaming diarizer.
    MeetingRecorder::shared().setDiarizer(&DiarizationEngine::shared());
    return {QObject::connect(&MeetingSummarizer::shared(), &MeetingSummarizer::modelSelectorRequested, &state, [self] {
        if (self)
            self->setShowLLMModelSelector(true);
    })};
}
