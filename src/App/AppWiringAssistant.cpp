#include "App/AppWiringAssistant.h"

#include "App/AppState.h"
#include "App/WindowRegistry.h"
#include "Assistant/AssistantLLM.h"
#include "Assistant/LiveAssistantCommitter.h"
#include "UI/Assistant/AssistantApprovalsView.h"
#include "UI/Assistant/MessageDraftWindow.h"

#include <QPointer>

void wireAssistant(AppState& state)
{
    QPointer<AppState> app(&state);
    AssistantLLM::setSharedInputs([app]() -> AssistantLLM::Inputs {
        if (!app)
            return {};
        return {app->selectedLLMModel(), app->downloadedModels()};
    });
    LiveAssistantCommitter::setMessageComposer([](const QString& text) {
        auto* window = new MessageDraftWindow(text);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        window->raise();
        window->activateWindow();
        return true;
    });
    WindowRegistry::shared().registerWindow(QStringLiteral("assistant"), QStringLiteral("Assistant"),
                                            [](const QString&) -> QWidget* { return new AssistantApprovalsView(); });
}
