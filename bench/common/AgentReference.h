#pragma once
// What the agent benches share: llama-completion, llama.cpp's own generator, run on an agent
// request's prompt with agent mode's sampling and timed by its own counters, the seed both
// sides draw with, a model cache that knows only the benchmarks' model, the request both
// benches ask and the agent service set up to answer it.
// Header only (a folder without sources builds no benchmark).

#include "common/BenchModel.h"
#include "common/BenchWait.h"
#include "Assistant/AgentService.h"
#include "Models/LlamaContainerCache.h"
#include "Models/LlamaModel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <sched.h>
#include <thread>
#include <vector>

namespace AgentReference {

/// The id the benchmarks' model has in the cache `cacheEnvironment` gives.
inline const char* const modelId = "bench-agent-model";

inline int activeCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : int(std::thread::hardware_concurrency());
}

/// The seed a run derives from its prompt, so llama-completion draws with the same one.
inline uint32_t seedOf(const std::vector<LlamaModel::Token>& prompt)
{
    uint32_t h = 5381;
    for (LlamaModel::Token t : prompt)
        h = h * 31u + uint32_t(t);
    return h | 1u;
}

/// One of llama-completion's "common_perf_print" lines: its milliseconds and its count.
inline double perfMs(const QString& log, const QString& name, int* count = nullptr)
{
    const QRegularExpression re(QStringLiteral("common_perf_print:\\s+%1 =\\s+([0-9.]+) ms(?: /\\s+([0-9]+))?").arg(name));
    const auto m = re.match(log);
    if (count)
        *count = m.hasMatch() ? m.captured(2).toInt() : -1;
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

struct Run {
    double ms = 0;        ///< prompt read + decoding + sampling, by its own counters
    double promptMs = 0;  ///< of which the prompt read
    int promptTokens = 0;
    int sampledTokens = 0; ///< draws of its sampler chain
    int decodes = 0;       ///< single-token decodes after the prompt
    QString text;
};

/// llama-completion on the prompt text with agent mode's sampling, writing at most `generated`
/// tokens.
inline std::optional<Run> llamaCompletion(const QString& model, const QString& prompt, uint32_t seed, int threads, uint32_t contextSize,
                                          int generated)
{
    QProcess proc;
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.start(QStringLiteral(QUORVEL_LLAMA_TOOLS_DIR "/llama-completion"),
               {"-m", model, "-p", prompt, "-n", QString::number(generated), "-s", QString::number(seed), "-t", QString::number(threads),
                "-tb", QString::number(threads), "-c", QString::number(contextSize), "-b",
                QString::number(LlamaModel::batchSizeFor(contextSize)), "--temp", "0.2", "--top-k", "40", "--top-p", "0.9", "--min-p",
                "0.05", "--repeat-penalty", "1.05", "--repeat-last-n", "64", "--samplers", "penalties;top_k;top_p;min_p;temperature",
                "-no-cnv", "--no-display-prompt", "--simple-io", "--perf"});
    if (!proc.waitForFinished(30 * 60 * 1000) || proc.exitCode() != 0) {
        std::fprintf(stderr, "llama-completion failed:\n%s\n", proc.readAllStandardError().right(2000).constData());
        return std::nullopt;
    }
    const QString log = QString::fromUtf8(proc.readAllStandardError());
    Run r;
    const double promptMs = perfMs(log, QStringLiteral("prompt eval time"), &r.promptTokens);
    const double eval = perfMs(log, QStringLiteral("eval time"), &r.decodes);
    const double sampling = perfMs(log, QStringLiteral("sampling time"));
    // Its chain counts every token it accepts: the prompt's, then each one drawn.
    int accepted = -1;
    perfMs(log, QStringLiteral("samplers time"), &accepted);
    r.sampledTokens = accepted - r.promptTokens;
    if (promptMs < 0 || eval < 0 || sampling < 0 || accepted < 0 || r.decodes < 0) {
        std::fprintf(stderr, "llama-completion printed no timings\n");
        return std::nullopt;
    }
    r.ms = promptMs + eval + sampling;
    r.promptMs = promptMs;
    r.text = BenchModel::completionText(proc.readAllStandardOutput());
    return r;
}

/// The catalogue and models folder of a cache that knows only the benchmark model.
inline LlamaContainerCache::Dependencies cacheEnvironment(const QString& modelsDir, const QString& fileName)
{
    LlamaContainerCache::Dependencies env = LlamaContainerCache::defaultDependencies();
    env.find = [fileName](const QString& id) -> std::optional<LlamaContainerCache::CatalogueEntry> {
        if (id != QLatin1String(modelId))
            return std::nullopt;
        return LlamaContainerCache::CatalogueEntry{id, QStringLiteral("Bench"), fileName, std::nullopt};
    };
    env.modelsDirectory = [modelsDir] { return modelsDir; };
    return env;
}

/// Links the benchmarks' model into the models folder, where the cache looks for it; its file name.
inline QString placeModel(const QString& modelsDir, const QString& modelPath)
{
    QDir().mkpath(modelsDir + QLatin1Char('/') + QLatin1String(modelId));
    const QString fileName = QFileInfo(modelPath).fileName();
    QFile::link(modelPath, modelsDir + QLatin1Char('/') + QLatin1String(modelId) + QLatin1Char('/') + fileName);
    return fileName;
}

/// The model loaded through the cache (before any clock starts), its context empty; null when it
/// does not load.
inline std::shared_ptr<LlamaModel> loadModel(LlamaContainerCache& cache)
{
    std::shared_ptr<LlamaModel> model;
    bool loaded = false;
    cache.loadModel(QString::fromLatin1(modelId), [&](const LlamaContainerCache::LoadResult& result) {
        if (result)
            model = *result;
        else
            std::fprintf(stderr, "could not load the model: %s\n", qPrintable(LlamaContainerCache::describe(result.error())));
        loaded = true;
    });
    BenchWait::until([&] { return loaded; });
    return model;
}

/// What the user says, and the answer a trained model gives it: the random weights write no
/// action, so the answer step hands the parser this one after the model has run.
inline const QString spoken = QStringLiteral("Suggest a short name for my new project about rivers");
inline const QString trainedAnswer = QStringLiteral(R"({"action":"answer","text":"River Notes"})");
/// The result card the trained answer gives.
inline const QString answerCard = QStringLiteral("Answer: River Notes");

/// The agent's prompt for the spoken request (its instructions with today's date, time and
/// zone): its tokens, and the same as text for llama-completion.
struct Prompt {
    std::vector<LlamaModel::Token> tokens;
    QString text;
};
inline std::optional<Prompt> agentPrompt(LlamaModel& model)
{
    const QString instructions = AgentService::actionInstructions(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone());
    const std::vector<LlamaModel::ChatMessage> messages{{QStringLiteral("system"), instructions},
                                                        {QStringLiteral("user"), QStringLiteral("Request: ") + spoken}};
    auto tokens = model.tokenizeSegments(model.chatPromptSegments(messages), true);
    if (!tokens)
        return std::nullopt;
    return Prompt{std::move(*tokens), model.chatTemplate().format(messages)};
}

/// The agent service on the cache's model, writing at most `generated` tokens: the model's own
/// answer is kept in `raw` (and the time it came in `answeredAt`, when given) and the parser is
/// handed the trained answer.
inline AgentService::Dependencies agentEnvironment(LlamaContainerCache& cache, int generated, QString& raw,
                                                   std::chrono::steady_clock::time_point* answeredAt = nullptr)
{
    AgentService::Dependencies environment;
    environment.localModelID = [] { return std::optional<QString>(QString::fromLatin1(modelId)); };
    environment.cache = &cache;
    environment.maxTokens = generated;
    environment.answerStep = [&raw, answeredAt](const QString& answer) {
        if (answeredAt)
            *answeredAt = std::chrono::steady_clock::now();
        raw = answer;
        return trainedAnswer;
    };
    return environment;
}

/// A fresh cache and its model, loaded before any clock starts (the context empty), and the
/// agent's prompt on it.
struct Fresh {
    std::unique_ptr<LlamaContainerCache> cache;
    std::shared_ptr<LlamaModel> model;
    Prompt prompt;
};
inline std::optional<Fresh> freshModel(const QString& modelsDir, const QString& fileName)
{
    Fresh fresh;
    fresh.cache = std::make_unique<LlamaContainerCache>(cacheEnvironment(modelsDir, fileName));
    fresh.model = loadModel(*fresh.cache);
    if (!fresh.model)
        return std::nullopt;
    auto prompt = agentPrompt(*fresh.model);
    if (!prompt)
        return std::nullopt;
    fresh.prompt = std::move(*prompt);
    return fresh;
}
}
