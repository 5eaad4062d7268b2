// A meeting file processed as Stop & Process does it without live speaker segments, as a
// whole process, for bench/meeting_scale/run:
//   bench_meeting_scale parakeet|whisper PARAKEET_MODEL WHISPER_MODEL AUDIO THREADS DIARIZATION_MODELS SILERO_MODEL OUT_DIR
// Loads Parakeet, or Whisper selected as the speech model, from a private
// QUORVEL_HOME where the models are linked into place, then imports AUDIO as a meeting and
// processes it: voice activity (Silero), diarization (the ONNX models of DIARIZATION_MODELS)
// while the selected engine transcribes the whole file in timed segments, which then get their
// speakers (a stretch is recognised on its own only when the whole file's text has no times),
// clean-up, turns, the transcript saved. The summary is not part of this figure: a
// stand-in answers at once.
// So that the run script can give the reference tools the very same recognitions, OUT_DIR gets
// the whole file's text (whole.txt), each stretch recognised on its own as a 16-bit WAV of the same
// samples (sNNNNN.wav, listed in order in stretches.list) and its text (stretches.txt, one a
// line). Writing the stretches is timed and left out of the figure. Prints, in milliseconds:
//   load L
//   pipeline P
//   writing W     (within the pipeline, left out of its figure)
//   waiting A     (before it: Whisper counting as loaded, left out too)
//   stretches N
//   whole-file S E (the whole file's recognition, from and to, from the pipeline's start)
// And, untimed, the windows Parakeet (or Whisper) hears a file in, for the reference to hear
// the same:
//   bench_meeting_scale windows|whisper-windows AUDIO OUT_DIR [f32]
// writes each window as a 16-bit WAV of the same samples (wNNNNN.wav, listed in order in
// windows.list), or with f32 as 32-bit floats (for audio decoded from a compressed file).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/SpeechAudio.h"
#include "Dictation/SpeechToolkitModels.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Meetings/DiarizationEngine.h"
#include "Meetings/MeetingAppDetector.h"
#include "Meetings/MeetingProcessor.h"
#include "Meetings/MeetingRecorder.h"
#include "Meetings/MeetingStorage.h"
#include "Meetings/SpeakerDatabase.h"
#include "Models/SettingsTable.h"
#include "Platform/SettingsStore.h"
#include "Speech/SileroVADProcessor.h"

namespace {
// The samples as 16-bit PCM exactly as the 16-bit file they were decoded from held them, or as
// 32-bit floats (a file decoded from a compressed format: its samples are not 16-bit ones).
bool writeWav(const QString& path, const std::vector<float>& samples, bool asFloat = false)
{
    const int bytes = asFloat ? 4 : 2;
    QByteArray data(qsizetype(samples.size()) * bytes, Qt::Uninitialized);
    if (asFloat) {
        std::memcpy(data.data(), samples.data(), size_t(data.size()));
    } else {
        auto* pcm = reinterpret_cast<qint16*>(data.data());
        for (size_t i = 0; i < samples.size(); ++i)
            pcm[i] = qint16(std::clamp(std::lround(samples[i] * 32768.0f), -32768L, 32767L));
    }
    auto le32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    QByteArray head = "RIFF" + le32(quint32(36 + data.size())) + "WAVEfmt " + le32(16) + le16(asFloat ? 3 : 1) + le16(1) + le32(16000) +
                      le32(quint32(16000 * bytes)) + le16(quint16(bytes)) + le16(quint16(8 * bytes)) + "data" + le32(quint32(data.size()));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(head) == head.size() && f.write(data) == data.size();
}

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
}

int writeWindows(const QString& audio, const QString& out, bool whisper, bool asFloat)
{
    auto decoded = SpeechAudio::readFile(audio);
    if (!decoded) {
        std::fprintf(stderr, "%s\n", qPrintable(decoded.error()));
        return 1;
    }
    QDir().mkpath(out);
    QFile list(out + "/windows.list");
    if (!list.open(QIODevice::WriteOnly))
        return 1;
    int n = 0;
    const auto windows = whisper ? WhisperRuntime::windows(decoded->samples) : ParakeetRuntime::windows(decoded->samples);
    for (const SpeechWindows::Window& w : windows) {
        const QString path = out + QStringLiteral("/w%1.wav").arg(n++, 5, 10, QLatin1Char('0'));
        const auto begin = decoded->samples.begin();
        if (!writeWav(path, std::vector<float>(begin + qsizetype(w.begin), begin + qsizetype(w.end)), asFloat))
            return 1;
        list.write(path.toLocal8Bit() + '\n');
    }
    return 0;
}
}

int main(int argc, char** argv)
{
    if ((argc == 4 || argc == 5) && (QByteArray(argv[1]) == "windows" || QByteArray(argv[1]) == "whisper-windows"))
        return writeWindows(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[1]) == "whisper-windows",
                            argc == 5 && QByteArray(argv[4]) == "f32");
    if (argc != 9) {
        std::fprintf(stderr, "usage: bench_meeting_scale parakeet|whisper PARAKEET WHISPER AUDIO THREADS DIARIZATION_MODELS SILERO OUT_DIR\n");
        return 2;
    }
    QTemporaryDir home;
    qputenv("QUORVEL_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const QString kind = QString::fromLocal8Bit(argv[1]);
    const QString parakeetModel = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const QString whisperModel = QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath();
    const QString audio = QString::fromLocal8Bit(argv[4]);
    const int threads = QString::fromLocal8Bit(argv[5]).toInt();
    const QString diarizationModels = QString::fromLocal8Bit(argv[6]);
    const QString silero = QString::fromLocal8Bit(argv[7]);
    const QString out = QString::fromLocal8Bit(argv[8]);
    QDir().mkpath(out);

    const QString parakeetDir = SpeechToolkitModels::root() + "/parakeet-tdt-0.6b-v3";
    QDir().mkpath(parakeetDir);
    QFile::link(parakeetModel, parakeetDir + "/ggml-parakeet-tdt-0.6b-v3-q8_0.bin");
    const QString whisperDir = WhisperSTTEngine::modelStorageURL() + "/openai_whisper-small";
    QDir().mkpath(whisperDir);
    QFile::link(whisperModel, whisperDir + "/ggml-small.bin");
    SettingsStore::shared().setString(Settings::selectedSTTModel.key, kind == u"whisper" ? "whisper-small-mlx" : "parakeet-tdt-v3");

    MeetingRecorder::Dependencies c;
    c.outputFolder = home.path() + "/Recordings";
    c.sources.microphone = "none";
    c.sources.systemAudio = "none";
    c.appDetector = std::make_shared<MeetingAppDetector>([] { return QList<MeetingAppDetector::Process>(); },
                                                         [] { return std::optional<MeetingAppDetector::Frontmost>(); });
    MeetingRecorder recorder(c);
    MeetingStorage storage(home.path() + "/Data");
    SpeakerDatabase database(home.path() + "/Data");
    SileroVADProcessor vad({}, SileroVADProcessor::loaderFor(silero));
    SileroVoiceActivity activity(&vad);
    DiarizationEngine::Dependencies env;
    env.models = DiarizationEngine::onnxModels(diarizationModels);
    env.voiceActivity = [&activity] { return &activity; };
    DiarizationEngine diarization(std::move(env));
    MeetingProcessor processor(recorder, storage);

    QFile stretchTexts(out + "/stretches.txt"), stretchList(out + "/stretches.list");
    if (!stretchTexts.open(QIODevice::WriteOnly) || !stretchList.open(QIODevice::WriteOnly))
        return 1;
    QElapsedTimer writing;
    qint64 writingNs = 0;
    int stretches = 0;
    MeetingProcessor::Dependencies s;
    s.diarization = &diarization;
    s.speakers = &database;
    // The app's own recognizers, each stretch also written out (untimed) for the reference.
    s.recognize = [&](std::vector<float> samples, std::function<void(std::expected<QString, QString>)> done) {
        writing.start();
        const QString path = out + QStringLiteral("/s%1.wav").arg(stretches++, 5, 10, QLatin1Char('0'));
        if (!writeWav(path, samples))
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        stretchList.write(path.toLocal8Bit() + '\n');
        writingNs += writing.nsecsElapsed();
        MeetingTranscription::recognizeWithSelectedEngine(std::move(samples), [&, done](std::expected<QString, QString> text) {
            if (text)
                stretchTexts.write(oneLine(*text).toUtf8() + '\n');
            done(std::move(text));
        });
    };
    QElapsedTimer clock;
    double wholeFrom = 0, wholeTo = 0;
    s.transcribeFileTimed = [&](const QString& path, MeetingTranscription::WholeFileDone done) {
        wholeFrom = double(clock.nsecsElapsed()) / 1e6;
        MeetingTranscription::transcribeFileTimed(path, [&, done](std::expected<MeetingTranscription::WholeFileText, QString> text) {
            wholeTo = double(clock.nsecsElapsed()) / 1e6;
            QFile f(out + "/whole.txt");
            if (text && f.open(QIODevice::WriteOnly))
                for (const TimedSegment& segment : text->segments)
                    f.write(oneLine(segment.text).toUtf8() + '\n');
            done(std::move(text));
        });
    };
    s.summarize = [](const DiarizedTranscript&, std::function<void(std::expected<MeetingSummary, QString>)> done) { done(MeetingSummary{}); };
    processor.setServices(s);

    int status = 1;
    clock.start();
    // The status shows "Ready!" for a moment after a load before the engine counts as loaded
    // (and so as the selected recogniser); in the app the model is loaded long before a meeting
    // ends, so that wait is left out of the figure.
    double waitedMs = 0;
    QElapsedTimer waited;
    std::function<void()> process, whenLoaded;
    whenLoaded = [&] {
        if (kind == u"whisper" && !WhisperSTTEngine::shared().isLoaded()) {
            if (!waited.isValid())
                waited.start();
            QTimer::singleShot(5, &app, [&] { whenLoaded(); });
            return;
        }
        waitedMs = waited.isValid() ? double(waited.nsecsElapsed()) / 1e6 : 0;
        process();
    };
    process = [&] {
        std::printf("load %.1f\n", double(clock.nsecsElapsed()) / 1e6 - waitedMs);
        clock.start();
        processor.processAudioFile(audio, std::nullopt, [&](std::expected<MeetingRecording, MeetingProcessor::Failure> done) {
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            if (!done) {
                std::fprintf(stderr, "%s\n", qPrintable(MeetingProcessor::description(done.error())));
            } else if (!done->transcript || done->transcript->segments.isEmpty()) {
                std::fprintf(stderr, "the meeting has no transcript\n");
            } else {
                std::printf("pipeline %.1f\nwriting %.1f\nwaiting %.1f\nstretches %d\nspeakers %lld\nwhole-file %.1f %.1f\n", ms,
                            double(writingNs) / 1e6, waitedMs, stretches, qlonglong(done->transcript->speakers.size()), wholeFrom, wholeTo);
                status = 0;
            }
            app.exit(status);
        });
    };
    auto failed = [&](const QString& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        app.exit(1);
    };
    if (kind == u"whisper") {
        auto& whisper = WhisperSTTEngine::shared();
        WhisperRuntime::Options options;
        options.threads = threads;
        options.temperatureIncrement = 0; // a stretch as a dictation: as the CLI's --no-fallback
        options.language = "en";
        options.suppressBlank = true;     // whisper-cli's default
        whisper.setBaseOptions(options);
        whisper.loadModel("whisper-small-mlx", [&](WhisperSTTEngine::Result<void> w) { w ? whenLoaded() : failed(w.error().description()); });
    } else {
        auto& parakeet = ParakeetSTTEngine::shared();
        parakeet.setThreads(threads);
        parakeet.loadModel(ParakeetSTTEngine::ParakeetModelVersion::v3, {},
                           [&](ParakeetSTTEngine::Result<void> loaded) { loaded ? whenLoaded() : failed(loaded.error().description()); });
    }
    app.exec();
    return status;
}
