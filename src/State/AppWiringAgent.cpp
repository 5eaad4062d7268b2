#include "State/AppWiringAgent.h"

#include "State/AppState.h"
#include "Assistant/AgentService.h"
#include "Server/ExtensionsManager.h"

#include <QFileInfo>
#include <QPointer>

QList<QMetaObject::Connection> wireAgent(AppState& state)
{
    return wireAgent(state, AgentService::shared());
}

QList<QMetaObject::Connection> wireAgent(AppState& state, AgentService& agent)
{
    QList<QMetaObject::Connection> c;
    AppState* s = &state;
    QPointer<AgentService> a(&agent);
    if (DictationEngine* engine = state.dictationEngine()) {
        DictationEngine::Agent handlers;
        handlers.handleAgentMode = [a](const QString& text, std::function<void(bool)> done) {
            if (!a)
                return done(false);
            a->handleAgentMode(text, std::move(done));
        };
        handlers.handleSelectedTextRequest = [a](const QString& request, const QString& selected, TonePreference tone,
                                                 std::function<void(std::optional<DictationEngine::SelectedTextResult>)> done) {
            if (!a)
                return done(std::nullopt);
            a->handleSelectedTextRequest(request, selected, tone, [done](std::optional<AgentService::SelectedTextResult> r) {
                if (!r)
                    return done(std::nullopt);
                done(DictationEngine::SelectedTextResult{r->text, r->kind});
            });
        };
        engine->setAgent(std::move(handlers));
    }
    // Installed, enabled extensions lend the agent their tools; the files are the file
    // manager's selection taken when the dictation started, else those copied there.
    agent.setExtensionTools(
        [](const QString& id) -> std::optional<QString> {
            for (const Extension& e : ExtensionsManager::shared().installedExtensions())
                if (e.id == id && e.isEnabled && QFileInfo(e.executable).isExecutable())
                    return e.executable;
            return std::nullopt;
        },
        [](const QString& id) -> std::optional<AgentToolRequests::ExtensionInfo> {
            if (const auto entry = ExtensionManifest::find(id))
                return AgentToolRequests::ExtensionInfo{entry->name, entry->debianPackage};
            return std::nullopt;
        });
    QPointer<AppState> weak(s);
    agent.setSelectedFiles([weak]() -> std::optional<QList<QUrl>> {
        if (weak && weak->capturedContext && weak->capturedContext->selectedFiles && !weak->capturedContext->selectedFiles->isEmpty())
            return *weak->capturedContext->selectedFiles;
        // What was copied when the request began: reading the selection since may have cleared
        // the clipboard for a copy of its own.
        if (weak && weak->capturedContext && !weak->capturedContext->copiedFiles.isEmpty())
            return weak->capturedContext->copiedFiles;
        return std::nullopt; // the agent reads what is copied now, off the main thread
    });
    c << QObject::connect(&agent, &AgentService::resultCardRequested, s,
                          [s](const QString& title, const QString& content, const std::optional<QString>& original, const QString& kind) {
        s->windowState().setResultOverlayContent(AppState::AgentResultContent{title, content, original, kind});
        s->windowState().setShowResultOverlay(true);
    });
    c << QObject::connect(&agent, &AgentService::modelSelectorRequested, s, [s] { s->windowState().setShowLLMModelSelector(true); });
    c << QObject::connect(&agent, &AgentService::readAloudRequested, s, [s](const QString& text) { s->readAloud(text, std::nullopt, true); });
    // A newer card (from the dictation's own outcomes too) or a closed overlay drops a waiting command.
    c << QObject::connect(&s->windowState(), &WindowState::resultOverlayContentChanged, &agent, [s, a] {
        if (!a || !a->pendingCommand())
            return;
        const auto& content = s->windowState().resultOverlayContent();
        if (!content || !a->isPendingCard(content->title, content->content))
            a->cancelPendingCommand();
    });
    c << QObject::connect(&s->windowState(), &WindowState::showResultOverlayChanged, &agent, [s, a] {
        if (a && !s->windowState().showResultOverlay())
            a->cancelPendingCommand();
    });
    return c;
}
