// Agent mode from a final transcript to its dispatched action, on the benchmarks' model (the
// shape of a 0.5B-parameter Qwen-style model, Q4_0, random weights):
//   request: ours is the whole path a spoken request takes once the model is loaded: the agent
//            service's checks (utility rules, system and shell commands), the action
//            instructions with date, time and zone, the model's generation with agent mode's
//            sampling on a fresh context (the whole prompt is read), the parse of the answer and
//            the dispatch of the action (its result card shown). The random weights write no
//            action, so the answer step (the hook the tests use) hands the parser the answer a
//            trained model gives, after the model has run. Against llama.cpp's own generator
//            (llama-completion) given the same prompt text, seed, sampling, threads and token
//            limit, timed by its own counters (prompt read, decoding and sampling; its start-up
//            and model load are not charged to it, nor is ours). Both sides must read the same
//            number of prompt tokens and write the same text, token for token; otherwise the
//            run fails. Goal: within 1.1x.
//   follow-up: a second request with the same instructions, which reads only the new request
//            thanks to the cached prefix, against the same request read cold. Goal: at least 3x.
// Run it pinned to a few cores (taskset -c 4-7) when the machine is shared.

#include "common/AgentReference.h"
#include "common/BenchModel.h"
#include "common/BenchResult.h"
#include "common/BenchStats.h"
#include "common/BenchWait.h"
#include "Assistant/AgentService.h"
#include "Models/LlamaModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
constexpr int generated = 32;

using AgentReference::activeCores;
using AgentReference::seedOf;
using BenchStats::median;

double msSince(Steady::time_point start)
{
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

template <class Done>
void waitUntil(const Done& done)
{
    BenchWait::until(done);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("QUORVEL_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    const QString modelPath = BenchModel::ensure(QStringLiteral(QUORVEL_BENCH_MODEL_DIR), QStringLiteral(QUORVEL_BENCH_BIN_DIR),
                                                 QStringLiteral(QUORVEL_LLAMA_TOOLS_DIR));
    if (modelPath.isEmpty())
        return 1;
    const QString modelsDir = home.filePath(QStringLiteral("models"));
    const QString fileName = AgentReference::placeModel(modelsDir, modelPath);
    const int threads = LlamaModel::threadCountFor(activeCores());
    // Runs of each side (the median counts), in turns: the side that goes first changes from
    // run to run, so a busy moment of the machine falls on both alike. QUORVEL_BENCH_REPETITIONS
    // changes the count.
    const int repetitions = qEnvironmentVariableIsSet("QUORVEL_BENCH_REPETITIONS") ? std::max(1, qEnvironmentVariableIntValue("QUORVEL_BENCH_REPETITIONS")) : 9;
    using AgentReference::spoken;

    std::vector<double> ours, theirs, beforeRun, handBack, dispatch;
    for (int r = 0; r < repetitions; ++r) {
        // A fresh cache and model: loaded before the clock starts, its context empty.
        auto fresh = AgentReference::freshModel(modelsDir, fileName);
        if (!fresh)
            return 1;
        LlamaContainerCache& cache = *fresh->cache;
        const std::shared_ptr<LlamaModel>& model = fresh->model;

        // The same prompt text, seed and sampling for llama.cpp's generator.
        const QString& promptText = fresh->prompt.text;
        const auto seed = seedOf(fresh->prompt.tokens);
        std::optional<AgentReference::Run> reference;
        auto runReference = [&] {
            reference = AgentReference::llamaCompletion(modelPath, promptText, seed, threads, model->contextSize(), generated);
            return reference.has_value();
        };
        if (r % 2 && !runReference())
            return 1;

        QString raw;
        Steady::time_point answered, carded;
        AgentService agent(AgentReference::agentEnvironment(cache, generated, raw, &answered));
        QString card;
        QObject::connect(&agent, &AgentService::resultCardRequested, [&](const QString& title, const QString& content) {
            carded = Steady::now();
            card = title + QStringLiteral(": ") + content;
        });
        bool handled = false, finished = false;
        const auto start = Steady::now();
        agent.handleAgentMode(spoken, [&](bool ok) {
            handled = ok;
            finished = true;
        });
        waitUntil([&] { return finished; });
        ours.push_back(msSince(start));
        if (!handled || card != AgentReference::answerCard) {
            std::fprintf(stderr, "agent: the request was not dispatched (card \"%s\")\n", qPrintable(card));
            return 1;
        }
        const LlamaModel::GenerationStats stats = model->lastStats();
        if (!reference && !runReference())
            return 1;
        theirs.push_back(reference->ms);
        // Both read the same prompt, drew and decoded as many tokens and wrote the same text.
        const bool samePrompt = reference->promptTokens == stats.promptTokens && stats.reusedTokens == 0;
        const bool sameCounts = reference->sampledTokens == stats.sampledTokens && reference->decodes == stats.generatedDecodes;
        const bool sameText = !raw.isEmpty() && reference->text == raw;
        if (!BenchResult::sameOrFail("agent", samePrompt && sameCounts && sameText,
                                     QStringLiteral("%1 prompt tokens (%2 reused), %3 tokens drawn, %4 decoded: %5")
                                         .arg(stats.promptTokens)
                                         .arg(stats.reusedTokens)
                                         .arg(stats.sampledTokens)
                                         .arg(stats.generatedDecodes)
                                         .arg(raw),
                                     QStringLiteral("%1 prompt tokens, %2 tokens drawn, %3 decoded: %4")
                                         .arg(reference->promptTokens)
                                         .arg(reference->sampledTokens)
                                         .arg(reference->decodes)
                                         .arg(reference->text)))
            return 1;
        // Our stages beside the model's run: the request to the run's start (checks, instructions,
        // the loaded model from the cache, the worker thread, the prompt's tokens), the run's end
        // to the answer on the main thread, and from there to the result card (clean-up, parse,
        // dispatch).
        const double toRun = std::chrono::duration<double, std::milli>(stats.startedAt - start).count();
        const double back = std::chrono::duration<double, std::milli>(answered - stats.endedAt).count();
        const double toCard = std::chrono::duration<double, std::milli>(carded - answered).count();
        beforeRun.push_back(toRun);
        handBack.push_back(back);
        dispatch.push_back(toCard);
        std::printf("run %d: ours %.1f ms (request to the model's run %.2f; model run %.1f: prefill of %lld prompt tokens %.1f, %lld draws "
                    "%.1f, %lld decodes %.1f; back to the main thread %.2f; parse and card %.2f), llama-completion %.1f ms (prompt "
                    "%.1f, decodes and draws %.1f)\n",
                    r + 1, ours.back(), toRun, stats.totalMs, (long long)stats.promptTokens, stats.prefillMs, (long long)stats.sampledTokens,
                    stats.sampleMs, (long long)stats.generatedDecodes, stats.decodeMs, back, toCard, theirs.back(), reference->promptMs,
                    theirs.back() - reference->promptMs);
        std::fflush(stdout);
    }
    std::printf("  where ours goes beside the model's run, median ms: request to the run %.2f, back to the main thread %.2f, parse and "
                "card %.2f\n",
                median(beforeRun), median(handBack), median(dispatch));
    BenchResult::record(BenchResult::pairedTime(QStringLiteral("agent request"), ours, theirs, 1.10,
                                                QStringLiteral("spoken request to the dispatched action on a loaded model (checks, prompt, "
                                                               "generation on a fresh context, parse, result card) vs llama-completion's "
                                                               "own counters for the same prompt, seed, sampling and text; median of %1 "
                                                               "turns' ratios")
                                                    .arg(repetitions)));

    // Follow-up: the same instructions cached, against the same request read cold.
    const QString instructions = AgentService::actionInstructions(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone());
    const QString first = QStringLiteral("Request: ") + spoken;
    const QString followUp = QStringLiteral("Request: Open the calendar app");
    std::vector<double> cold, warm;
    for (int r = 0; r < repetitions; ++r) {
        auto model = LlamaModel::create(modelPath, 8192);
        auto fresh = LlamaModel::create(modelPath, 8192);
        if (!model || !fresh)
            return 1;
        if (!AgentService::runPrompt(**model, instructions, first, generated))
            return 1;
        auto start = Steady::now();
        const auto cached = AgentService::runPrompt(**model, instructions, followUp, 1);
        warm.push_back(msSince(start));
        const int64_t reused = (*model)->lastStats().reusedTokens;
        start = Steady::now();
        const auto read = AgentService::runPrompt(**fresh, instructions, followUp, 1);
        cold.push_back(msSince(start));
        if (!cached || !read || reused == 0 || (*fresh)->lastStats().reusedTokens != 0 || *cached != *read) {
            std::fprintf(stderr, "agent follow-up: the cached run (%lld tokens reused) and the cold run did not give the same token\n",
                         (long long)reused);
            return 1;
        }
    }
    BenchResult::record(BenchResult::pairedSpeedUp(QStringLiteral("agent follow-up"), warm, cold, 3.0,
                                                   QStringLiteral("a second request with the instructions cached vs the same request on a "
                                                                  "fresh context, the same first token; median of %1 turns' ratios")
                                                       .arg(repetitions)));
    return 0;
}
