#include "State/AppWiringAssistant.h"

#include "State/AppState.h"
#include "Assistant/AssistantLLM.h"

#include <QPointer>

void wireAssistant(AppState& state)
{
    QPointer<AppState> app(&state);
    AssistantLLM::setSharedInputs([app]() -> AssistantLLM::Inputs {
        if (!app)
            return {};
        return {app->modelSelection().selectedLLMModel(), app->modelSelection().downloadedModels()};
    });
}
