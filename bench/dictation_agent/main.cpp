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

#include "common/AgentReference.h"
#include "common/BenchModel.h"
#include "common/BenchResult.h"
#include "common/BenchStats.h"
#include "common/BenchWait.h"
#include "common/WhisperReference.h"
#include "Assistant/AgentService.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Models/LlamaContainerCache.h"
#include "Models/LlamaModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
using BenchStats::median;
constexpr int generated = 32;
constexpr int turns = 5;

double msBetween(Steady::time_point a, Steady::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

using AgentReference::activeCores;
using AgentReference::seedOf;

using WhisperReference::plain;
using WhisperReference::whisperCli;

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("QUORVEL_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    const int threads = LlamaModel::threadCountFor(activeCores());
    const QString audio = QStringLiteral(QUORVEL_JFK_WAV);
    const QString speechModel = WhisperReference::model(QStringLiteral("base"));
    const QString modelPath = BenchModel::ensure(QStringLiteral(QUORVEL_BENCH_MODEL_DIR), QStringLiteral(QUORVEL_BENCH_BIN_DIR),
                                                 QStringLiteral(QUORVEL_LLAMA_TOOLS_DIR));
    if (speechModel.isEmpty() || modelPath.isEmpty())
        return 1;
    const QString modelsDir = home.filePath(QStringLiteral("models"));
    const QString fileName = AgentReference::placeModel(modelsDir, modelPath);

    // Our Whisper engine, loaded once, with the same decoding as the CLI's.
    if (!WhisperReference::loadEngine(speechModel, threads))
        return 1;
    WhisperSTTEngine& whisper = WhisperSTTEngine::shared();

    using AgentReference::spoken;
    std::vector<double> ours, reference, oursHeard, oursAgent, bareHeard, bareAgent;
    for (int turn = 0; turn < turns; ++turn) {
        // A fresh cache and model each turn, loaded before the clock starts, as the agent bench.
        auto fresh = AgentReference::freshModel(modelsDir, fileName);
        if (!fresh)
            return 1;
        LlamaContainerCache& cache = *fresh->cache;
        const std::shared_ptr<LlamaModel>& model = fresh->model;
        const AgentReference::Prompt& prompt = fresh->prompt;

        std::optional<std::pair<double, QString>> heard;
        std::optional<AgentReference::Run> answered;
        auto runBare = [&] {
            heard = whisperCli(speechModel, audio, threads);
            answered = heard ? AgentReference::llamaCompletion(modelPath, prompt.text, seedOf(prompt.tokens), threads, model->contextSize(), generated)
                             : std::nullopt;
            return heard && answered;
        };
        if (turn % 2 && !runBare())
            return 1;

        // Ours: the dictation's recognition, and the agent request as soon as its text is there.
        QString raw;
        AgentService agent(AgentReference::agentEnvironment(cache, generated, raw));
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
        if (card != AgentReference::answerCard || transcript.isEmpty()) {
            std::fprintf(stderr, "dictation_agent: our run gave no transcript or no result card (\"%s\")\n", qPrintable(card));
            return 1;
        }
        if (!answered && !runBare())
            return 1;
        const LlamaModel::GenerationStats stats = model->lastStats();
        if (!BenchResult::sameOrFail("dictation_agent", transcript == heard->second && raw == answered->text && answered->promptTokens == stats.promptTokens,
                                     QStringLiteral("heard \"%1\"; answered \"%2\" (%3 prompt tokens)").arg(transcript, raw).arg(stats.promptTokens),
                                     QStringLiteral("heard \"%1\"; answered \"%2\" (%3 prompt tokens)").arg(heard->second, answered->text).arg(answered->promptTokens)))
            return 1;
        ours.push_back(msBetween(start, cardAt));
        oursHeard.push_back(msBetween(start, textAt));
        oursAgent.push_back(msBetween(textAt, cardAt));
        bareHeard.push_back(heard->first);
        bareAgent.push_back(answered->ms);
        reference.push_back(heard->first + answered->ms);
        std::printf("turn %d: ours %.1f ms (the dictation's text after %.1f, whisper_full %.1f; the agent's card %.1f later, its model run "
                    "%.1f: prefill %.1f, decodes %.1f); bare %.1f ms (whisper-cli's whisper_full %.1f, then llama-completion %.1f)\n",
                    turn + 1, ours.back(), oursHeard.back(), whisper.lastRecognitionTimes().runtimeMs, oursAgent.back(), stats.totalMs,
                    stats.prefillMs, stats.decodeMs, reference.back(), heard->first, answered->ms);
        std::fflush(stdout);
    }
    std::printf("dictation_agent, where the time goes (median ms): ours: the dictation's text %.1f, then the agent %.1f; bare: whisper-cli %.1f, "
                "llama-completion %.1f; on %d cores, %d threads each\n",
                median(oursHeard), median(oursAgent), median(bareHeard), median(bareAgent), activeCores(), threads);
    BenchResult::record(BenchResult::pairedTime(QStringLiteral("dictation then agent"), ours, reference, 1.10,
                                                QStringLiteral("a dictation's recognition (Whisper base, jfk.wav) and at once an agent request, in "
                                                               "one process, vs whisper-cli's whisper_full and llama-completion's counters run one "
                                                               "after the other; %1 threads each on %2 cores, median of %3 turns' ratios")
                                                    .arg(threads)
                                                    .arg(activeCores())
                                                    .arg(turns)));
    return 0;
}
