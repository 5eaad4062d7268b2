#include "App/AppWiringMeetings.h"

#include "App/AppState.h"
#include "Meetings/MeetingSummarizer.h"

#include <QPointer>

QList<QMetaObject::Connection> wireMeetings(AppState& state)
{
    QPointer<AppState> self(&state);
    return {QObject::connect(&MeetingSummarizer::shared(), &MeetingSummarizer::modelSelectorRequested, &state, [self] {
        if (self)
            self->setShowLLMModelSelector(true);
    })};
}
