#include "UI/Assistant/AssistantWindows.h"

#include "Base/WindowRegistry.h"
#include "Assistant/LiveAssistantCommitter.h"
#include "UI/Assistant/AssistantApprovalsView.h"
#include "UI/Assistant/MessageDraftWindow.h"
#include "UI/Assistant/WorkJournalWindow.h"

void installAssistantWindows()
{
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
    WorkJournalWindow::registerWindow();
}
