#include "State/AppWiringAgent.h"

#include "State/AppState.h"
#include "Assistant/AgentService.h"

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
    c << QObject::connect(&agent, &AgentService::resultCardRequested, s,
                          [s](const QString& title, const QString& content, const std::optional<QString>& original, const QString& kind) {
        s->setResultOverlayContent(AppState::AgentResultContent{title, content, original, kind});
        s->setShowResultOverlay(true);
    });
    c << QObject::connect(&agent, &AgentService::modelSelectorRequested, s, [s] { s->setShowLLMModelSelector(true); });
    c << QObject::connect(&agent, &AgentService::readAloudRequested, s, [s](const QString& text) { s->readAloud(text, std::nullopt, true); });
    // A newer card (from the dictation's own outcomes too) or a closed overlay drops a waiting command.
    c << QObject::connect(s, &AppState::resultOverlayContentChanged, &agent, [s, a] {
        if (!a || !a->pendingCommand())
            return;
        const auto& content = s->resultOverlayContent();
        if (!content || !a->isPendingCard(content->title, content->content))
            a->cancelPendingCommand();
    });
    c << QObject::connect(s, &AppState::showResultOverlayChanged, &agent, [s, a] {
        if (a && !s->showResultOverlay())
            a->cancelPendingCommand();
    });
    return c;
}
