#include "State/AppWiringTextProcessing.h"

#include "State/AppState.h"
#include "Dictation/DictationEngine.h"
#include "AutoComplete/UserEntityProfile.h"
#include "Platform/BackgroundWork.h"
#include "Platform/Clock.h"
#include "Platform/DesktopWaits.h"
#include "Platform/SharedRegistry.h"
#include "Platform/Workspace.h"
#include "System/TextInjectionService.h"
#include "TextProcessing/CreativeMediaService.h"
#include "TextProcessing/TextProcessingService.h"
#include "TextProcessing/TranscriptCleanup.h"
#include "Platform/WorkPool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <memory>
#include <utility>

namespace {
ImagePanelOpener& imagePanelOpener()
{
    static ImagePanelOpener opener;
    return opener;
}

/// How long the paste waits for the app to be brought forward.
constexpr std::chrono::milliseconds bringForwardDeadline{2000};

/// Brings the app with the bundle identifier to the front, unless it is there already, then
/// runs `then` on the main thread. The questions to the X server (which app is in front, which
/// window is the app's, the activation) are asked on a desktop-wait thread: another client may
/// hold the server for as long as it pleases. `then` runs once they are done, or at the deadline.
void bringForward(const QString& bundleId, std::function<void()> then = {})
{
    if (bundleId.isEmpty()) {
        if (then)
            then();
        return;
    }
    Workspace* workspace = &Workspace::shared();
    BackgroundWork::runWithin<bool>(QCoreApplication::instance(), Clock::shared(), bringForwardDeadline, [workspace, bundleId] {
        const auto front = workspace->frontmostApplication();
        if (!front || front->bundleIdentifier != bundleId)
            if (const auto app = workspace->runningApplication(bundleId))
                return workspace->activate(*app);
        return true;
    }, [then = std::move(then)](std::optional<bool>) {
        if (then)
            then();
    }, &DesktopWaits::pool());
}

/// Pastes through the text injection, which restores every clipboard format afterwards.
class InjectionPaste : public CreativeMediaService::Commands {
public:
    bool pasteText(const QString& text, const QString& bundleId) override
    {
        bringForward(bundleId, [text] { TextInjectionService::shared().pasteText(text, true); });
        return true;
    }
    // There is no system emoji picker on the Linux desktop to open.
    bool openEmojiPicker(const QString&) override { return false; }
    bool pasteImage(const QImage& image, const QString& bundleId) override
    {
        // The app forward first, then the picture on the clipboard and the paste keys 0.15 s
        // later: sent while the activation still waited for the X server, the keys could reach
        // whichever app had the focus before it.
        bringForward(bundleId, [image] { TextInjectionService::shared().pasteImage(image, true); });
        return true;
    }
    bool showImagePanel(const QString& prompt, const QString& bundleId) override
    {
        return imagePanelOpener() && imagePanelOpener()(prompt, bundleId);
    }
};
} // namespace

void setImagePanelOpener(ImagePanelOpener opener)
{
    imagePanelOpener() = std::move(opener);
}

QList<QMetaObject::Connection> wireTextProcessing(AppState& state)
{
    QPointer<AppState> self(&state);
    auto& service = SharedRegistry::install<TextProcessingService>(std::make_unique<TextProcessingService>([self] {
        TextProcessingService::Inputs inputs;
        if (self)
            inputs.selectedLLMModel = self->modelSelection().selectedLLMModel();
        // The names the user writes in the app go in front of a rewrite's instructions.
        inputs.knownEntitiesSection = [](const QString& bundleId) {
            return UserEntityProfile::promptSection(UserEntityProfile::shared().entities(bundleId, 5));
        };
        return inputs;
    }));
    static InjectionPaste paste;
    CreativeMediaService::shared().setCommands(&paste);
    // The clean-up's rules (a few hundred Unicode patterns) are compiled on first use, which
    // held the main thread for a quarter of a second in the first dictation: they are compiled
    // now, on a worker (the tables are built once, whichever thread asks first).
    WorkPool::instance()->start([] {
        TranscriptCleanup::cleanTranscript(QStringLiteral("um so the first words"), true, true, QStringLiteral("en-US"));
    });
    auto hintShown = std::make_shared<bool>(false);
    return {QObject::connect(&service, &TextProcessingService::modelSelectorRequested, &state, [self, hintShown] {
                if (!self)
                    return;
                // A dictation's text is on its way into another app: the picker would take the
                // focus from it, so the choice is offered (once a run) by a hint that takes none.
                // Stop All sets the state to idle at once while the text is still on its way:
                // the engine knows whether a dictation is still being delivered.
                const DictationEngine* engine = self->dictationEngine();
                if (self->dictationStatus().dictationState().kind() != DictationState::Kind::idle || (engine && engine->isDelivering())) {
                    if (!std::exchange(*hintShown, true))
                        self->notices().setShowModelChoiceHint(true);
                    return;
                }
                self->windowState().setShowLLMModelSelector(true);
            }),
            // ... and the names of each rewritten text are learned for its app.
            QObject::connect(&service, &TextProcessingService::personalizationSucceeded, &state,
                             [](const QString& text, const QString& bundleId) {
                                 UserEntityProfile::shared().learnEntities(UserEntityProfile::extractEntities({text}, 5), bundleId);
                             })};
}
