// One recognition through our engine, as a whole process, for bench/speech/run:
//   bench_speech whisper|parakeet|parakeet-file MODEL_FILE AUDIO_FILE THREADS
// ("parakeet-file" is the Dictation tab's file transcription: the file transcriber's reading
// and length check, then the same engine's timed segments.)
// Loads the model through the engine (from a private QUORVEL_HOME where the model is linked
// into place), transcribes the file once and exits. It prints the transcript (of the
// random-weight model: noise, which the run script compares with the CLI's) and the time of
// the recognition alone, from the transcribe call on the loaded model to the transcript:
//   text: ...
//   recognition 512.3 ms
// For Whisper it also prints the wall time of whisper.cpp's own recognition call (whisper_full)
// within that, and where the engine's work on its worker thread went (reading the file, that
// call, the rest: the segments' texts):
//   runtime 480.2 ms
//   work: read R runtime W rest X
// The whole process's wall time, measured by the run script, is the headline. Beside it the
// process prints where that time went, each stage in milliseconds from the previous one:
//   stages: start S qt Q load L ready R recognition T
// (start: from QUORVEL_BENCH_SPAWN_NS, the wall clock's nanoseconds when the script started the
// process, to main; qt: the application object and the engine; load: the model load to the
// pipeline being ready ("Ready!"); ready: from then to the load's completion, which the
// recognition waits for (the status keeps "Ready!" for 0.3 s, but nobody waits on that);
// recognition: as above).
// QUORVEL_BENCH_AUDIO_CONTEXT=N has Whisper encode N positions of its 30 s window (whisper-cli's
// --audio-ctx), for the run script's instruction counts of a fixed slice.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechToolkitModels.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Subtitles/SubtitleGenerator.h"

namespace {
double wallMs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
}

int main(int argc, char** argv)
{
    const double atMain = wallMs();
    const double spawned = qEnvironmentVariableIsSet("QUORVEL_BENCH_SPAWN_NS") ? qEnvironmentVariable("QUORVEL_BENCH_SPAWN_NS").toDouble() / 1e6 : atMain;
    double atEngine = 0, atLoad = 0, atReady = 0, atLoaded = 0;
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_speech whisper|parakeet|parakeet-file MODEL AUDIO THREADS\n");
        return 2;
    }
    QTemporaryDir home;
    qputenv("QUORVEL_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const QString kind = QString::fromLocal8Bit(argv[1]);
    const QString model = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const QString audio = QString::fromLocal8Bit(argv[3]);
    const int threads = QString::fromLocal8Bit(argv[4]).toInt();
    int status = 1;
    std::unique_ptr<SubtitleGenerator> generator;
    QElapsedTimer clock;
    // Prints the outcome of the one recognition and ends the run.
    auto finish = [&](const auto& text) {
        const double recognitionMs = double(clock.nsecsElapsed()) / 1e6;
        if (text) {
            std::printf("text: %s\n", qPrintable(*text));
            std::printf("recognition %.1f ms\n", recognitionMs);
            if (atReady == 0)
                atReady = atLoaded; // an engine without a "Ready!" status
            std::printf("stages: start %.1f qt %.1f load %.1f ready %.1f recognition %.1f\n", atMain - spawned, atEngine - atMain,
                        atReady - atLoad, atLoaded - atReady, recognitionMs);
            status = 0;
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(text.error().description()));
        }
        app.exit(status);
    };
    auto failed = [&](const auto& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.description()));
        app.exit(1);
    };

    if (kind == u"whisper") {
        const QString dir = WhisperSTTEngine::modelStorageURL() + "/openai_whisper-small";
        QDir().mkpath(dir);
        QFile::link(model, dir + "/ggml-small.bin");
        auto& engine = WhisperSTTEngine::shared();
        QObject::connect(&engine, &WhisperSTTEngine::loadingStatusChanged, [&] {
            if (engine.loadingStatus() == u"Ready!")
                atReady = wallMs();
        });
        atEngine = wallMs();
        WhisperRuntime::Options options;
        options.threads = threads;
        options.temperatureIncrement = 0; // as the CLI's --no-fallback
        options.language = "en";
        options.suppressBlank = true;     // whisper-cli's default
        // A slice of the encoder's window, as whisper-cli's --audio-ctx (for the instruction counts).
        options.audioContext = qEnvironmentVariableIntValue("QUORVEL_BENCH_AUDIO_CONTEXT");
        engine.setBaseOptions(options);
        atLoad = wallMs();
        engine.loadModel("whisper-small-mlx", [&](WhisperSTTEngine::Result<void> loaded) {
            if (!loaded)
                return failed(loaded.error());
            atLoaded = wallMs();
            clock.start();
            engine.transcribe(audio, [&](WhisperSTTEngine::Result<QString> text) {
                const WhisperSTTEngine::RecognitionTimes times = engine.lastRecognitionTimes();
                if (text)
                    std::printf("runtime %.1f ms\nwork: read %.1f runtime %.1f rest %.1f\n", times.runtimeMs, times.readMs,
                                times.runtimeMs, times.workMs - times.readMs - times.runtimeMs);
                finish(text);
            });
        });
    } else {
        const QString dir = SpeechToolkitModels::root() + "/parakeet-tdt-0.6b-v3";
        QDir().mkpath(dir);
        QFile::link(model, dir + "/ggml-parakeet-tdt-0.6b-v3-q8_0.bin"); // the catalogue's file name
        auto& engine = ParakeetSTTEngine::shared();
        engine.setThreads(threads);
        atEngine = atLoad = wallMs();
        engine.loadModel(ParakeetSTTEngine::ParakeetModelVersion::v3, {}, [&](ParakeetSTTEngine::Result<void> loaded) {
            if (!loaded)
                return failed(loaded.error());
            atLoaded = wallMs();
            clock.start();
            if (kind == u"parakeet-file") {
                generator = std::make_unique<SubtitleGenerator>();
                generator->generateFromAudio(audio, [&](std::optional<QString> error) {
                    QStringList texts;
                    for (const TranscriptionSegment& segment : generator->segments())
                        texts << segment.text;
                    const QString joined = texts.join(QLatin1Char(' '));
                    finish(error ? ParakeetSTTEngine::Result<QString>(std::unexpected(ParakeetSTTEngine::ParakeetError{
                                       ParakeetSTTEngine::ParakeetError::Kind::transcriptionFailed, *error}))
                                 : ParakeetSTTEngine::Result<QString>(joined));
                });
            } else {
                engine.transcribe(audio, [&](ParakeetSTTEngine::Result<QString> text) {
                    const ParakeetSTTEngine::RecognitionTimes times = engine.lastRecognitionTimes();
                    if (text)
                        std::printf("work: read %.1f state %.1f runtime %.1f rest %.1f\n", times.readMs, times.stateMs,
                                    times.runtimeMs, times.workMs - times.readMs - times.stateMs - times.runtimeMs);
                    finish(text);
                });
            }
        });
    }
    app.exec();
    return status;
}
