#pragma once
// One saved generation of a meeting's summary ("Original", "Default", "Custom lens",
// "Restored: ..."). A list of versions is kept newest first as a JSON array in a `Meeting`.

#include "Store/TranscriptionSummary.h"

#include <QJsonArray>

struct SummaryVersion {
    QString id;
    QDateTime createdAt;
    QString sourceLabel;
    TranscriptionSummary payload;

    /// A new version with a fresh id, stamped now.
    static SummaryVersion make(const TranscriptionSummary& payload, const QString& sourceLabel);
    QJsonObject toJson() const;
    static std::optional<SummaryVersion> fromJson(const QJsonValue& value);

    static QByteArray encodeList(const QList<SummaryVersion>& versions);
    /// The whole list, or nothing when any element fails to decode.
    static std::optional<QList<SummaryVersion>> decodeList(const QByteArray& data);
};
