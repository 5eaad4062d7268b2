// Two dictation timings, each from the key release (the stop) to the text handed to typing or
// pasting, of a recording already made:
//   overhead  a 5-second utterance (flite's kal16 voice) on the system recognizer (pocketsphinx),
//             whose time is taken out, as are the deliberate waits (the activation wait before
//             typing). What remains is the app's overhead: writing the recording, the text
//             pipeline, the auto-save, history and the dispatch. No tool does this work to
//             compare with, so the overhead (the median of several runs) is measured against a
//             physical target: 30 ms of app overhead per dictation. The recognizer's time is
//             printed beside it for scale.
//   long      a 60-second dictation (flite's kal16 and slt sentences with pauses, made by
//             bench/meeting_scale/make_meeting.py) with Whisper selected (the random-weight tiny
//             model of the speech bench, loaded before the clock starts), against whisper-cli
//             on the same recording (the 16-bit WAV our engine wrote, the same model, threads and
//             decoding): its recognition call, whisper_full, timed from the line it prints just
//             before it to the one just after (long.cpp). The fixed waits are taken out of ours;
//             everything else stays in. Both must hear the same text, or the run fails. The
//             median of five turns' ratios, the side going first changing each turn; goal at
//             most 1.05. QUORVEL_BENCH_DICTATION_SECONDS sets the length (60).
// Typing and pasting themselves go to a recording stand-in here; their settle delays are fixed
// waits of the injection service, not app overhead.

#include "DictationBench.h"

#include "common/BenchResult.h"
#include "common/BenchStats.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "Platform/AudioFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using BenchStats::median;

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("QUORVEL_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);

    const QString sentence = "please send the report to the team on monday and remember that the meeting starts at nine";
    const QString wav = home.filePath("utterance.wav");
    QProcess flite;
    flite.start("flite", {"-voice", "kal16", "-t", sentence, "-o", wav});
    if (!flite.waitForFinished(60000) || flite.exitCode() != 0) {
        std::fprintf(stderr, "flite failed\n");
        return 1;
    }
    auto audio = AudioFile::readMono(wav);
    if (!audio) {
        std::fprintf(stderr, "cannot read the utterance\n");
        return 1;
    }
    std::vector<float> samples = DictationEngine::resample(audio->samples, audio->sampleRate, 16000);
    samples.resize(16000 * 5, 0.0f); // exactly 5 seconds

    SystemSpeechRecognizer recognizer;
    if (!recognizer.isAvailable()) {
        std::fprintf(stderr, "the system recognizer is not installed\n");
        return 1;
    }
    double recognizerMs = 0;
    DictationEngine::Recognizers rec;
    rec.parakeetLoaded = [] { return true; };
    rec.transcribeParakeet = [&](const QString& path, DictationEngine::Recognizers::Done<QString> done) {
        QElapsedTimer t;
        t.start();
        recognizer.transcribe(path, [&, t, done](std::expected<QString, SystemSpeechRecognizer::Error> r) {
            recognizerMs = double(t.nsecsElapsed()) / 1e6;
            if (r)
                done(*r);
            else
                done(std::unexpected(SystemSpeechRecognizer::description(r.error())));
        });
    };
    DictationBench::Dictation dictation(home.path(), samples, rec);
    // The settings as a fresh install has them.
    DictationEngine engine([] { return DictationEngine::Inputs{}; }, dictation.dependencies());

    std::vector<double> overheads, recognizers;
    for (int run = 0; run < 7; ++run) {
        const double totalMs = dictation.dictate(engine); // the history and writing-sample saves come after
        const double waits = double(DictationEngine::activationWait.count());
        if (run == 0)
            continue; // warm-up: the recognizer loads its model
        recognizers.push_back(recognizerMs);
        overheads.push_back(totalMs - recognizerMs - waits);
    }
    const double overhead = median(overheads), recognition = median(recognizers);
    // Where the overhead goes: the text pipeline and the whole-file saves (transcript file,
    // writing sample in the settings, history), each written through a temporary file.
    std::vector<double> pipeline, saves;
    for (int i = 0; i < 7; ++i) {
        QElapsedTimer t;
        t.start();
        engine.runTextPipeline(sentence);
        pipeline.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        engine.autoSaveTranscript(sentence);
        saves.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("of which: text pipeline %.1f ms, one transcript save %.1f ms\n", median(pipeline), median(saves));
    std::printf("delivered (%s, %lld chars): %s\n", dictation.pasted ? "paste" : "typing", (long long)dictation.delivered.size(),
                qPrintable(dictation.delivered));
    constexpr double targetMs = 30.0;
    std::printf("the recognizer took %.1f ms beside it\n", recognition);
    BenchResult::record(BenchResult::time(QStringLiteral("dictation app overhead"), overhead, targetMs, 1.0,
                                          QStringLiteral("key release to the text handed over, 5 s utterance, recognizer and fixed waits "
                                                         "taken out; no tool does this work: against a physical target of 30 ms")));
    const int seconds = qEnvironmentVariableIsSet("QUORVEL_BENCH_DICTATION_SECONDS") ? qEnvironmentVariableIntValue("QUORVEL_BENCH_DICTATION_SECONDS") : 60;
    return DictationBench::longDictation(home.path(), seconds);
}
