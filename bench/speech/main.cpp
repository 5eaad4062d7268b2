// One recognition through our engine, as a whole process, for bench/speech/run:
//   bench_speech whisper|parakeet|parakeet-file MODEL_FILE AUDIO_FILE THREADS
// ("parakeet-file" is the Dictation tab's file transcription: the file transcriber's reading
// and length check, then the same engine's timed segments.)
// Loads the model through the engine (from a private QUORVEL_HOME where the model is linked
// into place), transcribes the file once and exits. It prints the text length and the engine's
// time, from the load call to the transcript, less the Whisper engine's deliberate "Ready!"
// pause (measured):
//   engine 841.2 ms (pause 300.4 ms)
// The run script compares that time with the runtime's own "total time" that whisper.cpp's
// CLI prints on the same model, audio and threads, and the two processes' wall times.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechToolkitModels.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Subtitles/SubtitleGenerator.h"

int main(int argc, char** argv)
{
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
    qint64 readyAt = -1, pause = 0; // "Ready!" shown, and how long until the model counted as loaded
    // Prints the outcome of the one recognition and ends the run.
    auto finish = [&](const auto& text) {
        const double engineMs = double(clock.nsecsElapsed() - pause) / 1e6;
        if (text) {
            std::printf("%lld characters\n", qlonglong(text->size()));
            std::printf("engine %.1f ms (pause %.1f ms)\n", engineMs, double(pause) / 1e6);
            status = 0;
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(text.error().description()));
        }
        app.exit(status);
    };

    if (kind == u"whisper") {
        const QString dir = WhisperSTTEngine::modelStorageURL() + "/openai_whisper-small";
        QDir().mkpath(dir);
        QFile::link(model, dir + "/ggml-small.bin");
        auto& engine = WhisperSTTEngine::shared();
        WhisperRuntime::Options options;
        options.threads = threads;
        options.temperatureIncrement = 0; // as the CLI's --no-fallback
        options.language = "en";
        options.suppressBlank = true;     // whisper-cli's default
        engine.setBaseOptions(options);
        QObject::connect(&engine, &WhisperSTTEngine::loadingStatusChanged, &app, [&] {
            if (engine.loadingStatus() == u"Ready!")
                readyAt = clock.nsecsElapsed();
        });
        clock.start();
        engine.loadModel("whisper-small-mlx", [&](WhisperSTTEngine::Result<void> loaded) {
            if (readyAt >= 0)
                pause = clock.nsecsElapsed() - readyAt;
            if (!loaded) {
                std::fprintf(stderr, "%s\n", qPrintable(loaded.error().description()));
                app.exit(1);
                return;
            }
            engine.transcribe(audio, [&](WhisperSTTEngine::Result<QString> text) { finish(text); });
        });
    } else {
        const QString dir = SpeechToolkitModels::root() + "/parakeet-tdt-0.6b-v3";
        QDir().mkpath(dir);
        QFile::link(model, dir + "/ggml-parakeet-tdt-0.6b-v3-q8_0.bin"); // the catalogue's file name
        auto& engine = ParakeetSTTEngine::shared();
        engine.setThreads(threads);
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
            engine.transcribe(audio, [&](ParakeetSTTEngine::Result<QString> text) { finish(text); });
        }
    }
    app.exec();
    return status;
}
