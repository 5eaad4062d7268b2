// Local GGUF generation against llama.cpp's own llama-bench on the same model and threads, and
// the time to first token of a follow-up prompt with key-value prefix reuse against a cold one.
//
// The model is a random-weight model of a realistic size (the shape of a 0.5B-parameter
// Qwen-style model, quantized to Q4_0), written once into the runtime cache.
#include "Models/LlamaModel.h"
#include "common/BenchModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sched.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int generated = 64;

int activeCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : int(std::thread::hardware_concurrency());
}

using BenchModel::run;

QString ensureModel()
{
    return BenchModel::ensure(QStringLiteral(QUORVEL_BENCH_MODEL_DIR), QStringLiteral(QUORVEL_BENCH_BIN_DIR),
                              QStringLiteral(QUORVEL_LLAMA_TOOLS_DIR));
}

double llamaBenchTokensPerSecond(const QString& model, int threads)
{
    QByteArray out;
    if (!run(QStringLiteral(QUORVEL_LLAMA_TOOLS_DIR "/llama-bench"),
             {"-m", model, "-t", QString::number(threads), "-p", "0", "-n", QString::number(generated), "-r", "2",
              "-o", "json"},
             &out))
        return 0;
    const auto doc = QJsonDocument::fromJson(out);
    for (const auto& v : doc.array()) {
        const auto o = v.toObject();
        if (o.value("n_gen").toInt() == generated)
            return o.value("avg_ts").toDouble();
    }
    return 0;
}

// Our generation: the same decode path callers use (sampler chain included).
double ourTokensPerSecond(LlamaModel& model)
{
    const auto prompt = model.tokenize(QStringLiteral("Hello"), true, false).value();
    LlamaModel::RunParams p;
    p.maxTokens = generated;
    p.reuseCache = false;
    double best = 0;
    for (int rep = 0; rep < 2; ++rep) {
        int count = 0;
        Clock::time_point first;
        auto result = model.runGeneration(prompt, p, [&](const QString&) {
            if (count++ == 0)
                first = Clock::now();
        });
        const auto end = Clock::now();
        if (!result || count < 2)
            return 0;
        // Tokens after the first, over the time after the first: the decode rate, without prefill.
        const double seconds = std::chrono::duration<double>(end - first).count();
        best = std::max(best, double(count - 1) / seconds);
    }
    return best;
}

double timeToFirstTokenMs(LlamaModel& model, const std::vector<LlamaModel::Token>& tokens, bool reuse)
{
    LlamaModel::RunParams p;
    p.maxTokens = 1;
    p.reuseCache = reuse;
    const auto start = Clock::now();
    double ms = -1;
    model.runGeneration(tokens, p, [&](const QString&) {
        if (ms < 0)
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    });
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString path = ensureModel();
    if (path.isEmpty())
        return 1;
    const int threads = LlamaModel::threadCountFor(activeCores());

    auto created = LlamaModel::create(path, 2048);
    if (!created) {
        std::fprintf(stderr, "%s\n", qPrintable(created.error().description()));
        return 1;
    }
    LlamaModel& model = **created;

    // (a) generation speed
    const double reference = llamaBenchTokensPerSecond(path, threads);
    const double ours = ourTokensPerSecond(model);
    const double ratio = reference > 0 ? ours / reference : 0;
    std::printf("llama generation, %d tokens, %d threads: ours %.1f tok/s, llama-bench %.1f tok/s, ratio %.3f (goal >= 0.95) %s\n",
                generated, threads, ours, reference, ratio, ratio >= 0.95 ? "MET" : "MISSED");

    // (b) time to first token of a follow-up sharing a 1,000-token prefix
    QString text;
    std::vector<LlamaModel::Token> prefix;
    for (int i = 0; prefix.size() < 1000; ++i) {
        text += QStringLiteral("Sentence %1 of the meeting notes says the team agreed on the plan. ").arg(i);
        prefix = model.tokenize(text, true, false).value();
    }
    prefix.resize(1000);
    auto followUp = prefix;
    const auto question = model.tokenize(QStringLiteral(" What did the team agree on?"), false, false).value();
    followUp.insert(followUp.end(), question.begin(), question.end());

    std::vector<double> cold, warm;
    for (int rep = 0; rep < 3; ++rep) {
        cold.push_back(timeToFirstTokenMs(model, followUp, false));
        timeToFirstTokenMs(model, prefix, true); // the first prompt of the conversation
        warm.push_back(timeToFirstTokenMs(model, followUp, true));
        if (model.lastStats().reusedTokens != 1000)
            std::printf("warning: reused %lld tokens, expected 1000\n", (long long)model.lastStats().reusedTokens);
    }
    std::sort(cold.begin(), cold.end());
    std::sort(warm.begin(), warm.end());
    const double speedup = warm[1] > 0 ? cold[1] / warm[1] : 0;
    std::printf("llama follow-up TTFT (1000-token shared prefix + %zu new): cold %.1f ms, with prefix reuse %.1f ms, "
                "speed-up %.1fx (goal >= 5) %s\n",
                question.size(), cold[1], warm[1], speedup, speedup >= 5 ? "MET" : "MISSED");
    return 0;
}
