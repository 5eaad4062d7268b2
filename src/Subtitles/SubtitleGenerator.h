#pragma once
// Turns an audio or video file into timed transcript segments with the Parakeet speech model,
// publishing its progress as it goes. This is the part the Dictation tab's file mode needs; the
// subtitle formats and the Subtitles screen build on it.
//
// The file is read (and checked to hold at least a second of sound) on a worker thread; the
// recognition runs in the speech engine. Video files are read through the same audio reader, so
// a container it cannot decode is reported as having no usable audio.

#include "Dictation/TimedSegment.h"

#include <QObject>
#include <expected>
#include <functional>
#include <optional>

using TranscriptionSegment = TimedSegment;

class SubtitleGenerator : public QObject {
    Q_OBJECT
public:
    enum class Error { noAudioTrack, audioTooShort, modelNotAvailable, transcriptionFailed };
    /// The user-facing text of an error; `detail` says more where there is more to say.
    static QString description(Error error, const QString& detail = QString());

    using Segments = QList<TranscriptionSegment>;
    /// Recognises a readable audio file; reports the segments or the engine's error text.
    using Transcriber = std::function<void(const QString& path, std::function<void(std::expected<Segments, QString>)>)>;
    /// Reads the file's length in seconds, or the reason it cannot be read (any thread).
    using DurationProbe = std::function<std::expected<double, QString>(const QString& path)>;

    /// Unset collaborators use the shared Parakeet engine and the app's audio reader.
    explicit SubtitleGenerator(Transcriber transcriber = {}, DurationProbe probe = {}, QObject* parent = nullptr);

    bool isProcessing() const { return m_isProcessing; }
    double progress() const { return m_progress; }
    QString statusMessage() const { return m_statusMessage; }
    const Segments& segments() const { return m_segments; }
    void setSegments(const Segments& segments);

    using Completion = std::function<void(std::optional<QString> error)>;
    void generateFromVideo(const QString& path, Completion done);
    void generateFromAudio(const QString& path, Completion done);

signals:
    void changed();

private:
    void generate(const QString& path, bool video, Completion done);
    void setState(bool processing, double progress, const QString& status);

    Transcriber m_transcriber;
    DurationProbe m_probe;
    bool m_isProcessing = false;
    double m_progress = 0;
    QString m_statusMessage;
    Segments m_segments;
};
