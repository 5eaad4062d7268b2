#include "Subtitles/SubtitleGenerator.h"

#include "Dictation/ParakeetSTTEngine.h"
#include "Platform/AudioFile.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

QString SubtitleGenerator::description(Error error, const QString& detail)
{
    QString text;
    switch (error) {
    case Error::noAudioTrack: text = QStringLiteral("The file has no audio that can be read"); break;
    case Error::audioTooShort: text = QStringLiteral("The audio is shorter than one second"); break;
    case Error::modelNotAvailable: text = QStringLiteral("The speech model is not available"); break;
    case Error::transcriptionFailed: text = QStringLiteral("Transcription failed"); break;
    }
    return detail.isEmpty() ? text + QLatin1Char('.') : text + QStringLiteral(": ") + detail;
}

SubtitleGenerator::SubtitleGenerator(Transcriber transcriber, DurationProbe probe, QObject* parent)
    : QObject(parent), m_transcriber(std::move(transcriber)), m_probe(std::move(probe))
{
    if (!m_transcriber)
        m_transcriber = [](const QString& path, std::function<void(std::expected<Segments, QString>)> done) {
            ParakeetSTTEngine::shared().transcribeWithSegments(path, [done](ParakeetSTTEngine::Result<QList<TimedSegment>> result) {
                if (result)
                    done(*result);
                else
                    done(std::unexpected(result.error().description()));
            });
        };
    if (!m_probe)
        m_probe = [](const QString& path) -> std::expected<double, QString> {
            auto audio = AudioFile::readMono(path);
            if (!audio)
                return std::unexpected(audio.error());
            return audio->durationSeconds();
        };
}

void SubtitleGenerator::setSegments(const Segments& segments)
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

void SubtitleGenerator::generateFromVideo(const QString& path, Completion done) { generate(path, true, std::move(done)); }
void SubtitleGenerator::generateFromAudio(const QString& path, Completion done) { generate(path, false, std::move(done)); }

void SubtitleGenerator::generate(const QString& path, bool video, Completion done)
{
    m_segments.clear();
    setState(true, 0, video ? QStringLiteral("Extracting audio...") : QStringLiteral("Reading audio..."));
    QPointer<SubtitleGenerator> self(this);
    auto fail = [self, done](const QString& message) {
        if (self)
            self->setState(false, self->m_progress, QString());
        if (done)
            done(message);
    };
    QThreadPool::globalInstance()->start([self, path, video, done, fail, probe = m_probe] {
        const auto duration = probe(path);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, path, video, done, fail, duration] {
            if (!self)
                return;
            if (!duration) {
                fail(description(video ? Error::noAudioTrack : Error::transcriptionFailed, duration.error()));
                return;
            }
            if (*duration < 1.0) {
                fail(description(Error::audioTooShort));
                return;
            }
            self->setState(true, 0.2, QStringLiteral("Transcribing..."));
            self->m_transcriber(path, [self, done, fail](std::expected<Segments, QString> result) {
                if (!self)
                    return;
                if (!result) {
                    fail(description(Error::transcriptionFailed, result.error()));
                    return;
                }
                self->m_segments = *result;
                self->setState(false, 1.0, QStringLiteral("Done"));
                if (done)
                    done(std::nullopt);
            });
        }, Qt::QueuedConnection);
    });
}
