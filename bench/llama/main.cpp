// Local GGUF generation against llama.cpp's own generator (llama-completion) with the same
// sampler settings, seed, prompt, threads, context and token count, and against llama.cpp's
// decodes alone of the same tokens in the same context as the ceiling (decode_ceiling.cxx), with
// llama-bench's decode-only rate beside it for scale and where the time of a token goes (each of
// our turns in a process of its own, as every reference run is: see ourTurns); then the
// time to first token of a
// follow-up prompt with key-value prefix reuse against a cold one. Run it pinned to a few cores
// (taskset -c 4-7) when the machine is shared.
//
// The model is a random-weight model of a realistic size (the shape of a 0.5B-parameter
// Qwen-style model, quantized to Q4_0), written once into the runtime cache.
#include "common/BenchResult.h"
#include "common/BenchStats.h"
#include "Models/LlamaModel.h"
#include "Models/LlamaSamplerChain.h"
#include "common/BenchModel.h"
#include "common/ThreadSched.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <llama.h>
#include <optional>
#include <random>
#include <cstdio>
#include <sched.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int generated = 64;
// Runs of each side; the median of the turns' ratios counts. On four pinned cores a fresh
// process decodes up to a sixth faster or slower than the last one (see ourTurns), a turn's
// ratio spreading by about 5 % either way: over 15 turns the median moved by two or three
// hundredths from one whole run to the next (0.94 to 1.01). Twice the turns narrow that.
constexpr int repetitions = 31;
// llama-bench decodes tokens of its own and is shown for scale only: the first turns run it.
constexpr int llamaBenchTurns = 7;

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

using BenchStats::median;

// The sampling of every generation run (the streams' defaults), given the same to llama.cpp's
// own generator below.
LlamaModel::RunParams runParams()
{
    LlamaModel::RunParams p;
    p.maxTokens = generated;
    p.reuseCache = false;
    p.stop = {QStringLiteral("<|im_end|>"), QStringLiteral("<|endoftext|>")}; // the chat format's stops
    return p;
}

// The seed a run derives from its prompt, so llama-completion draws with the same one.
uint32_t seedOf(const std::vector<LlamaModel::Token>& prompt)
{
    uint32_t h = 5381;
    for (LlamaModel::Token t : prompt)
        h = h * 31u + uint32_t(t);
    return h | 1u;
}

// llama-bench: decode only (no sampling, no text), shown for scale. One run of `generated`
// tokens (after its own warm-up), taken in turns with ours like llama-completion's. It cannot do
// the generators' work: it decodes tokens of its own that make no text, in a context it sizes to
// the tokens it makes (this build has no option for the context; its depth option fills the
// cache first, so every token attends over more cells). Hence the ceiling is
// bench_llama_ceiling's, below.
double llamaBenchTokensPerSecond(const QString& model, int threads)
{
    QByteArray out;
    if (!run(QStringLiteral(QUORVEL_LLAMA_TOOLS_DIR "/llama-bench"),
             {"-m", model, "-t", QString::number(threads), "-p", "0", "-n", QString::number(generated), "-r", "1", "-o",
              "json"},
             &out))
        return 0;
    const auto doc = QJsonDocument::fromJson(out);
    for (const auto& v : doc.array()) {
        const auto o = v.toObject();
        if (o.value("n_gen").toInt() != generated)
            continue;
        std::vector<double> samples;
        for (const auto& s : o.value("samples_ts").toArray())
            samples.push_back(s.toDouble());
        return samples.empty() ? o.value("avg_ts").toDouble() : median(samples);
    }
    return 0;
}

struct Completion {
    double decodeMsPerToken = 0;
    double sampleMsPerToken = 0;
    int sampledTokens = 0; ///< draws of its sampler chain
    QString text;
    double tokensPerSecond() const
    {
        const double ms = decodeMsPerToken + sampleMsPerToken;
        return ms > 0 ? 1000.0 / ms : 0;
    }
    /// Its decodes alone: the ceiling of any generator of these tokens in this context.
    double decodeTokensPerSecond() const { return decodeMsPerToken > 0 ? 1000.0 / decodeMsPerToken : 0; }
};

double perfValue(const QString& log, const QString& name, int* count = nullptr)
{
    // "common_perf_print:        eval time =   1234.56 ms /    64 runs ..."
    const QRegularExpression re(QStringLiteral("common_perf_print:\\s+%1 =\\s+([0-9.]+) ms(?: /\\s+([0-9]+))?").arg(name));
    const auto m = re.match(log);
    if (!m.hasMatch())
        return -1;
    if (count)
        *count = m.captured(2).toInt();
    return m.captured(1).toDouble();
}

// llama.cpp's own generator with our settings: the same prompt, seed, sampler stages in the same
// order (repetition penalty over 64 tokens, top-k, top-p, min-p, temperature, draw), context,
// batch, threads and token count. Its rate is one decode plus one sampling per token, from its
// own counters (so its start-up, printing and detokenising are not charged to it).
std::optional<Completion> llamaCompletion(const QString& model, int threads, uint32_t seed, const QString& prompt,
                                          uint32_t contextSize)
{
    const LlamaModel::RunParams p = runParams();
    QProcess proc;
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.start(QStringLiteral(QUORVEL_LLAMA_TOOLS_DIR "/llama-completion"),
               {"-m", model, "-p", prompt, "-n", QString::number(generated), "-t", QString::number(threads), "-tb",
                QString::number(threads), "-c", QString::number(contextSize), "-b",
                QString::number(LlamaModel::batchSizeFor(contextSize)), "-s", QString::number(seed), "--temp",
                QString::number(p.temperature), "--top-k", QString::number(p.topK), "--top-p", QString::number(p.topP),
                "--min-p", QString::number(p.minP), "--repeat-penalty", QString::number(p.repeatPenalty),
                "--repeat-last-n", "64", "--samplers", "penalties;top_k;top_p;min_p;temperature", "-no-cnv",
                "--no-display-prompt", "--simple-io", "--perf"});
    if (!proc.waitForFinished(30 * 60 * 1000) || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        std::fprintf(stderr, "llama-completion failed:\n%s\n", proc.readAllStandardError().right(2000).constData());
        return std::nullopt;
    }
    const QString log = QString::fromUtf8(proc.readAllStandardError());
    int evals = 0, accepted = 0, promptTokens = 0;
    const double evalMs = perfValue(log, QStringLiteral("eval time"), &evals);
    const double sampleMs = perfValue(log, QStringLiteral("sampling time"));
    perfValue(log, QStringLiteral("prompt eval time"), &promptTokens);
    // Its chain counts every token it accepts: the prompt's, then each one drawn.
    perfValue(log, QStringLiteral("samplers time"), &accepted);
    const int drawn = accepted - promptTokens;
    if (evalMs < 0 || sampleMs < 0 || evals < 1 || drawn < 1) {
        std::fprintf(stderr, "llama-completion printed no timings\n");
        return std::nullopt;
    }
    Completion c;
    c.decodeMsPerToken = evalMs / evals;
    c.sampleMsPerToken = sampleMs / drawn;
    c.sampledTokens = drawn;
    c.text = BenchModel::completionText(proc.readAllStandardOutput());
    return c;
}

// The ceiling: llama.cpp's decodes alone, back to back, of the tokens llama.cpp's own chain draws
// with our settings (the same tokens as ours when the texts are the same), in a context of the
// same size and batch, on as many threads, in a bare process (decode_ceiling.cxx).
struct Ceiling {
    double tokensPerSecond = 0;
    int decodes = 0;
    ThreadSched::Span sched; ///< of its decodes' pass
    QString text;
};

std::optional<Ceiling> ceilingRun(const QString& model, int threads, uint32_t seed, const std::vector<LlamaModel::Token>& prompt,
                                  uint32_t contextSize)
{
    const LlamaModel::RunParams p = runParams();
    QStringList args{model,
                     QString::number(threads),
                     QString::number(contextSize),
                     QString::number(LlamaModel::batchSizeFor(contextSize)),
                     QString::number(seed),
                     QString::number(generated),
                     QString::number(p.temperature),
                     QString::number(p.topK),
                     QString::number(p.topP),
                     QString::number(p.minP),
                     QString::number(p.repeatPenalty)};
    for (LlamaModel::Token t : prompt)
        args << QString::number(t);
    QByteArray out;
    if (!run(QStringLiteral(QUORVEL_LLAMA_CEILING), args, &out))
        return std::nullopt;
    const qsizetype eol = out.indexOf('\n');
    const QList<QByteArray> head = out.left(eol).split(' ');
    if (eol < 0 || head.size() != 9 || head[0] != "rate") {
        std::fprintf(stderr, "the decode ceiling printed no rate\n");
        return std::nullopt;
    }
    Ceiling c{head[1].toDouble(), head[2].toInt(), {}, QString::fromUtf8(out.mid(eol + 1))};
    c.sched.busyThreads = head[3].toInt();
    c.sched.runMs = head[4].toDouble();
    c.sched.waitMs = head[5].toDouble();
    c.sched.restMs = head[6].toDouble();
    c.sched.interruptMs = head[7].toDouble();
    c.sched.cpus = head[8].toStdString();
    return c;
}

struct Ours {
    double tokensPerSecond = 0;
    ThreadSched::Span sched; ///< from the first piece to the end
    LlamaModel::GenerationStats stats;
    QString text;
};

// Our generation: the same decode path callers use (sampler chain, pieces and stop strings).
// From the first piece to the end the run decodes each drawn token but the last and draws all
// but the first: decodes over that time is one decode plus one draw per token, without prefill.
std::optional<Ours> ourRun(LlamaModel& model, const std::vector<LlamaModel::Token>& prompt)
{
    int count = 0;
    Ours o;
    Clock::time_point first;
    ThreadSched::Sample atFirst;
    auto result = model.runGeneration(prompt, runParams(), [&](const QString& piece) {
        if (count++ == 0) {
            atFirst = ThreadSched::take(); // before the clock starts: not charged to the run
            first = Clock::now();
        }
        o.text += piece;
    });
    const auto end = Clock::now();
    if (!result || count < 2)
        return std::nullopt;
    o.sched = ThreadSched::between(atFirst, ThreadSched::take());
    o.stats = model.lastStats();
    o.tokensPerSecond = double(o.stats.generatedDecodes) / std::chrono::duration<double>(end - first).count();
    return o;
}

// A turn of ours in a process of its own, as each run of the reference sides is. On four
// pinned cores two fresh processes of the same program decode at rates up to a sixth apart,
// where the generations of one process stay within a few hundredths of each other, with the
// team's threads on their cores all the while (no wait for a core, no time lost to interrupts):
// how fast a process decodes is drawn once, when it starts. With our side one process for the
// whole bench against fifteen for the ceiling's, the row took that one draw and swung by
// several hundredths from one whole run to the next. The child (`--ours-turn N`) loads the
// model, runs one generation untimed (as the ceiling's first pass) and then N timed ones, each
// printed on one line: "ours RATE DECODES SAMPLED DECODE_MS SAMPLE_MS PIECE_MS BUSY RUN WAIT
// REST IRQ CPUS TEXT_HEX".
void printTurn(const Ours& o)
{
    std::printf("ours %.4f %lld %lld %.4f %.4f %.4f %d %.3f %.3f %.3f %.3f %s %s\n", o.tokensPerSecond,
                (long long)o.stats.generatedDecodes, (long long)o.stats.sampledTokens, o.stats.decodeMs, o.stats.sampleMs,
                o.stats.pieceMs, o.sched.busyThreads, o.sched.runMs, o.sched.waitMs, o.sched.restMs, o.sched.interruptMs,
                o.sched.cpus.empty() ? "-" : o.sched.cpus.c_str(), o.text.toUtf8().toHex().constData());
}

std::optional<Ours> parseTurn(const QByteArray& line)
{
    const QList<QByteArray> f = line.trimmed().split(' ');
    if (f.size() != 14 || f[0] != "ours")
        return std::nullopt;
    Ours o;
    o.tokensPerSecond = f[1].toDouble();
    o.stats.generatedDecodes = f[2].toLongLong();
    o.stats.sampledTokens = f[3].toLongLong();
    o.stats.decodeMs = f[4].toDouble();
    o.stats.sampleMs = f[5].toDouble();
    o.stats.pieceMs = f[6].toDouble();
    o.sched.busyThreads = f[7].toInt();
    o.sched.runMs = f[8].toDouble();
    o.sched.waitMs = f[9].toDouble();
    o.sched.restMs = f[10].toDouble();
    o.sched.interruptMs = f[11].toDouble();
    o.sched.cpus = f[12].toStdString();
    o.text = QString::fromUtf8(QByteArray::fromHex(f[13]));
    return o.tokensPerSecond > 0 ? std::optional<Ours>(o) : std::nullopt;
}

std::vector<Ours> ourTurns(int timed)
{
    QByteArray out;
    std::vector<Ours> turns;
    if (!run(QCoreApplication::applicationFilePath(), {QStringLiteral("--ours-turn"), QString::number(timed)}, &out))
        return turns;
    for (const QByteArray& line : out.split('\n'))
        if (auto o = parseTurn(line))
            turns.push_back(*o);
    return turns;
}

double threadCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// CPU time of each stage of the run's chain on a whole-vocabulary candidate list, with a full
// penalty window, and of llama.cpp's own penalties stage on the same list.
void samplerStageBreakdown(int32_t vocabSize)
{
    const LlamaModel::RunParams p = runParams();
    llama_sampler* chain = LlamaSamplerChain::make(LlamaSamplerChain::settingsOf(p), 12345u, nullptr);
    llama_sampler* llamaPenalties = llama_sampler_init_penalties(vocabSize, 64, p.repeatPenalty, 0.0f, 0.0f);
    std::mt19937 rng(3);
    std::normal_distribution<float> logit(0.0f, 3.0f);
    std::vector<float> logits(static_cast<size_t>(vocabSize));
    for (float& l : logits)
        l = logit(rng);
    for (int i = 0; i < 64; ++i) {
        llama_sampler_accept(chain, llama_token(i * 97 % vocabSize));
        llama_sampler_accept(llamaPenalties, llama_token(i * 97 % vocabSize));
    }
    const int stages = llama_sampler_chain_n(chain);
    std::vector<std::vector<double>> perStage(static_cast<size_t>(stages));
    std::vector<double> fill, reference;
    std::vector<llama_token_data> cur(static_cast<size_t>(vocabSize));
    for (int rep = 0; rep < 50; ++rep) {
        double t = threadCpuMicros();
        for (int32_t i = 0; i < vocabSize; ++i)
            cur[size_t(i)] = {i, logits[size_t(i)], 0.0f};
        fill.push_back(threadCpuMicros() - t);
        llama_token_data_array arr{cur.data(), cur.size(), -1, false};
        for (int s = 0; s < stages; ++s) {
            t = threadCpuMicros();
            llama_sampler_apply(llama_sampler_chain_get(chain, s), &arr);
            perStage[size_t(s)].push_back(threadCpuMicros() - t);
        }
        for (int32_t i = 0; i < vocabSize; ++i)
            cur[size_t(i)] = {i, logits[size_t(i)], 0.0f};
        llama_token_data_array whole{cur.data(), cur.size(), -1, false};
        t = threadCpuMicros();
        llama_sampler_apply(llamaPenalties, &whole);
        reference.push_back(threadCpuMicros() - t);
    }
    std::printf("  sampler stages, CPU us per token (median of 50, %d candidates): candidate list %.0f", vocabSize,
                median(fill));
    for (int s = 0; s < stages; ++s)
        std::printf(", %s %.0f", llama_sampler_name(llama_sampler_chain_get(chain, s)), median(perStage[size_t(s)]));
    std::printf("; llama.cpp's penalties stage on the same list: %.0f\n", median(reference));
    // Our draw as generation makes it: the best candidates found in one pass over the logits,
    // then the rest of the chain on those.
    std::vector<double> draw;
    for (int rep = 0; rep < 50; ++rep) {
        const double t = threadCpuMicros();
        LlamaSamplerChain::sample(chain, logits.data(), vocabSize);
        draw.push_back(threadCpuMicros() - t);
    }
    std::printf("  our draw (best %d found in one pass, the rest of the chain on them, accepted), CPU us per token: %.0f\n",
                p.topK, median(draw));
    llama_sampler_free(chain);
    llama_sampler_free(llamaPenalties);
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

    // (a) generation speed: ours, llama.cpp's generator with the same settings, llama-bench
    const QString promptText = QStringLiteral("Hello");
    const auto prompt = model.tokenize(promptText, true, false).value();
    if (const qsizetype at = app.arguments().indexOf(QStringLiteral("--ours-turn")); at >= 0) {
        const int timed = std::max(1, app.arguments().value(at + 1).toInt());
        if (!ourRun(model, prompt))
            return 1;
        for (int i = 0; i < timed; ++i) {
            const auto o = ourRun(model, prompt);
            if (!o)
                return 1;
            printTurn(*o);
        }
        return 0;
    }
    if (app.arguments().contains(QStringLiteral("--ours-once"))) {
        // One run of ours alone, to count instructions per token under a profiler
        // (valgrind --tool=callgrind --toggle-collect='LlamaModel::runGeneration*').
        const auto o = ourRun(model, prompt);
        std::printf("ours: %s, seed %u, %lld tokens sampled\n", o ? "ok" : "failed", seedOf(prompt),
                    o ? (long long)o->stats.sampledTokens : 0LL);
        return o ? 0 : 1;
    }
    std::vector<double> oursRates, completionRates, completionDecodeRates, ceilingRates, llamaBenchRates;
    std::vector<Ceiling> ceilingRuns;
    std::vector<Ours> oursRuns;
    std::vector<Completion> completionRuns;
    // Interleaved, so a busy moment of the machine falls on every side alike, and the order
    // changes from turn to turn (ours first, then last), so no side always runs just after another.
    for (int rep = 0; rep < repetitions; ++rep) {
        auto runOurs = [&] {
            if (const auto turns = ourTurns(1); turns.size() == 1) {
                oursRates.push_back(turns[0].tokensPerSecond);
                oursRuns.push_back(turns[0]);
            }
        };
        auto runCeiling = [&] {
            if (auto c = ceilingRun(path, threads, seedOf(prompt), prompt, model.contextSize())) {
                ceilingRates.push_back(c->tokensPerSecond);
                ceilingRuns.push_back(*c);
            }
        };
        auto runOthers = [&] {
            if (auto c = llamaCompletion(path, threads, seedOf(prompt), promptText, model.contextSize())) {
                completionRates.push_back(c->tokensPerSecond());
                completionDecodeRates.push_back(c->decodeTokensPerSecond());
                completionRuns.push_back(*c);
            }
            if (rep < llamaBenchTurns)
                if (const double r = llamaBenchTokensPerSecond(path, threads); r > 0)
                    llamaBenchRates.push_back(r);
        };
        // The ceiling runs next to ours in both orders: the closest row, compared in the
        // nearest stretch of time.
        if (rep % 2 == 0) {
            runOurs();
            runCeiling();
            runOthers();
        } else {
            runOthers();
            runCeiling();
            runOurs();
        }
    }
    // The same work: every run on each side drew as many tokens and wrote the same text (same
    // prompt, seed and samplers). Nothing compared when a side made nothing.
    if (oursRuns.size() != size_t(repetitions) || completionRuns.size() != size_t(repetitions) ||
        ceilingRuns.size() != size_t(repetitions)) {
        std::fprintf(stderr, "llama: %zu of our runs, %zu of llama-completion's and %zu of the ceiling's ran\n", oursRuns.size(),
                     completionRuns.size(), ceilingRuns.size());
        return 1;
    }
    for (int rep = 0; rep < repetitions; ++rep) {
        const Ours& a = oursRuns[size_t(rep)];
        const Completion& b = completionRuns[size_t(rep)];
        const bool same = !a.text.isEmpty() && a.text == b.text && a.stats.sampledTokens == b.sampledTokens;
        if (!BenchResult::sameOrFail("llama", same, QStringLiteral("%1 tokens drawn: %2").arg(a.stats.sampledTokens).arg(a.text),
                                     QStringLiteral("%1 tokens drawn: %2").arg(b.sampledTokens).arg(b.text)))
            return 1;
        // The ceiling decoded the tokens ours drew only if its chain wrote the same text.
        if (!BenchResult::sameOrFail("llama decode ceiling", a.text == ceilingRuns[size_t(rep)].text, a.text,
                                     ceilingRuns[size_t(rep)].text))
            return 1;
    }
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("llama generation, %d tokens, %d threads on %d cores, a context of %u (load average %.1f), %d turns (ours first, "
                "then last, every side's run a process of its own), each turn's ratio compared; the same text on both sides in every run\n",
                generated, threads, activeCores(), model.contextSize(), load[0], repetitions);
    std::printf("  runs, tok/s: ours");
    for (double r : oursRates)
        std::printf(" %.1f", r);
    std::printf("; llama-completion");
    for (double r : completionRates)
        std::printf(" %.1f", r);
    std::printf("; llama-completion's decodes alone (its counters)");
    for (double r : completionDecodeRates)
        std::printf(" %.1f", r);
    std::printf("; the ceiling (llama.cpp's decodes of the same tokens, back to back)");
    for (double r : ceilingRates)
        std::printf(" %.1f", r);
    std::printf("; llama-bench (its own tokens, a context sized to %d)", generated);
    for (double r : llamaBenchRates)
        std::printf(" %.1f", r);
    std::printf("\n");
    // Where each turn lost time, on both sides alike (common/ThreadSched.h), per decoded token:
    // a slow turn with a busy thread waiting for its core is another task's doing; one whose
    // busy threads neither ran nor waited lost their cores to interrupts or the host.
    std::printf("  per turn, ms a token summed over the busy threads: run / waited for a core / the rest, the interrupt ms of "
                "their cores, the cores\n");
    std::vector<double> oursWait, oursRest, ceilingWait, ceilingRest;
    for (int rep = 0; rep < repetitions; ++rep) {
        const Ours& o = oursRuns[size_t(rep)];
        const Ceiling& c = ceilingRuns[size_t(rep)];
        const double on = double(std::max<int64_t>(o.stats.generatedDecodes, 1)), cn = double(std::max(c.decodes, 1));
        oursWait.push_back(o.sched.waitMs / on);
        oursRest.push_back(o.sched.restMs / on);
        ceilingWait.push_back(c.sched.waitMs / cn);
        ceilingRest.push_back(c.sched.restMs / cn);
        std::printf("    turn %2d (ours %s): ratio %.3f; ours %.1f tok/s, %d busy, %.2f / %.3f / %.3f, %.0f ms, cores %s; ceiling %.1f tok/s, "
                    "%d busy, %.2f / %.3f / %.3f, %.0f ms, cores %s\n",
                    rep + 1, rep % 2 == 0 ? "first" : "last", o.tokensPerSecond / c.tokensPerSecond, o.tokensPerSecond,
                    o.sched.busyThreads, o.sched.runMs / on, o.sched.waitMs / on, o.sched.restMs / on, o.sched.interruptMs,
                    o.sched.cpus.empty() ? "-" : o.sched.cpus.c_str(), c.tokensPerSecond, c.sched.busyThreads, c.sched.runMs / cn,
                    c.sched.waitMs / cn, c.sched.restMs / cn, c.sched.interruptMs, c.sched.cpus.empty() ? "-" : c.sched.cpus.c_str());
    }
    std::printf("  medians, ms a token over the busy threads: ours waited %.3f, the rest %.3f; the ceiling waited %.3f, the rest %.3f\n",
                median(oursWait), median(oursRest), median(ceilingWait), median(ceilingRest));
    // Each turn's rates come from the same stretch of time (ours, llama-completion and llama-bench
    // one after the other), so the headlines are the medians of the turns' ratios: the medians of
    // each side's runs come from different moments and swung by several hundredths from run to run.
    BenchResult::record(BenchResult::pairedRate(QStringLiteral("llama generation"), oursRates, completionRates, QStringLiteral("tok/s"), 1.0,
                                                QStringLiteral("%1 tokens of the same prompt, seed, samplers and threads: our generation vs "
                                                               "llama-completion's own counters (decode + sampling per token); median of "
                                                               "%2 turns' ratios")
                                                    .arg(generated)
                                                    .arg(repetitions)));
    BenchResult::record(BenchResult::pairedRate(QStringLiteral("llama generation vs decode ceiling"), oursRates, ceilingRates,
                                                QStringLiteral("tok/s"), 0.97,
                                                QStringLiteral("ours (decode + sampling) vs llama.cpp's decodes alone of the same %1 "
                                                               "tokens in a context of the same size, back to back; median of %2 turns' "
                                                               "ratios")
                                                    .arg(generated)
                                                    .arg(repetitions)));
    if (llamaBenchRates.size() == size_t(llamaBenchTurns)) {
        std::vector<double> ratios;
        for (int rep = 0; rep < llamaBenchTurns; ++rep)
            ratios.push_back(oursRates[size_t(rep)] / llamaBenchRates[size_t(rep)]);
        std::printf("  for scale, ours vs llama-bench's decodes (%d tokens of its own, a context sized to %d): median of the first %d "
                    "turns' ratios %.3f\n",
                    generated, generated, llamaBenchTurns, median(ratios));
    } else {
        std::printf("  llama-bench gave a rate in %zu of %d turns\n", llamaBenchRates.size(), llamaBenchTurns);
    }
    {
        std::vector<double> decode, sample, piece, cDecode, cSample;
        for (const Ours& o : oursRuns) {
            const double n = double(std::max<int64_t>(o.stats.sampledTokens, 1));
            decode.push_back(o.stats.decodeMs / n);
            sample.push_back(o.stats.sampleMs / n);
            piece.push_back(o.stats.pieceMs / n * 1000.0);
        }
        for (const Completion& c : completionRuns) {
            cDecode.push_back(c.decodeMsPerToken);
            cSample.push_back(c.sampleMsPerToken);
        }
        std::printf("  per token, median: ours decode %.2f ms, sampling %.3f ms, piece + stop check + hand-off %.1f us; "
                    "llama-completion decode %.2f ms, sampling %.3f ms\n",
                    median(decode), median(sample), median(piece), median(cDecode), median(cSample));
    }
    samplerStageBreakdown(model.vocabSize());
    std::fflush(stdout); // the follow-up part takes long on a busy machine: show this part now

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
        // Reuse that did not happen would compare a cold run with a cold run.
        if (model.lastStats().reusedTokens != 1000) {
            std::fprintf(stderr, "llama follow-up: reused %lld tokens, expected 1000\n", (long long)model.lastStats().reusedTokens);
            return 1;
        }
        if (cold.back() < 0 || warm.back() < 0) {
            std::fprintf(stderr, "llama follow-up: no first token\n");
            return 1;
        }
    }
    BenchResult::record(BenchResult::pairedSpeedUp(QStringLiteral("llama follow-up first token"), warm, cold, 5.0,
                                                   QStringLiteral("time to the first token of a follow-up (1000-token shared prefix + %1 new): "
                                                                  "with prefix reuse vs read cold; median of 3 turns' ratios")
                                                       .arg(question.size())));
    return 0;
}
