// Agent mode from a final transcript to its action, on the benchmarks' model (the shape of a
// 0.5B-parameter Qwen-style model, Q4_0, random weights): our agent generation (the action
// instructions with date, time and zone, the spoken request, the sampling agent mode uses)
// against llama.cpp's own generator (llama-completion) given the same prompt text, token count
// and threads, timed by its own counters (prompt read, decoding and sampling; its start-up is not
// charged to it). Goal: within 1.1x. Then a follow-up request with the same instructions, which
// reads only the new request thanks to the cached prefix, against the same request read cold.
// Goal: at least 3x faster. Run it pinned to a few cores (taskset -c 4-7) when the machine is
// shared.

#include "common/BenchStats.h"
#include "Assistant/AgentService.h"
#include "Models/LlamaModel.h"
#include "common/BenchModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
constexpr int generated = 32;
constexpr uint32_t contextSize = 8192;

int activeCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : int(std::thread::hardware_concurrency());
}

using BenchStats::median;

double msSince(Steady::time_point start)
{
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

double perfMs(const QString& log, const QString& name)
{
    const QRegularExpression re(QStringLiteral("common_perf_print:\\s+%1 =\\s+([0-9.]+) ms").arg(name));
    const auto m = re.match(log);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

/// llama-completion's own time for reading the prompt, decoding and sampling, in ms.
double referenceMs(const QString& model, const QString& prompt, int threads)
{
    QProcess proc;
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.start(QStringLiteral(QUORVEL_LLAMA_TOOLS_DIR "/llama-completion"),
               {"-m", model, "-p", prompt, "-n", QString::number(generated), "-t", QString::number(threads), "-tb",
                QString::number(threads), "-c", QString::number(contextSize), "-b", QString::number(LlamaModel::batchSizeFor(contextSize)),
                "--temp", "0.2", "--top-k", "40", "--top-p", "0.9", "--min-p", "0.05", "--repeat-penalty", "1.05", "--repeat-last-n", "64",
                "--samplers", "penalties;top_k;top_p;min_p;temperature", "-no-cnv", "--no-display-prompt", "--simple-io", "--perf",
                "--ignore-eos"});
    if (!proc.waitForFinished(30 * 60 * 1000) || proc.exitCode() != 0) {
        std::fprintf(stderr, "llama-completion failed:\n%s\n", proc.readAllStandardError().right(2000).constData());
        return -1;
    }
    const QString log = QString::fromUtf8(proc.readAllStandardError());
    const double prompt_ = perfMs(log, QStringLiteral("prompt eval time"));
    const double eval = perfMs(log, QStringLiteral("eval time"));
    const double sampling = perfMs(log, QStringLiteral("sampling time"));
    if (prompt_ < 0 || eval < 0 || sampling < 0)
        return -1;
    return prompt_ + eval + sampling;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString modelPath = BenchModel::ensure(QStringLiteral(QUORVEL_BENCH_MODEL_DIR), QStringLiteral(QUORVEL_BENCH_BIN_DIR),
                                                 QStringLiteral(QUORVEL_LLAMA_TOOLS_DIR));
    if (modelPath.isEmpty())
        return 1;
    const int threads = LlamaModel::threadCountFor(activeCores());
    // Runs of each side (the median counts); QUORVEL_BENCH_REPETITIONS changes it.
    const int repetitions = qEnvironmentVariableIsSet("QUORVEL_BENCH_REPETITIONS") ? std::max(1, qEnvironmentVariableIntValue("QUORVEL_BENCH_REPETITIONS")) : 5;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QString instructions = AgentService::actionInstructions(QDateTime::currentDateTimeUtc(), zone);
    const QString first = QStringLiteral("Request: Schedule lunch with Sam tomorrow at noon");
    const QString followUp = QStringLiteral("Request: Open the calendar app");

    // Ours, cold: a fresh model each time, the whole request.
    std::vector<double> ours, theirs, cold, warm;
    QString promptText;
    for (int r = 0; r < repetitions; ++r) {
        auto model = LlamaModel::create(modelPath, contextSize);
        if (!model) {
            std::fprintf(stderr, "could not load %s\n", qPrintable(modelPath));
            return 1;
        }
        promptText = (*model)->chatTemplate().format({{QStringLiteral("system"), instructions}, {QStringLiteral("user"), first}});
        auto start = Steady::now();
        if (!AgentService::runPrompt(**model, instructions, first, generated))
            return 1;
        ours.push_back(msSince(start));
        // The follow-up with the instructions cached ...
        start = Steady::now();
        if (!AgentService::runPrompt(**model, instructions, followUp, 1))
            return 1;
        warm.push_back(msSince(start));
        // ... and the same follow-up read cold.
        auto fresh = LlamaModel::create(modelPath, contextSize);
        if (!fresh)
            return 1;
        start = Steady::now();
        if (!AgentService::runPrompt(**fresh, instructions, followUp, 1))
            return 1;
        cold.push_back(msSince(start));
        theirs.push_back(referenceMs(modelPath, promptText, threads));
        std::printf("run %d: ours %.1f ms, llama-completion %.1f ms, follow-up cold %.1f ms, cached %.1f ms\n", r + 1, ours.back(),
                    theirs.back(), cold.back(), warm.back());
        std::fflush(stdout);
    }
    const double o = median(ours), t = median(theirs), c = median(cold), w = median(warm);
    std::printf("agent request, %d tokens: ours %.1f ms, llama-completion %.1f ms, ratio %.3f (goal <= 1.10)\n", generated, o, t,
                t > 0 ? o / t : 0);
    std::printf("follow-up request: cold %.1f ms, with cached instructions %.1f ms, speed-up %.2fx (goal >= 3)\n", c, w, w > 0 ? c / w : 0);
    const bool ok = t > 0 && o / t <= 1.10 && w > 0 && c / w >= 3.0;
    return ok ? 0 : 1;
}
