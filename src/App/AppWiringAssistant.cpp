#include "App/AppWiringAssistant.h"

#include "App/AppState.h"
#include "Assistant/AssistantLLM.h"

#include <QPointer>

void wireAssistant(AppState& state)
{
    QPointer<AppState> app(&state);
    AssistantLLM::setSharedInputs([app]() -> AssistantLLM::Inputs {
        if (!app)
            return {};
        return {app->selectedLLMModel(), app->downloadedModels()};
    });
}
