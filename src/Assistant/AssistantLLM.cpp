#include "Assistant/AssistantLLM.h"

#include "Base/DebugConsole.h"
#include "Models/LlamaContainerCache.h"
#include "Models/ModelDefinition.h"
#include "Platform/SettingsStore.h"
#include "Models/SettingsTable.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"
#include "Platform/WorkPool.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

const QString AssistantLLM::unavailableMessage =
    QStringLiteral("No on-device AI model is available. Download a local model in Settings → Models.");
const QString AssistantLLM::localFailedMessage =
    QStringLiteral("The local AI model could not answer. Try again, or pick another model in Settings → Models.");

namespace {
std::function<AssistantLLM::Inputs()>& sharedInputs()
{
    static std::function<AssistantLLM::Inputs()> inputs;
    return inputs;
}

void logAssistant(const QString& message, DebugConsole::LogLevel level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("Assistant"));
}
}

AssistantLLM::AssistantLLM(Dependencies environment, QObject* parent) : QObject(parent), m_env(std::move(environment)) {}

AssistantLLM& AssistantLLM::shared()
{
    return SharedRegistry::get<AssistantLLM>([] {
        Dependencies env;
        env.inputs = [] {
            if (sharedInputs())
                return sharedInputs()();
            // Before the app is wired: the stored choice, counted as downloaded when its file is there.
            Inputs in;
            in.selectedLLMModel = SettingsStore::shared().value(Settings::selectedLLMModel);
            if (!in.selectedLLMModel.isEmpty() && LlamaContainerCache::shared().isModelOnDisk(in.selectedLLMModel))
                in.downloadedModels.insert(in.selectedLLMModel);
            return in;
        };
        env.ggufFilename = [](const QString& id) -> std::optional<QString> {
            const auto definition = ModelDefinition::find(id);
            return definition ? definition->ggufFilename : std::nullopt;
        };
        return std::make_unique<AssistantLLM>(env);
    });
}

void AssistantLLM::setSharedInputs(std::function<Inputs()> inputs) { sharedInputs() = std::move(inputs); }

LlamaContainerCache& AssistantLLM::cache() const { return m_env.cache ? *m_env.cache : LlamaContainerCache::shared(); }

std::optional<QString> AssistantLLM::localModelID() const
{
    const Inputs in = m_env.inputs ? m_env.inputs() : Inputs{};
    if (in.selectedLLMModel.isEmpty() || !m_env.ggufFilename)
        return std::nullopt;
    const std::optional<QString> gguf = m_env.ggufFilename(in.selectedLLMModel);
    if (!gguf || gguf->isEmpty() || !in.downloadedModels.contains(in.selectedLLMModel))
        return std::nullopt;
    return in.selectedLLMModel;
}

void AssistantLLM::markLocalModelUsed()
{
    if (const auto id = localModelID())
        cache().markUsed(*id);
}

void AssistantLLM::generate(const AssistantGenerationRequest& request, std::function<void(AssistantGenerationOutcome)> done)
{
    const std::optional<QString> id = localModelID();
    if (!id) {
        logAssistant(QStringLiteral("Assistant: no on-device engine available"), DebugConsole::LogLevel::info);
        return done(AssistantGenerationOutcome::unavailable(unavailableMessage));
    }
    QPointer<AssistantLLM> self(this);
    LlamaContainerCache* cachePtr = &cache();
    cachePtr->loadModel(*id, [self, cachePtr, id = *id, request, done](const LlamaContainerCache::LoadResult& loaded) {
        if (!self)
            return;
        if (!loaded) {
            logAssistant(QStringLiteral("Assistant: local model failed: ") + LlamaContainerCache::describe(loaded.error()),
                         DebugConsole::LogLevel::warning);
            return done(AssistantGenerationOutcome::failed(localFailedMessage));
        }
        std::shared_ptr<LlamaModel> model = *loaded;
        const std::vector<LlamaModel::ChatMessage> messages{{QStringLiteral("system"), request.instructions},
                                                           {QStringLiteral("user"), request.input}};
        auto* watcher = new QFutureWatcher<std::expected<QString, LlamaModel::LlamaError>>(self);
        QObject::connect(watcher, &QFutureWatcherBase::finished, self, [self, watcher, cachePtr, id, done] {
            watcher->deleteLater();
            const auto answer = watcher->result();
            cachePtr->markUsed(id);
            if (!answer) {
                logAssistant(QStringLiteral("Assistant: local model failed: ") + answer.error().description(),
                             DebugConsole::LogLevel::warning);
                return done(AssistantGenerationOutcome::failed(localFailedMessage));
            }
            if (const auto text = usableText(*answer))
                return done(AssistantGenerationOutcome::generated(*text, AssistantEngine::localModel));
            done(AssistantGenerationOutcome::failed(localFailedMessage));
        });
        watcher->setFuture(QtConcurrent::run(WorkPool::instance(), [model, messages, maxTokens = request.maxTokens] {
            return model->generate(messages, maxTokens, 0.3f, 0.9f, 40, 1.05f);
        }));
    });
}

QString AssistantLLM::cleanOutput(const QString& text)
{
    QString out = text;
    const QString open = QStringLiteral("<think>"), close = QStringLiteral("</think>");
    for (;;) {
        const qsizetype start = out.indexOf(open);
        if (start < 0)
            break;
        const qsizetype end = out.indexOf(close, start + open.size());
        if (end < 0)
            break;
        out.remove(start, end + close.size() - start);
    }
    out = out.trimmed();
    if (out.startsWith(QStringLiteral("```"))) {
        QStringList lines = out.split(QLatin1Char('\n'));
        lines.removeFirst();
        if (!lines.isEmpty()) {
            QString last = lines.last();
            while (!last.isEmpty() && (last.front() == QLatin1Char(' ') || last.front() == QLatin1Char('\t')))
                last.remove(0, 1);
            if (last.startsWith(QStringLiteral("```")))
                lines.removeLast();
        }
        out = lines.join(QLatin1Char('\n')).trimmed();
    }
    return out;
}

bool AssistantLLM::looksLikeRefusal(const QString& text)
{
    if (TextUnits::graphemeCount(text) > 399)
        return false;
    static const char* const phrases[] = {"i cannot", "i can't", "i can not", "i'm unable", "i am unable",
                                          "i'm sorry, but i can", "sorry, i can't", "as an ai"};
    const QString lowered = text.toLower();
    for (const char* p : phrases)
        if (lowered.startsWith(QLatin1String(p)))
            return true;
    return false;
}

std::optional<QString> AssistantLLM::usableText(const QString& raw)
{
    const QString cleaned = cleanOutput(raw);
    if (cleaned.isEmpty() || looksLikeRefusal(cleaned))
        return std::nullopt;
    return cleaned;
}

#include "moc_AssistantLLM.cpp"
