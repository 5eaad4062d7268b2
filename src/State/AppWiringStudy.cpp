#include "State/AppWiringStudy.h"

#include "State/AppState.h"
#include "Study/StudyAIService.h"

#include <QPointer>

void wireStudy(AppState& state)
{
    QPointer<AppState> app(&state);
    StudyAIService::setSharedInputs([app]() -> StudyAIService::Inputs {
        if (!app)
            return {};
        return {app->modelSelection().selectedLLMModel()};
    });
}
