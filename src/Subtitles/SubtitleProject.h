#pragma once
// A subtitle project: timed segments with their origin (a media file or a live session), its
// processing state and free notes. Plain values; two projects are the same project when their
// ids are equal. The JSON form is all or nothing: a missing or mistyped key fails the project.
// A source URL is written percent-encoded; one read with raw characters in it (a space, as
// earlier versions wrote a file name with a space) is taken and stored encoded from then on.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

struct TranscriptionSegment {
    QUuid id = QUuid::createUuid();
    QString text;
    double startTime = 0;
    double endTime = 0;
    double confidence = 1.0;
    bool operator==(const TranscriptionSegment&) const = default;

    QJsonObject toJson() const;
    static std::optional<TranscriptionSegment> fromJson(const QJsonObject& object);
    /// The key order of the JSON export.
    static QStringList keyOrder();
};

enum class SubtitleSourceType { file, live };
enum class SubtitleFormat { srt, vtt, ass, json };

namespace SubtitleFormats {
QString rawValue(SubtitleFormat format);
std::optional<SubtitleFormat> fromRawValue(const QString& raw);
QString fileExtension(SubtitleFormat format);
QList<SubtitleFormat> all();
}

struct SubtitleProject {
    enum class ProcessingState { idle, processing, completed, failed };

    QUuid id = QUuid::createUuid();
    QString title;
    QDateTime createdAt;
    std::optional<QString> sourceURL; ///< the media file's absolute URL, percent-encoded ("file:///a/My%20Talk.mov")
    double sourceDuration = 0;
    QList<TranscriptionSegment> segments;
    QString notes;
    SubtitleSourceType sourceType = SubtitleSourceType::file;
    ProcessingState processingState = ProcessingState::idle;
    double processingProgress = 0;
    QString processingStatus;

    /// A project with these values; an empty title becomes the default title of its source.
    static SubtitleProject make(QUuid id, QString title, QDateTime createdAt, std::optional<QString> sourceURL,
                                double sourceDuration, QList<TranscriptionSegment> segments, QString notes,
                                SubtitleSourceType sourceType, ProcessingState state, double progress, QString status);
    /// "Live - Mar 4, 3:06 PM" or "Subtitles - Mar 4, 3:06 PM" at `now` (local time).
    static QString defaultTitle(SubtitleSourceType type, const QDateTime& now = QDateTime::currentDateTime());

    QString compactDuration() const;   ///< "62:05"
    QString formattedDuration() const; ///< "1:02:05", or "0:59" under an hour
    QString sourceName() const;        ///< "System Audio", the file's name, or "Unknown"
    /// The local path of the source file, or empty.
    QString sourcePath() const;
    /// The absolute URL of a local file as a project stores it: percent-encoded, so that a
    /// strict URL reader takes it ("file:///a/My%20Talk.mov").
    static QString fileURL(const QString& path);

    bool operator==(const SubtitleProject& other) const { return id == other.id; }

    QJsonObject toJson() const;
    static std::optional<SubtitleProject> fromJson(const QJsonObject& object);

    static QString stateRawValue(ProcessingState state);
    static std::optional<ProcessingState> stateFromRawValue(const QString& raw);
    static QString sourceRawValue(SubtitleSourceType type);
    static std::optional<SubtitleSourceType> sourceFromRawValue(const QString& raw);
};

inline size_t qHash(const SubtitleProject& project, size_t seed = 0) { return qHash(project.id, seed); }
