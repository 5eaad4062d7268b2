#pragma once
// Speaker-attributed transcript segments that travel with a `Meeting` (speakerSegmentsData),
// each carrying a full copy of its speaker. Stored JSON: keys as the field names; decoding
// needs every key with a value of the right type.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct SyncDiarizedSpeaker {
    QString id;
    QString displayName;
    QString colorHex; ///< "#" and six hex digits, e.g. "#4A90D9"

    QJsonObject toJson() const;
    static std::optional<SyncDiarizedSpeaker> fromJson(const QJsonValue& value);
    bool operator==(const SyncDiarizedSpeaker&) const = default;
};
size_t qHash(const SyncDiarizedSpeaker& speaker, size_t seed = 0);

struct SyncDiarizedSegment {
    QString id;
    SyncDiarizedSpeaker speaker;
    QString text;
    double startTime = 0;
    double endTime = 0;
    float confidence = 0;

    QJsonObject toJson() const;
    static std::optional<SyncDiarizedSegment> fromJson(const QJsonValue& value);

    static QByteArray encodeList(const QList<SyncDiarizedSegment>& segments);
    /// The whole list, or nothing when any element fails to decode.
    static std::optional<QList<SyncDiarizedSegment>> decodeList(const QByteArray& data);
};
