#include "App/AppWiringTextProcessing.h"

#include "App/AppState.h"
#include "Platform/SharedRegistry.h"
#include "System/TextInjectionService.h"
#include "TextProcessing/CreativeMediaService.h"
#include "TextProcessing/TextProcessingService.h"

#include <QPointer>

namespace {
/// Pastes through the text injection, which restores every clipboard format afterwards.
class InjectionPaste : public CreativeMediaService::Commands {
public:
    bool pasteText(const QString& text, const QString&) override
    {
        TextInjectionService::shared().pasteText(text, true);
        return true;
    }
    // There is no system emoji picker on the Linux desktop to open.
    bool openEmojiPicker(const QString&) override { return false; }
};
} // namespace

QList<QMetaObject::Connection> wireTextProcessing(AppState& state)
{
    QPointer<AppState> self(&state);
    auto& service = SharedRegistry::install<TextProcessingService>(std::make_unique<TextProcessingService>([self] {
        TextProcessingService::Inputs inputs;
        if (self)
            inputs.selectedLLMModel = self->selectedLLMModel();
        return inputs;
    }));
    static InjectionPaste paste;
    CreativeMediaService::shared().setCommands(&paste);
    return {QObject::connect(&service, &TextProcessingService::modelSelectorRequested, &state, [self] {
        if (self)
            self->setShowLLMModelSelector(true);
    })};
}
