#pragma once
// The diagram of a note: the scene bytes of the diagram canvas with a schema version, the model
// that drew it (if any) and the time of the last change. Kept as JSON in `Meeting` (excalidrawData):
// dates as seconds since 2001-01-01 UTC, the scene bytes as Base64.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <optional>

struct TranscriptionExcalidraw {
    qint64 schemaVersion = 1;
    QByteArray documentJSON;
    std::optional<QString> modelUsed;
    QDateTime updatedAt;

    QJsonObject toJson() const;
    static std::optional<TranscriptionExcalidraw> fromJson(const QJsonObject& object);
    /// The JSON bytes; none when the record holds what JSON cannot (an invalid date).
    std::optional<QByteArray> encode() const;
    static std::optional<TranscriptionExcalidraw> decode(const QByteArray& data);
};
