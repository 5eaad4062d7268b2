#pragma once
// Who spoke when, and what was said: raw diarizer turns (`SpeakerSegment`) and finished
// speaker-attributed transcripts (`DiarizedTranscript` of `DiarizedSegment`s by `Speaker`s),
// with their JSON forms, default speaker names and colours, speaker renaming and the
// labelled-text, plain-text and SRT renderings.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <array>
#include <expected>
#include <optional>

inline const std::array<const char*, 8> speakerColorPalette = {
    "#3B82F6", "#10B981", "#F59E0B", "#EF4444", "#8B5CF6", "#EC4899", "#06B6D4", "#F97316"};

struct SpeakerSegment {
    QUuid id = QUuid::createUuid();
    QString speakerId;
    double startTime = 0;
    double endTime = 0;
    double confidence = 0;

    QJsonObject toJson() const;
    static std::expected<SpeakerSegment, QString> fromJson(const QJsonValue& value, const QString& path = QString());
    bool operator==(const SpeakerSegment&) const = default;
};

struct Speaker {
    QString id;
    QString displayName;
    QString color;

    Speaker() = default;
    /// A display name from the id ("speaker_2" -> "Speaker 3") or the index when none is
    /// given; the colour is palette entry index mod 8 either way.
    Speaker(const QString& id, const std::optional<QString>& displayName, int index);
    static QString defaultName(const QString& id, int index);

    QJsonObject toJson() const;
    static std::expected<Speaker, QString> fromJson(const QJsonValue& value, const QString& path = QString());
    bool operator==(const Speaker&) const = default;
};
size_t qHash(const Speaker& speaker, size_t seed = 0);

struct DiarizedSegment {
    QUuid id = QUuid::createUuid();
    Speaker speaker;
    QString text;
    double startTime = 0;
    double endTime = 0;
    double confidence = 0;

    /// "mm:ss,mmm" below an hour, "hh:mm:ss,mmm" from then on.
    static QString formatTime(double seconds);

    QJsonObject toJson() const;
    static std::expected<DiarizedSegment, QString> fromJson(const QJsonValue& value, const QString& path = QString());
    bool operator==(const DiarizedSegment&) const = default;
};

struct DiarizedTranscript {
    QUuid id = QUuid::createUuid();
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    QList<DiarizedSegment> segments;
    QList<Speaker> speakers;
    std::optional<QString> audioSourcePath;
    double durationSeconds = 0;

    QString speakerLabeledText() const;
    QString plainText() const;
    QString srtText() const;
    void renameSpeaker(const QString& speakerId, const QString& newName);

    QJsonObject toJson() const;
    static std::expected<DiarizedTranscript, QString> fromJson(const QJsonValue& value, const QString& path = QString());
    bool operator==(const DiarizedTranscript&) const = default;
};
