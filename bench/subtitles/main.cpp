// A media file turned into an SRT file through our generator, as a whole process, for
// bench/subtitles/run:
//   bench_subtitles MODEL_FILE MEDIA_FILE THREADS OUT_SRT
// Loads the Parakeet model (linked into place in a private QUORVEL_HOME), extracts the media's
// audio (FFmpeg), recognises it into timed segments, writes the SRT and exits. Prints the time
// from the generation's start to the written file:
//   generation 812.4 ms
//   bench_subtitles --extract MEDIA_FILE OUT_M4A
// writes the audio as the generator extracts it (AAC in M4A), for a reference tool to hear the
// very same samples.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechToolkitModels.h"
#include "Subtitles/SubtitleExport.h"
#include "Subtitles/SubtitleGenerator.h"

int main(int argc, char** argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--extract") {
        const auto extracted = SubtitleGenerator::extractAudio(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        if (!extracted)
            std::fprintf(stderr, "%s\n", qPrintable(extracted.error()));
        return extracted ? 0 : 1;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_subtitles MODEL MEDIA THREADS OUT_SRT\n");
        return 2;
    }
    QTemporaryDir home;
    qputenv("QUORVEL_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const QString model = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString media = QString::fromLocal8Bit(argv[2]);
    const int threads = QString::fromLocal8Bit(argv[3]).toInt();
    const QString out = QString::fromLocal8Bit(argv[4]);
    const QString dir = SpeechToolkitModels::root() + "/parakeet-tdt-0.6b-v3";
    QDir().mkpath(dir);
    QFile::link(model, dir + "/ggml-parakeet-tdt-0.6b-v3-q8_0.bin");
    auto& engine = ParakeetSTTEngine::shared();
    engine.setThreads(threads);
    int status = 1;
    SubtitleGenerator generator;
    QElapsedTimer clock;
    engine.loadModel(ParakeetSTTEngine::ParakeetModelVersion::v3, {}, [&](ParakeetSTTEngine::Result<void> loaded) {
        if (!loaded) {
            std::fprintf(stderr, "%s\n", qPrintable(loaded.error().description()));
            app.exit(1);
            return;
        }
        clock.start();
        generator.generateFromVideo(media, [&](std::optional<QString> error) {
            if (error) {
                std::fprintf(stderr, "%s\n", qPrintable(*error));
                app.exit(1);
                return;
            }
            SubtitleProject project;
            project.segments = generator.segments();
            QFile file(out);
            if (file.open(QIODevice::WriteOnly) && file.write(SubtitleExport::srtText(project).toUtf8()) >= 0) {
                file.close();
                std::printf("generation %.1f ms\n", double(clock.nsecsElapsed()) / 1e6);
                status = 0;
            }
            app.exit(status);
        });
    });
    app.exec();
    return status;
}
