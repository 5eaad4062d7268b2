#include "AutoComplete/SuggestionGenerator.h"

#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/SuggestionTextChecks.h"
#include "Models/ModelDefinition.h"
#include "Models/ModelManager.h"
#include "Models/ProcessMemory.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Models/SettingsTable.h"
#include "AutoComplete/SettingsTable.h"
#include "Platform/SharedRegistry.h"

using namespace SuggestionTextChecks;
using Level = AutoCompleteLog::Level;

struct SuggestionGenerator::Request {
    QString before;
    bool fromDictation = false;
    std::optional<QString> bundleId;
    Inputs inputs;
    QString modelId;
    PromptContext context;
    double startSeconds = 0;
    double acquireStart = 0;
    double acquireMs = 0;
    double generationStart = 0;
    double streamStart = 0;
    Timings timings;
    std::function<void(QString)> completion;
    LlamaStream stream;
    std::shared_ptr<LlamaModel> model;
    QString raw;
    bool done = false;
};

SuggestionGenerator::Dependencies SuggestionGenerator::defaultDependencies()
{
    Dependencies env;
    env.inputs = [] {
        SettingsStore& s = SettingsStore::shared();
        Inputs in;
        in.baseModelDownloaded = ModelManager::shared().isModelDownloaded(QString::fromLatin1(baseModelId));
        in.selectedLLMModel = s.value(Settings::selectedLLMModel);
        in.allowMidLine = s.value(Settings::autoCompleteAllowMidLine);
        in.multiLine = s.value(Settings::autoCompleteMultiLine);
        in.maxWords = s.value(Settings::autoCompleteMaxWords);
        in.languageCode = PromptAssembly::currentLanguageCode();
        return in;
    };
    env.buildContext = [](const QString& before, const std::optional<QString>&, std::function<void(PromptContext)> done) {
        done(PromptContext{QString(), before, QString()});
    };
    env.loadModel = [](const QString& id, LlamaContainerCache::Completion done) {
        LlamaContainerCache::shared().loadModel(id, std::move(done));
    };
    env.findModel = [](const QString& id) -> std::optional<ModelInfo> {
        const auto def = ModelDefinition::find(id);
        if (!def)
            return std::nullopt;
        return ModelInfo{def->id, def->size};
    };
    env.residentMiB = [] { return qint64(ProcessMemory::appMemoryMB()); };
    return env;
}

SuggestionGenerator::SuggestionGenerator(Dependencies env, QObject* parent)
    : QObject(parent), m_env(std::move(env)), m_clock(m_env.clock ? m_env.clock : &Clock::shared())
{
}

SuggestionGenerator::~SuggestionGenerator() { *m_alive = false; }

SuggestionGenerator& SuggestionGenerator::shared() { return SharedRegistry::get<SuggestionGenerator>(); }

QString SuggestionGenerator::modelNotDownloadedMessage(const QString& displayName)
{
    return QStringLiteral("\u201c%1\u201d isn\u2019t downloaded, so autocomplete can\u2019t suggest yet. Open Models to "
                          "download it.")
        .arg(displayName);
}

double SuggestionGenerator::elapsedMs(double since) const { return (m_clock->monotonicSeconds() - since) * 1000.0; }

void SuggestionGenerator::generate(const QString& textBeforeCursor, bool fromDictation,
                                   const std::optional<QString>& appBundleId, std::function<void(QString)> completion)
{
    auto request = std::make_shared<Request>();
    request->before = sanitizeTypedText(m_window.window(textBeforeCursor));
    request->fromDictation = fromDictation;
    request->bundleId = appBundleId;
    request->inputs = m_env.inputs ? m_env.inputs() : Inputs{};
    request->modelId = request->inputs.baseModelDownloaded ? QString::fromLatin1(baseModelId)
                                                           : request->inputs.selectedLLMModel;
    request->completion = std::move(completion);
    request->startSeconds = m_clock->monotonicSeconds();

    m_env.buildContext(request->before, appBundleId, [this, alive = m_alive, request](PromptContext context) {
        if (!*alive)
            return;
        request->timings.contextMs = elapsedMs(request->startSeconds);
        request->context = std::move(context);
        if (!request->fromDictation && !isAtLineEnd(request->context.after) && !request->inputs.allowMidLine) {
            m_cleaner.suppress(SuppressionReason::midLineSuppressed, QStringLiteral("caret is mid-line; after-cursor has same-line text"));
            request->completion(QString());
            return;
        }
        if (request->modelId.isEmpty()) {
            fallback(request);
            return;
        }
        AutoCompleteLog::log(QStringLiteral("Auto-complete: trying local llama.cpp model..."), Level::info);
        runLocal(request);
    });
}

void SuggestionGenerator::runLocal(std::shared_ptr<Request> request)
{
    request->acquireStart = m_clock->monotonicSeconds();
    m_env.loadModel(request->modelId, [this, alive = m_alive, request](const LlamaContainerCache::LoadResult& result) {
        if (!*alive)
            return;
        if (!result) {
            const auto* cacheError = std::get_if<LlamaContainerCache::CacheError>(&result.error());
            const bool notDownloaded = cacheError && cacheError->kind == LlamaContainerCache::CacheError::Kind::modelNotDownloaded;
            failLocal(request, LlamaContainerCache::describe(result.error()), notDownloaded,
                      cacheError ? cacheError->displayName : QString());
            return;
        }
        request->acquireMs = elapsedMs(request->acquireStart);
        request->timings.acquireMs = request->acquireMs;
        std::shared_ptr<LlamaModel> model = *result;
        model->prewarmTokenHealingIndex();
        request->generationStart = m_clock->monotonicSeconds();
        runForm(request, model);
    });
}

void SuggestionGenerator::runForm(std::shared_ptr<Request> request, std::shared_ptr<LlamaModel> model)
{
    const double assembleStart = m_clock->monotonicSeconds();
    const Inputs& in = request->inputs;
    const LlamaModel::Sampling sampling = PromptAssembly::sampling(in.maxWords);

    const std::optional<ModelInfo> definition = m_env.findModel ? m_env.findModel(request->modelId) : std::nullopt;
    const PromptContext& context = request->context;
    SentRequest sent;
    sent.sampling = sampling;
    if (definition && definition->id == QLatin1String(baseModelId)) {
        sent.form = SentRequest::Form::plainContinuation;
        sent.prompt = PromptAssembly::plainContinuation(context.notes, context.before);
        sent.stop = {QStringLiteral("\n")};
        sent.reuseCache = true;
        sent.tokenHealing = true;
        AutoCompleteLog::log(QStringLiteral("Auto-complete (plain continuation): prompt=%1c prefix=%2c")
                                 .arg(scalars(sent.prompt).size())
                                 .arg(scalars(context.before).size()));
        request->stream = model->completionStream(sent.prompt, sampling, sent.stop, true, true);
    } else if (model->supportsFIM()) {
        const PromptAssembly::FillInMiddle fim = PromptAssembly::fillInMiddle(context, in.languageCode);
        sent.form = SentRequest::Form::fillInMiddle;
        sent.prompt = fim.prefix;
        sent.suffix = fim.suffix;
        AutoCompleteLog::log(QStringLiteral("Auto-complete (FIM): prefix=%1c suffix=%2c")
                                 .arg(scalars(fim.prefix).size())
                                 .arg(scalars(fim.suffix).size()));
        AutoCompleteLog::log(PromptAssembly::promptBuiltLine(fim.display()));
        request->stream = model->fimCompletionStream(fim.prefix, fim.suffix, sampling);
    } else {
        const bool small = definition && definition->size < 600000000;
        const PromptAssembly::Chat chat = PromptAssembly::chat(context, in.languageCode, small, request->bundleId);
        sent.form = small ? SentRequest::Form::chatSlim : SentRequest::Form::chat;
        sent.system = chat.system;
        sent.user = chat.user;
        sent.prefill = chat.prefill;
        AutoCompleteLog::log(QStringLiteral("Auto-complete (prefill%1): system=%2c user=%3c prefix=%4c")
                                 .arg(chat.tag)
                                 .arg(scalars(chat.system).size())
                                 .arg(scalars(chat.user).size())
                                 .arg(scalars(context.before).size()));
        AutoCompleteLog::log(PromptAssembly::promptBuiltLine(chat.display(context.before)));
        request->stream = model->chatStream(chat.system, chat.user, chat.prefill, sampling);
    }
    m_lastRequest = sent;
    request->model = model;
    m_inflight.push_back(request);

    // Read on the main thread; past the character cap the stream is cancelled. The callbacks
    // hold the request weakly (it owns the stream); it is released after its end.
    std::weak_ptr<Request> weak = request;
    request->timings.assembleMs = elapsedMs(assembleStart);
    request->streamStart = m_clock->monotonicSeconds();
    request->stream.subscribe(
        this,
        [this, weak](const QString& piece) {
            const auto r = weak.lock();
            if (!r || r->done)
                return;
            r->raw += piece;
            if (scalars(r->raw).size() > size_t(rawCharCap)) {
                r->done = true;
                r->timings.streamMs = elapsedMs(r->streamStart);
                r->stream.cancel();
                finishLocal(r, r->model, r->raw);
                release(r);
            }
        },
        [this, weak](const LlamaStreamState::End& end) {
            const auto r = weak.lock();
            if (!r || r->done)
                return;
            r->done = true;
            r->timings.streamMs = elapsedMs(r->streamStart);
            if (end.reason == LlamaStreamState::End::Reason::failed) {
                emit localModelUsed(r->modelId);
                failLocal(r, end.error, false, QString());
            } else {
                finishLocal(r, r->model, r->raw);
            }
            release(r);
        });
}

void SuggestionGenerator::release(const std::shared_ptr<Request>& request)
{
    QMetaObject::invokeMethod(this, [this, request] { std::erase(m_inflight, request); }, Qt::QueuedConnection);
}

void SuggestionGenerator::finishLocal(std::shared_ptr<Request> request, std::shared_ptr<LlamaModel> model, const QString& raw)
{
    const PromptContext& c = request->context;
    const double cleanStart = m_clock->monotonicSeconds();
    const QString cleaned = m_cleaner.cleanSuggestion(raw, c.before, c.notes, c.after,
                                                      {request->inputs.multiLine, request->inputs.maxWords});
    request->timings.cleanMs = elapsedMs(cleanStart);
    AutoCompleteLog::log(QStringLiteral("Auto-complete timing [model]: acquire/load=%1ms generate=%2ms")
                             .arg(request->acquireMs, 0, 'f', 0)
                             .arg(elapsedMs(request->generationStart), 0, 'f', 0));
    const LlamaModel::GenerationStats stats = model->lastStats();
    AutoCompleteLog::log(QStringLiteral("Auto-complete cache: prompt=%1 reused=%2 decoded=%3 prefill=%4ms total=%5ms posMin=%6")
                             .arg(stats.promptTokens)
                             .arg(stats.reusedTokens)
                             .arg(stats.decodedTokens)
                             .arg(stats.prefillMs, 0, 'f', 0)
                             .arg(stats.totalMs, 0, 'f', 0)
                             .arg(stats.cachePosMin));
    // The model's answer can repeat what the user typed: only its size reaches the log.
    AutoCompleteLog::log(QStringLiteral("Auto-complete (llama.cpp): output (%1 chars, %2 bytes)")
                             .arg(scalars(raw).size())
                             .arg(raw.toUtf8().size()));
    if (cleaned.isEmpty() && !raw.isEmpty())
        AutoCompleteLog::log(QStringLiteral("Auto-complete: suggestion empty after cleaning (raw was %1 chars)").arg(scalars(raw).size()),
                             Level::warning);
    emit localModelUsed(request->modelId);
    AutoCompleteLog::log(QStringLiteral("Auto-complete timing [TOTAL]: %1ms model=%2 RSS=%3MB (context build + model "
                                        "acquire + generate)")
                             .arg(elapsedMs(request->startSeconds), 0, 'f', 0)
                             .arg(request->modelId)
                             .arg(m_env.residentMiB ? m_env.residentMiB() : 0));
    m_lastTimings = request->timings;
    request->completion(cleaned);
}

void SuggestionGenerator::failLocal(std::shared_ptr<Request> request, const QString& description, bool notDownloaded,
                                    const QString& displayName)
{
    AutoCompleteLog::log(QStringLiteral("Auto-complete: local model failed (%1); trying Apple Intelligence fallback").arg(description),
                         Level::warning);
    if (notDownloaded)
        emit errorToastRequested(modelNotDownloadedMessage(displayName), QStringLiteral("llm-not-downloaded-") + request->modelId, 6.0);
    fallback(request);
}

void SuggestionGenerator::fallback(std::shared_ptr<Request> request)
{
    // No on-device system model on this desktop.
    AutoCompleteLog::log(QStringLiteral("Auto-complete: no local MLX result and Apple Intelligence unavailable"));
    request->completion(QString());
}

#include "moc_SuggestionGenerator.cpp"
