// What a user feels after a dictation on a small machine: a dictation's recognition followed at
// once by an agent request, in one process as the app runs them (the Whisper engine's worker
// thread with whisper.cpp's OpenMP team, then the language model's decoding thread with
// llama.cpp's), against the same two runs done one after the other by the bare runtimes' own
// tools: whisper-cli's recognition call (whisper_full, timed from the line it prints just before
// it to the one it prints just after, each stamped as it arrives) plus llama-completion's own
// counters for the agent's prompt (prompt read, decoding and sampling). Meant for four cores
// (`taskset -c 0-3`): both runtimes then use four threads.
//   ours: from the transcribe call of the dictation (jfk.wav, 11 s of speech, on the random-weight
//         Whisper base model of the speech bench) to the agent's result card for a spoken
//         request (the benchmarks' GGUF model, a fresh context each turn, as the agent bench).
// Both sides must hear the same text and write the same answer, token for token, or the run
// fails. The median of five turns each, the side going first changing each turn; beside it,
// where the time goes on both sides.

#include "common/BenchModel.h"
#include "common/BenchResult.h"
#include "common/BenchStats.h"
#include "common/BenchWait.h"
#include "Assistant/AgentService.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Models/LlamaContainerCache.h"
#include "Models/LlamaModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <sched.h>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
using BenchStats::median;
constexpr int generated = 32;
constexpr int turns = 5;
const char* const modelId = "bench-agent-model";

double msBetween(Steady::time_point a, Steady::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

int activeCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : int(std::thread::hardware_concurrency());
}

/// A transcript as the speech bench compares it: no segment times, lower case, spaces collapsed.
QString plain(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\[[0-9:.]+ --> [0-9:.]+\\]")));
    return text.toLower().simplified();
}

uint32_t seedOf(const std::vector<LlamaModel::Token>& prompt)
{
    uint32_t h = 5381;
    for (LlamaModel::Token t : prompt)
        h = h * 31u + uint32_t(t);
    return h | 1u;
}

/// whisper-cli on the file: the milliseconds of its recognition call and what it heard.
std::optional<std::pair<double, QString>> whisperCli(const QString& model, const QString& audio, int threads)
{
    QProcess p;
    p.setReadChannel(QProcess::StandardError);
    p.start(QStringLiteral(QUORVEL_WHISPER_TOOLS "/whisper-cli"),
            {"-m", model, "-f", audio, "-t", QString::number(threads), "-bs", "1", "-nf", "-l", "en"});
    QElapsedTimer clock;
    clock.start();
    double from = -1, to = -1;
    QByteArray pending;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        if (p.bytesAvailable() == 0 && !p.waitForReadyRead(100))
            continue;
        pending += p.readAll();
        const double now = double(clock.nsecsElapsed()) / 1e6;
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (from < 0 && line.contains("main: processing"))
                from = now;
            else if (from >= 0 && to < 0 && line.contains(" load time ="))
                to = now;
        }
    }
    p.waitForFinished(-1);
    if (p.exitCode() != 0 || from < 0 || to < 0) {
        std::fprintf(stderr, "whisper-cli failed or printed no timed lines\n");
        return std::nullopt;
    }
    return std::pair{to - from, plain(QString::fromUtf8(p.readAllStandardOutput()))};
}

/// One of llama-completion's "common_perf_print" lines: its milliseconds and its count.
double perfMs(const QString& log, const QString& name, int* count = nullptr)
{
    const QRegularExpression re(QStringLiteral("common_perf_print:\\s+%1 =\\s+([0-9.]+) ms(?: /\\s+([0-9]+))?").arg(name));
    const auto m = re.match(log);
    if (count)
        *count = m.hasMatch() ? m.captured(2).toInt() : -1;
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

/// llama-completion on the prompt with agent mode's sampling: its own counters and its text.
std::optional<std::pair<double, QString>> llamaCompletion(const QString& model, const QString& prompt, uint32_t seed, int threads,
                                                          uint32_t contextSize, int* promptTokens)
{
    QProcess proc;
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
    const double promptMs = perfMs(log, QStringLiteral("prompt eval time"), promptTokens);
    const double eval = perfMs(log, QStringLiteral("eval time"));
    const double sampling = perfMs(log, QStringLiteral("sampling time"));
    if (promptMs < 0 || eval < 0 || sampling < 0) {
        std::fprintf(stderr, "llama-completion printed no timings\n");
        return std::nullopt;
    }
    return std::pair{promptMs + eval + sampling, BenchModel::completionText(proc.readAllStandardOutput())};
}

LlamaContainerCache::Dependencies cacheEnvironment(const QString& modelsDir, const QString& fileName)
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

/// The speech bench's random-weight Whisper base model, written once beside the runtime cache.
QString whisperModel()
{
    const QString dir = QStringLiteral(QUORVEL_SPEECH_BENCH_MODELS);
    const QString model = dir + QStringLiteral("/whisper-base.bin");
    if (QFileInfo::exists(model))
        return model;
    QDir().mkpath(dir);
    std::printf("generating the random-weight whisper base model (once)\n");
    std::fflush(stdout);
    if (!BenchModel::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVEL_SPEECH_MODEL_MAKER), "whisper", model + ".tmp", "base"})
        || !QFile::rename(model + ".tmp", model))
        return {};
    return model;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("QUORVEL_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    const int threads = LlamaModel::threadCountFor(activeCores());
    const QString audio = QStringLiteral(QUORVEL_JFK_WAV);
    const QString speechModel = whisperModel();
    const QString modelPath = BenchModel::ensure(QStringLiteral(QUORVEL_BENCH_MODEL_DIR), QStringLiteral(QUORVEL_BENCH_BIN_DIR),
                                                 QStringLiteral(QUORVEL_LLAMA_TOOLS_DIR));
    if (speechModel.isEmpty() || modelPath.isEmpty())
        return 1;
    const QString modelsDir = home.filePath(QStringLiteral("models"));
    QDir().mkpath(modelsDir + QLatin1Char('/') + QLatin1String(modelId));
    const QString fileName = QFileInfo(modelPath).fileName();
    QFile::link(modelPath, modelsDir + QLatin1Char('/') + QLatin1String(modelId) + QLatin1Char('/') + fileName);

    // Our Whisper engine, loaded once, with the same decoding as the CLI's.
    const QString whisperDir = WhisperSTTEngine::modelStorageURL() + QStringLiteral("/openai_whisper-small");
    QDir().mkpath(whisperDir);
    QFile::link(speechModel, whisperDir + QStringLiteral("/ggml-small.bin"));
    WhisperSTTEngine& whisper = WhisperSTTEngine::shared();
    WhisperRuntime::Options options;
    options.threads = threads;
    options.temperatureIncrement = 0; // as the CLI's --no-fallback
    options.language = "en";
    options.suppressBlank = true;
    whisper.setBaseOptions(options);
    bool whisperLoaded = false, whisperOk = false;
    whisper.loadModel("whisper-small-mlx", [&](WhisperSTTEngine::Result<void> r) {
        whisperOk = r.has_value();
        whisperLoaded = true;
    });
    BenchWait::until([&] { return whisperLoaded; });
    if (!whisperOk) {
        std::fprintf(stderr, "dictation_agent: the Whisper model did not load\n");
        return 1;
    }

    const QString spoken = QStringLiteral("Suggest a short name for my new project about rivers");
    const QString trainedAnswer = QStringLiteral(R"({"action":"answer","text":"River Notes"})");
    std::vector<double> ours, reference, oursHeard, oursAgent, bareHeard, bareAgent;
    for (int turn = 0; turn < turns; ++turn) {
        // A fresh cache and model each turn, loaded before the clock starts, as the agent bench.
        LlamaContainerCache cache(cacheEnvironment(modelsDir, fileName));
        std::shared_ptr<LlamaModel> model;
        bool loaded = false;
        cache.loadModel(QString::fromLatin1(modelId), [&](const LlamaContainerCache::LoadResult& result) {
            if (result)
                model = *result;
            loaded = true;
        });
        BenchWait::until([&] { return loaded; });
        if (!model)
            return 1;
        const QString instructions = AgentService::actionInstructions(QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone());
        const std::vector<LlamaModel::ChatMessage> messages{{QStringLiteral("system"), instructions},
                                                            {QStringLiteral("user"), QStringLiteral("Request: ") + spoken}};
        const auto tokens = model->tokenizeSegments(model->chatPromptSegments(messages), true);
        if (!tokens)
            return 1;
        const QString promptText = model->chatTemplate().format(messages);

        std::optional<std::pair<double, QString>> heard, answered;
        int promptTokens = -1;
        auto runBare = [&] {
            heard = whisperCli(speechModel, audio, threads);
            answered = heard ? llamaCompletion(modelPath, promptText, seedOf(*tokens), threads, model->contextSize(), &promptTokens) : std::nullopt;
            return heard && answered;
        };
        if (turn % 2 && !runBare())
            return 1;

        // Ours: the dictation's recognition, and the agent request as soon as its text is there.
        AgentService::Dependencies environment;
        environment.localModelID = [] { return std::optional<QString>(QString::fromLatin1(modelId)); };
        environment.cache = &cache;
        environment.maxTokens = generated;
        QString raw;
        environment.answerStep = [&](const QString& answer) {
            raw = answer;
            return trainedAnswer;
        };
        AgentService agent(environment);
        QString card, transcript;
        Steady::time_point start, textAt, cardAt;
        QObject::connect(&agent, &AgentService::resultCardRequested, [&](const QString& title, const QString& content) {
            cardAt = Steady::now();
            card = title + QStringLiteral(": ") + content;
        });
        bool finished = false;
        start = Steady::now();
        whisper.transcribe(audio, [&](WhisperSTTEngine::Result<QString> text) {
            textAt = Steady::now();
            transcript = text ? plain(*text) : QString();
            agent.handleAgentMode(spoken, [&](bool) { finished = true; });
        });
        BenchWait::until([&] { return finished; });
        if (card != QStringLiteral("Answer: River Notes") || transcript.isEmpty()) {
            std::fprintf(stderr, "dictation_agent: our run gave no transcript or no result card (\"%s\")\n", qPrintable(card));
            return 1;
        }
        if (!answered && !runBare())
            return 1;
        const LlamaModel::GenerationStats stats = model->lastStats();
        if (!BenchResult::sameOrFail("dictation_agent", transcript == heard->second && raw == answered->second && promptTokens == stats.promptTokens,
                                     QStringLiteral("heard \"%1\"; answered \"%2\" (%3 prompt tokens)").arg(transcript, raw).arg(stats.promptTokens),
                                     QStringLiteral("heard \"%1\"; answered \"%2\" (%3 prompt tokens)").arg(heard->second, answered->second).arg(promptTokens)))
            return 1;
        ours.push_back(msBetween(start, cardAt));
        oursHeard.push_back(msBetween(start, textAt));
        oursAgent.push_back(msBetween(textAt, cardAt));
        bareHeard.push_back(heard->first);
        bareAgent.push_back(answered->first);
        reference.push_back(heard->first + answered->first);
        std::printf("turn %d: ours %.1f ms (the dictation's text after %.1f, whisper_full %.1f; the agent's card %.1f later, its model run "
                    "%.1f: prefill %.1f, decodes %.1f); bare %.1f ms (whisper-cli's whisper_full %.1f, then llama-completion %.1f)\n",
                    turn + 1, ours.back(), oursHeard.back(), whisper.lastRecognitionTimes().runtimeMs, oursAgent.back(), stats.totalMs,
                    stats.prefillMs, stats.decodeMs, reference.back(), heard->first, answered->first);
        std::fflush(stdout);
    }
    std::printf("dictation_agent, where the time goes (median ms): ours: the dictation's text %.1f, then the agent %.1f; bare: whisper-cli %.1f, "
                "llama-completion %.1f; on %d cores, %d threads each\n",
                median(oursHeard), median(oursAgent), median(bareHeard), median(bareAgent), activeCores(), threads);
    BenchResult::record(BenchResult::time(QStringLiteral("dictation then agent"), median(ours), median(reference), 1.10,
                                          QStringLiteral("a dictation's recognition (Whisper base, jfk.wav) and at once an agent request, in "
                                                         "one process, vs whisper-cli's whisper_full and llama-completion's counters run one "
                                                         "after the other; %1 threads each on %2 cores, median of %3 turns")
                                              .arg(threads)
                                              .arg(activeCores())
                                              .arg(turns)));
    return 0;
}
