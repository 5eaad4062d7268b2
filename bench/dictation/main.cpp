// The app's own time in a dictation: from the key release (the stop) to the text handed to
// typing or pasting, for a 5-second utterance already recorded (flite's kal16 voice). The
// recognizer (pocketsphinx, the system recognizer) is timed separately and subtracted, and so
// are the deliberate waits (the activation wait before typing). What remains is the app's
// overhead: writing the recording, the text pipeline, the auto-save, history and the dispatch.
// Typing and pasting themselves go to a recording stand-in here; their settle delays are fixed
// waits of the injection service, not app overhead. No tool does this work to compare with, so
// the overhead (the median of several runs) is measured against a physical target: 30 ms of
// app overhead per dictation. The recognizer's time is printed beside it for scale.

#include "common/BenchResult.h"
#include "common/BenchStats.h"
#include "common/BenchWait.h"
#include "Dictation/DictationEngine.h"
#include "Dictation/SystemSpeechRecognizer.h"
#include "Platform/AudioFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

struct StoredRecorder : DictationEngine::Recorder {
    double sampleRate() const override { return 16000; }
    void stop() override {}
};

using BenchStats::median;

} // namespace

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
    QString delivered;
    bool pasted = false;
    QElapsedTimer total;
    double handedOverMs = 0;
    DictationEngine::Delivery delivery;
    delivery.activate = [](const Workspace::RunningApplication&) { return true; };
    delivery.precedingText = [](const auto&, int) { return std::optional<QString>(QString()); };
    delivery.typeText = [&](const QString& t) { handedOverMs = double(total.nsecsElapsed()) / 1e6; delivered = t; pasted = false; };
    delivery.pasteText = [&](const QString& t) { handedOverMs = double(total.nsecsElapsed()) / 1e6; delivered = t; pasted = true; };

    DictationEngine::Dependencies deps;
    deps.recognizers = rec;
    deps.delivery = delivery;
    deps.temporaryFolder = home.path();
    deps.transcriptsFolder = home.filePath("Transcripts");
    deps.recorder = [&](DictationEngine::SampleHandler handler) -> std::expected<std::unique_ptr<DictationEngine::Recorder>, DictationEngine::DictationError> {
        for (size_t at = 0; at < samples.size(); at += 1024)
            handler(samples.data() + at, std::min<size_t>(1024, samples.size() - at));
        return std::make_unique<StoredRecorder>();
    };
    // The settings as a fresh install has them.
    DictationEngine engine([] { return DictationEngine::Inputs{}; }, deps);

    std::vector<double> overheads, recognizers;
    for (int run = 0; run < 7; ++run) {
        bool started = false, stopped = false;
        engine.startListening([&] { started = true; });
        BenchWait::until([&] { return started; });
        Workspace::RunningApplication target;
        target.bundleIdentifier = "bench.target";
        target.localizedName = "Target";
        engine.setInjectionTarget(target, true);
        total.start();
        engine.stopListening([&] { stopped = true; });
        BenchWait::until([&] { return stopped; });
        const double totalMs = handedOverMs; // the history and writing-sample saves come after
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
    std::printf("delivered (%s, %lld chars): %s\n", pasted ? "paste" : "typing", (long long)delivered.size(), qPrintable(delivered));
    constexpr double targetMs = 30.0;
    std::printf("the recognizer took %.1f ms beside it\n", recognition);
    BenchResult::record(BenchResult::time(QStringLiteral("dictation app overhead"), overhead, targetMs, 1.0,
                                          QStringLiteral("key release to the text handed over, 5 s utterance, recognizer and fixed waits "
                                                         "taken out; no tool does this work: against a physical target of 30 ms")));
    return 0;
}
