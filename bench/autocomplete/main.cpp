// Keystroke requests of autocomplete against bare llama.cpp: the user types the last 200
// characters of a 3,000-character text; each keystroke sends the generator's prompt (stable
// window, plain continuation, prefix reuse) to the model. The median prefill time of those
// requests is compared with llama.cpp prefilling the same prompts cold (fresh memory each
// time) on the same model and threads. Goal: 5x faster.
//
// The model is the GGUF bench's random-weight model of a realistic size (0.5B-parameter
// Qwen shape, Q4_0), written once into the runtime cache.
#include "AutoComplete/SuggestionGenerator.h"
#include "Models/LlamaModel.h"
#include "common/BenchModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <llama.h>
#include <vector>

namespace {

QString draft()
{
    const QStringList sentences = {
        QStringLiteral("The quarterly review went better than the team expected."),
        QStringLiteral("Sales in the northern region grew for the third month in a row."),
        QStringLiteral("We still need to settle the budget for the spring campaign."),
        QStringLiteral("Maria suggested moving the launch to the first week of April."),
        QStringLiteral("Everyone agreed that the new onboarding flow is much clearer.")};
    QString text;
    for (int i = 0; text.size() < 3000; ++i)
        text += sentences[i % sentences.size()] + (i % 4 == 3 ? QStringLiteral("\n") : QStringLiteral(" "));
    return text.left(3000);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

/// Prefill of `prompt` by llama.cpp alone, on a fresh memory, in milliseconds.
double coldPrefillMs(llama_context* ctx, const llama_vocab* vocab, const QString& prompt)
{
    const QByteArray utf8 = prompt.toUtf8();
    std::vector<llama_token> tokens(size_t(utf8.size()) + 8);
    const int n = llama_tokenize(vocab, utf8.constData(), int32_t(utf8.size()), tokens.data(), int32_t(tokens.size()), true, false);
    tokens.resize(size_t(std::max(0, n)));
    llama_memory_clear(llama_get_memory(ctx), true);
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < tokens.size(); at += 512) {
        const int32_t count = int32_t(std::min<size_t>(512, tokens.size() - at));
        if (llama_decode(ctx, llama_batch_get_one(tokens.data() + at, count)) != 0)
            return 0;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString path = BenchModel::ensure(QStringLiteral(QUORVEL_BENCH_MODEL_DIR), QStringLiteral(QUORVEL_BENCH_BIN_DIR),
                                            QStringLiteral(QUORVEL_LLAMA_TOOLS_DIR));
    if (path.isEmpty())
        return 1;
    auto created = LlamaModel::create(path, 2048);
    if (!created) {
        std::fprintf(stderr, "%s\n", qPrintable(created.error().description()));
        return 1;
    }
    std::shared_ptr<LlamaModel> model = *created;

    SuggestionGenerator::Environment env;
    env.inputs = [] {
        SuggestionGenerator::Inputs in;
        in.baseModelDownloaded = true;
        in.maxWords = 1; // prefill is what is measured: keep decoding short
        return in;
    };
    env.buildContext = [](const QString& before, const std::optional<QString>&, std::function<void(PromptContext)> done) {
        done(PromptContext{QStringLiteral("Right now: typing in Text Editor"), before, QString()});
    };
    env.loadModel = [&](const QString&, LlamaContainerCache::Completion done) { done(model); };
    env.findModel = [](const QString& id) { return std::optional(SuggestionGenerator::ModelInfo{id, 3000000000}); };
    env.residentMiB = [] { return qint64(0); };
    SuggestionGenerator generator(env);

    const QString text = draft();
    QStringList prompts;
    std::vector<double> ours;
    // Every 10th keystroke of the last 200 characters (each a request of its own).
    for (int typed = 2800; typed <= 3000; typed += 10) {
        bool done = false;
        generator.generate(text.left(typed), false, QStringLiteral("org.gnome.TextEditor"), [&](QString) { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (typed > 2800) // the first request fills the cache
            ours.push_back(model->lastStats().prefillMs);
        std::printf("request at %d characters: prefill %.1f ms, %lld of %lld prompt tokens reused\n", typed,
                    model->lastStats().prefillMs, (long long)model->lastStats().reusedTokens,
                    (long long)model->lastStats().promptTokens);
        std::fflush(stdout);
        prompts << generator.lastRequest()->prompt;
    }

    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 0;
    llama_model* bare = llama_model_load_from_file(path.toUtf8().constData(), modelParams);
    llama_context_params ctxParams = llama_context_default_params();
    ctxParams.n_ctx = 2048;
    ctxParams.n_batch = 512;
    const int threads = LlamaModel::threadCountFor(QThread::idealThreadCount());
    ctxParams.n_threads = threads;
    ctxParams.n_threads_batch = threads;
    llama_context* ctx = llama_init_from_model(bare, ctxParams);
    std::vector<double> cold;
    for (qsizetype i = 1; i < prompts.size(); ++i) {
        cold.push_back(coldPrefillMs(ctx, llama_model_get_vocab(bare), prompts[i]));
        std::printf("cold prefill %lld: %.1f ms\n", (long long)i, cold.back());
        std::fflush(stdout);
    }
    llama_free(ctx);
    llama_model_free(bare);

    const double oursMs = median(ours), coldMs = median(cold);
    const double ratio = oursMs > 0 ? coldMs / oursMs : 0;
    std::printf("autocomplete keystroke prefill (%zu requests over the last 200 of 3000 characters): median ours %.1f ms, "
                "llama.cpp cold %.1f ms, ratio %.1fx (goal >= 5x) %s\n",
                ours.size(), oursMs, coldMs, ratio, ratio >= 5 ? "PASS" : "BELOW GOAL");
    return 0;
}
