#include "Subtitles/SubtitleGenerator.h"

#include "Dictation/ParakeetSTTEngine.h"

#include "Base/DebugConsole.h"
#include "Platform/AacFileWriter.h"
#include "Platform/AppPaths.h"
#include "Platform/AudioDecoder.h"
#include "Platform/LogText.h"
#include "Platform/MediaProbe.h"
#include "Platform/NumberText.h"
#include "Dictation/SpeechAudio.h"
#include "Dictation/SpeechWork.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

namespace {
using Level = DebugConsole::LogLevel;
void glog(const QString& message, Level level) { DebugConsole::shared().log(message, level, QStringLiteral("Subtitles")); }

QString shortest(double value) { return NumberText::shortest(value); }
}

QString SubtitleGenerator::description(Error error, const QString& detail)
{
    switch (error) {
    case Error::transcriptionFailed: return QStringLiteral("Transcription failed: ") + detail;
    case Error::exportFailed: return QStringLiteral("Export failed: ") + detail;
    case Error::noAudioProvided: return QStringLiteral("No audio file provided");
    case Error::sttNotAvailable: return QStringLiteral("Parakeet model not available. It will auto-download on first use.");
    }
    return {};
}

SubtitleGenerator::SubtitleGenerator(Transcriber transcriber, DurationProbe probe, QObject* parent)
    : QObject(parent), m_transcriber(std::move(transcriber)), m_probe(std::move(probe))
{
    if (!m_transcriber)
        m_recognizer = SpeechPieceRecognizer::make(SpeechPieceRecognizer::Kind::automatic);
    if (!m_probe)
        m_probe = [](const QString& path) -> std::expected<double, QString> {
            // A file the audio library reads (WAV, FLAC, OGG: what a recording is) gives its
            // length from its header; FFmpeg, whose libraries take tens of milliseconds to load,
            // is asked only about the others (AAC, video containers).
            if (auto seconds = SpeechAudio::duration(path))
                return *seconds;
            auto info = MediaProbe::probe(path);
            if (!info)
                return std::unexpected(info.error());
            if (info->audioStreams.isEmpty())
                return std::unexpected(QStringLiteral("The file holds no audio"));
            return info->duration;
        };
}

QString SubtitleGenerator::workFolder() const
{
    return m_workFolder.isEmpty() ? QDir(AppPaths::cacheFolder()).filePath(QStringLiteral("SubtitleAudio")) : m_workFolder;
}

void SubtitleGenerator::setSegments(const QList<TranscriptionSegment>& segments)
{
    m_segments = segments;
    emit changed();
}

void SubtitleGenerator::setState(bool processing, double progress, const QString& status)
{
    m_isProcessing = processing;
    m_progress = progress;
    m_statusMessage = status;
    emit changed();
}

QString SubtitleGenerator::formatTime(double seconds)
{
    const qint64 s = std::isfinite(seconds) && seconds > 0 && seconds < 9e15 ? qint64(seconds) : 0;
    if (s < 3600)
        return QStringLiteral("%1:%2").arg((s % 3600) / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s % 3600) / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::expected<void, QString> SubtitleGenerator::extractAudio(const QString& video, const QString& output)
{
    // Mono at 16 kHz is what recognition reads; the file stays small. The audio goes through a
    // block at a time, so an hour of video costs the memory of a minute's.
    auto stream = AudioDecoder::Stream::open(video, 16000, 1);
    if (!stream)
        return std::unexpected(stream.error());
    auto writer = AacFileWriter::create(output, 16000, 1, 64000);
    if (!writer)
        return std::unexpected(writer.error());
    std::vector<float> block(size_t(16000) * 10);
    while (const size_t frames = (*stream)->read(block.data(), block.size())) {
        if (auto w = (*writer)->write(block.data(), frames); !w)
            return std::unexpected(w.error());
    }
    if (const QString failed = (*stream)->error(); !failed.isEmpty())
        return std::unexpected(failed);
    if (auto f = (*writer)->finish(); !f)
        return std::unexpected(f.error());
    return {};
}

void SubtitleGenerator::generateFromVideo(const QString& path, Completion done)
{
    m_jobs.push_back({path, true, std::move(done)});
    if (!m_isProcessing)
        startNext();
}

void SubtitleGenerator::generateFromAudio(const QString& path, Completion done)
{
    m_jobs.push_back({path, false, std::move(done)});
    if (!m_isProcessing)
        startNext();
}

void SubtitleGenerator::startNext()
{
    if (m_jobs.empty())
        return;
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    run(job);
}

void SubtitleGenerator::run(const Job& job)
{
    m_segments.clear();
    m_recognizerName.clear();
    m_audioDuration = 0;
    setState(true, 0, job.video ? QStringLiteral("Extracting audio...") : m_statusMessage);
    QPointer<SubtitleGenerator> self(this);
    auto finish = [self, done = job.done](std::optional<QString> error) {
        if (!self)
            return;
        self->m_isProcessing = false;
        emit self->changed();
        if (done)
            done(error);
        self->startNext();
    };
    if (!job.video) {
        m_audioURL = job.path;
        transcribe(job.path, finish);
        return;
    }
    glog(QStringLiteral("Extracting audio from: ") + LogText::path(job.path), Level::info);
    const auto folder = AppPaths::ensurePrivateFolder(workFolder());
    if (!folder) {
        glog(QStringLiteral("Audio export failed: ") + folder.error(), Level::error);
        finish(description(Error::transcriptionFailed, folder.error()));
        return;
    }
    const QString output = QDir(*folder).filePath(QStringLiteral("audio_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                                  + QStringLiteral(".m4a"));
    const QString video = job.path;
    using Outcome = std::expected<qint64, QString>;
    SpeechWork::run<Outcome>(this, [video, output]() -> Outcome {
        if (auto source = MediaProbe::probe(video)) {
            glog(QStringLiteral("Source video duration: %1 seconds").arg(shortest(source->duration)), Level::debug);
            glog(QStringLiteral("Source audio tracks: %1").arg(source->audioStreams.size()), Level::debug);
            if (!source->audioStreams.isEmpty()) {
                const auto& a = source->audioStreams.first();
                glog(QStringLiteral("Source audio format: %1Hz, %2 channels, %3 bits").arg(a.sampleRate).arg(a.channels).arg(a.bitsPerSample), Level::debug);
            }
        } else {
            glog(QStringLiteral("Could not read source format details: ") + source.error(), Level::warning);
        }
        if (auto extracted = extractAudio(video, output); !extracted)
            return std::unexpected(extracted.error());
        return QFileInfo(output).size() / 1024;
    }, [self, output, finish](Outcome outcome) {
        if (!outcome) {
            glog(QStringLiteral("Audio export failed: ") + outcome.error(), Level::error);
            finish(description(Error::transcriptionFailed, outcome.error()));
            return;
        }
        glog(QStringLiteral("Audio exported: %1KB at %2").arg(*outcome).arg(QFileInfo(output).fileName()), Level::success);
        self->m_audioURL = output;
        self->transcribe(output, [output, finish](std::optional<QString> error) {
            // The extracted audio goes once it served; after a failure it stays for a look.
            if (!error)
                QFile::remove(output);
            finish(error);
        });
    });
}

void SubtitleGenerator::transcribe(const QString& audio, std::function<void(std::optional<QString>)> finished)
{
    glog(QStringLiteral("Starting transcription: ") + LogText::path(audio), Level::info);
    glog(QStringLiteral("Audio file size: %1KB").arg(QFileInfo(audio).size() / 1024), Level::debug);
    using Outcome = std::expected<double, QString>;
    QPointer<SubtitleGenerator> self(this);
    SpeechWork::run<Outcome>(this, [probe = m_probe, audio]() -> Outcome { return probe(audio); },
                     [self, audio, finished](Outcome duration) {
        if (!duration) {
            finished(description(Error::transcriptionFailed, duration.error()));
            return;
        }
        self->m_audioDuration = *duration;
        glog(QStringLiteral("Audio duration: %1 seconds").arg(shortest(*duration)), Level::debug);
        if (*duration < 1.0) {
            glog(QStringLiteral("Audio too short for transcription: %1s (need >= 1s)").arg(shortest(*duration)), Level::error);
            finished(description(Error::transcriptionFailed, QStringLiteral("Audio must be at least 1 second long")));
            return;
        }
        if (self->m_recognizer && !self->m_recognizer->isReady()) {
            self->setState(true, 0.1, QStringLiteral("Loading %1 model (first time only)...").arg(self->m_recognizer->name()));
            // The model load's own progress fills the bar between 0.1 and 0.2.
            auto loading = [self](double fraction, const QString& status) {
                if (!self || !self->m_isProcessing || !(fraction > 0 && fraction < 1))
                    return;
                self->setState(true, 0.1 + 0.1 * fraction, status.isEmpty() ? self->m_statusMessage : status);
            };
            self->m_recognizer->prepare([self, audio, duration = *duration, finished](std::expected<void, QString> ready) {
                if (!self)
                    return;
                if (!ready) {
                    finished(ready.error());
                    return;
                }
                self->recognize(audio, duration, finished);
            }, loading);
            return;
        }
        self->recognize(audio, *duration, finished);
    });
}

void SubtitleGenerator::recognize(const QString& audio, double duration, std::function<void(std::optional<QString>)> finished)
{
    // Without a Parakeet model the system recognizer serves; the status says so.
    const QString engine = m_recognizer && !m_transcriber ? m_recognizer->name() : QString();
    m_recognizerName = engine;
    const QString with = engine.isEmpty() || engine == ParakeetSTTEngine::engineName() ? QString() : QStringLiteral(" with ") + engine;
    setState(true, 0.2, QStringLiteral("Transcribing ") + formatTime(duration) + QStringLiteral(" of audio") + with + QStringLiteral("..."));
    glog(QStringLiteral("Running transcription..."), Level::info);
    QPointer<SubtitleGenerator> self(this);
    auto handle = [self, finished](std::expected<Segments, QString> result) {
        if (!self)
            return;
        if (!result) {
            finished(result.error());
            return;
        }
        self->setState(true, 0.9, QStringLiteral("Processing segments..."));
        if (result->isEmpty())
            glog(QStringLiteral("No segments returned from transcription"), Level::warning);
        QList<TranscriptionSegment> segments;
        for (const TimedSegment& piece : *result) {
            const QString text = piece.text.trimmed();
            if (!text.isEmpty())
                segments.append({QUuid::createUuid(), text, piece.start, piece.end, 1.0});
        }
        self->m_segments = segments;
        self->setState(true, 1.0, QString());
        glog(QStringLiteral("Transcription complete: %1 segments").arg(segments.size()), Level::success);
        finished(std::nullopt);
    };
    if (m_transcriber)
        m_transcriber(audio, handle);
    else
        m_recognizer->recognizeFile(audio, handle);
}

#include "moc_SubtitleGenerator.cpp"
