// The dictation bench's long dictation (main.cpp says what it compares).

#include "DictationBench.h"

#include "common/BenchResult.h"
#include "common/BenchStats.h"
#include "common/WhisperReference.h"
#include "Dictation/DictationEngineDefaults.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Platform/AudioFile.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

namespace DictationBench {

int longDictation(const QString& folder, int seconds)
{
    constexpr int turns = 5;
    const int threads = std::min(4, std::max(1, QThread::idealThreadCount()));
    const QString model = WhisperReference::model(QStringLiteral("tiny"));
    const QString wav = folder + QStringLiteral("/long.wav");
    if (model.isEmpty()
        || !BenchModel::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVEL_MEETING_MAKER), QString::number(seconds / 60.0), wav}))
        return 1;
    const auto audio = AudioFile::readMono(wav);
    if (!audio || audio->sampleRate != 16000) {
        std::fprintf(stderr, "dictation: cannot read the long recording\n");
        return 1;
    }
    const double audioSeconds = double(audio->samples.size()) / 16000;
    if (!WhisperReference::loadEngine(model, threads))
        return 1;

    // The app's recognizers, the recognition timed and its text kept as it came.
    DictationEngine::Recognizers rec = DictationEngineDefaults::sharedRecognizers();
    QString heard;
    const auto transcribe = rec.transcribeWhisper;
    rec.transcribeWhisper = [&, transcribe](const QString& path, DictationEngine::Recognizers::Done<QString> done) {
        transcribe(path, [&, done](std::expected<QString, QString> text) {
            heard = text ? WhisperReference::plain(*text) : QString();
            done(std::move(text));
        });
    };
    Dictation dictation(folder, audio->samples, rec);
    DictationEngine engine(
        [] {
            DictationEngine::Inputs inputs;
            inputs.selectedModel = QStringLiteral("whisper-small-mlx");
            return inputs;
        },
        dictation.dependencies());
    const double waits = double(DictationEngine::activationWait.count());
    dictation.dictate(engine); // warm-up: the engine's first recognition sets up its state

    std::vector<double> ours, reference, runtimes;
    for (int turn = 0; turn < turns; ++turn) {
        std::optional<std::pair<double, QString>> cli;
        if (turn % 2 && !(cli = WhisperReference::whisperCli(model, wav, threads)))
            return 1;
        heard.clear();
        const double ms = dictation.dictate(engine) - waits;
        const double runtime = WhisperSTTEngine::shared().lastRecognitionTimes().runtimeMs;
        if (!cli && !(cli = WhisperReference::whisperCli(model, wav, threads)))
            return 1;
        // The engine gives the recognition's pieces joined as they came, where the CLI prints one
        // a line: the white space between them is left out (the words and their order count).
        const auto words = [](QString text) { return text.remove(QLatin1Char(' ')); };
        if (!BenchResult::sameOrFail("dictation", !heard.isEmpty() && words(heard) == words(cli->second), QStringLiteral("heard \"%1\"").arg(heard.left(300)),
                                     QStringLiteral("heard \"%1\"").arg(cli->second.left(300))))
            return 1;
        ours.push_back(ms);
        reference.push_back(cli->first);
        runtimes.push_back(runtime);
        std::printf("  turn %d: ours %.1f ms from the release to the text handed over (whisper_full %.1f), whisper-cli's whisper_full %.1f ms (%.3f)\n",
                    turn + 1, ms, runtime, cli->first, ms / cli->first);
        std::fflush(stdout);
    }
    std::printf("dictation %.0f s: delivered %lld characters (%s); the rest of ours beside whisper_full, median %.1f ms\n", audioSeconds,
                (long long)dictation.delivered.size(), dictation.pasted ? "paste" : "typing",
                BenchStats::median(ours) - BenchStats::median(runtimes));
    BenchResult::record(BenchResult::pairedTime(QStringLiteral("dictation %1 s, release to text").arg(seconds), ours, reference, 1.05,
                                                QStringLiteral("a %1 s dictation of sentences with pauses, from the key release to the text "
                                                               "handed over (Whisper tiny, fixed waits taken out) vs whisper-cli's whisper_full "
                                                               "on the same recording, model and %2 threads; median of %3 turns' ratios")
                                                    .arg(audioSeconds, 0, 'f', 1)
                                                    .arg(threads)
                                                    .arg(turns)));
    return 0;
}

}
