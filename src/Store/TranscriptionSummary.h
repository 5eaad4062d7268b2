#pragma once
// The summary of one recording, kept as JSON inside a `Meeting` (summaryData) and inside each
// `SummaryVersion`. The JSON form is a stored format shared with other installations: keys as
// the field names, dates as seconds since 2001-01-01 UTC. Decoding needs every key with a value
// of the right type (a missing key, a null or a wrong type fails the whole payload); unknown
// keys are ignored.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct TranscriptionSummary {
    struct ActionItem {
        QString id;       ///< a fresh upper-case UUID text for a new item
        QString assignee; ///< empty when nobody was named (never absent in JSON)
        QString task;
        bool isCompleted = false;

        /// A new item with a fresh id.
        static ActionItem make(const QString& assignee, const QString& task, bool isCompleted = false);
        QJsonObject toJson() const;
        static std::optional<ActionItem> fromJson(const QJsonValue& value);
        bool operator==(const ActionItem&) const = default;
    };

    QString overview;
    QStringList keyPoints;
    QStringList decisions;
    QList<ActionItem> actionItems;
    QDateTime generatedAt;
    QString modelUsed;

    QJsonObject toJson() const;
    static std::optional<TranscriptionSummary> fromJson(const QJsonValue& value);
    QByteArray encode() const;
    static std::optional<TranscriptionSummary> decode(const QByteArray& data);

    /// The Markdown rendering used by note exports.
    QString markdown() const;
};
