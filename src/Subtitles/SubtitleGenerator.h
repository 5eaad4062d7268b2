#pragma once
// Turns a video or audio file into timed subtitle segments, publishing its progress as it goes.
// A video's audio track is first written as "audio_<UUID>.m4a" into the app's private
// temporary folder (FFmpeg; removed after a successful transcription, kept after a failure);
// the audio must last at least a second; the recogniser (Parakeet unless another is set) gives
// timed pieces, which become segments with trimmed texts. One job runs at a time: a job asked
// for while another runs waits for it.

#include "Dictation/SpeechPieceRecognizer.h"
#include "Dictation/TimedSegment.h"
#include "Subtitles/SubtitleProject.h"

#include <QObject>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class SubtitleGenerator : public QObject {
    Q_OBJECT
public:
    enum class Error { transcriptionFailed, exportFailed, noAudioProvided, sttNotAvailable };
    static QString description(Error error, const QString& detail = QString());

    /// Timed pieces as a recogniser gives them.
    using Segments = QList<TimedSegment>;
    /// Recognises a readable audio file; reports the pieces or the engine's error text.
    using Transcriber = std::function<void(const QString& path, std::function<void(std::expected<Segments, QString>)>)>;
    /// Reads the file's length in seconds, or the reason it cannot be read (any thread).
    using DurationProbe = std::function<std::expected<double, QString>(const QString& path)>;

    /// Unset collaborators use the recogniser (Parakeet) and FFmpeg's reading of the file.
    explicit SubtitleGenerator(Transcriber transcriber = {}, DurationProbe probe = {}, QObject* parent = nullptr);

    /// The recogniser that the default transcriber uses (Parakeet at first).
    void setRecognizer(std::shared_ptr<SpeechPieceRecognizer> recognizer) { m_recognizer = std::move(recognizer); }
    /// Where extracted audio goes (default: the private "SubtitleAudio" folder of the cache).
    void setWorkFolder(const QString& folder) { m_workFolder = folder; }
    QString workFolder() const;

    bool isProcessing() const { return m_isProcessing; }
    double progress() const { return m_progress; }
    QString statusMessage() const { return m_statusMessage; }
    double audioDuration() const { return m_audioDuration; }
    /// The audio of the current or last job (the extracted M4A for a video).
    QString audioURL() const { return m_audioURL; }
    const QList<TranscriptionSegment>& segments() const { return m_segments; }
    /// The engine that recognised the current or last job ("Parakeet", "pocketsphinx"; empty
    /// with a transcriber of its own).
    QString recognizerName() const { return m_recognizerName; }
    void setSegments(const QList<TranscriptionSegment>& segments);

    using Completion = std::function<void(std::optional<QString> error)>;
    void generateFromVideo(const QString& path, Completion done);
    void generateFromAudio(const QString& path, Completion done);

    /// "1:23" under an hour, else "1:02:05".
    static QString formatTime(double seconds);
    /// Writes the first audio track of `video` as AAC into `output` (any thread).
    static std::expected<void, QString> extractAudio(const QString& video, const QString& output);

signals:
    void changed();

private:
    struct Job {
        QString path;
        bool video = false;
        Completion done;
    };
    void startNext();
    void run(const Job& job);
    void transcribe(const QString& audio, std::function<void(std::optional<QString>)> finished);
    void recognize(const QString& audio, double duration, std::function<void(std::optional<QString>)> finished);
    void setState(bool processing, double progress, const QString& status);

    Transcriber m_transcriber;
    DurationProbe m_probe;
    std::shared_ptr<SpeechPieceRecognizer> m_recognizer;
    QString m_workFolder;
    std::deque<Job> m_jobs;
    bool m_isProcessing = false;
    double m_progress = 0;
    QString m_statusMessage;
    double m_audioDuration = 0;
    QString m_audioURL;
    QString m_recognizerName;
    QList<TranscriptionSegment> m_segments;
};
