#pragma once
// One recorded meeting and its language-model summary, as values: `MeetingRecording` (equal
// and hashed by id alone), `MeetingSummary` with its action items, the summary history entry
// `MeetingSummaryVersion`, and `LLMSummaryResponse`, the JSON a model returns for a summary.
// JSON forms are strict: required keys must be present with the right type; absent optional
// values are left out when writing and read back as absent from a missing key or null.

#include "Meetings/DiarizedTranscript.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <expected>
#include <optional>

struct MeetingSummary {
    struct ActionItem {
        QUuid id = QUuid::createUuid();
        std::optional<QString> assignee;
        QString task;
        bool isCompleted = false;

        QJsonObject toJson() const;
        static std::expected<ActionItem, QString> fromJson(const QJsonValue& value, const QString& path = QString());
        bool operator==(const ActionItem&) const = default;
    };

    QString overview;
    QStringList keyPoints;
    QStringList decisions;
    QList<ActionItem> actionItems;
    QDateTime generatedAt = QDateTime::currentDateTimeUtc();
    QString modelUsed;

    /// The summary as Markdown; the date line uses the current locale and local time.
    QString markdown() const;

    QJsonObject toJson() const;
    static std::expected<MeetingSummary, QString> fromJson(const QJsonValue& value, const QString& path = QString());
    bool operator==(const MeetingSummary&) const = default;
};

struct MeetingSummaryVersion {
    QUuid id = QUuid::createUuid();
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    QString sourceLabel;
    MeetingSummary payload;

    QJsonObject toJson() const;
    static std::expected<MeetingSummaryVersion, QString> fromJson(const QJsonValue& value, const QString& path = QString());
    bool operator==(const MeetingSummaryVersion&) const = default;
};

struct MeetingRecording {
    enum class ProcessingState { idle, recording, processing, completed, failed };
    static QString rawText(ProcessingState state);
    static std::optional<ProcessingState> stateFromRaw(const QString& text);

    static constexpr int kMaxSummaryVersions = 10;

    QUuid id = QUuid::createUuid();
    QString title = defaultTitle();
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    double duration = 0;
    std::optional<QUrl> audioURL;
    ProcessingState processingState = ProcessingState::idle;
    double processingProgress = 0;
    QString processingStatus;
    std::optional<DiarizedTranscript> transcript;
    std::optional<MeetingSummary> summary;
    std::optional<QList<MeetingSummaryVersion>> summaryVersions;
    std::optional<QList<SpeakerSegment>> streamingSpeakerSegments;
    std::optional<QString> meetingApp;
    QStringList tags;
    std::optional<QUuid> projectId;
    QString notes;
    bool transcriptEditedSinceLastSummary = false;
    /// Set by the store at load when `audioURL` names a file that is no longer there; never
    /// written to the file.
    bool audioMissing = false;

    /// "m:ss" below an hour, else "h:mm:ss".
    QString formattedDuration() const;
    /// "45 min", "2h", "2h 5m".
    QString shortDuration() const;
    bool isSummaryOutdated() const { return transcriptEditedSinceLastSummary && summary.has_value(); }
    /// Makes `summary` current and puts it at the head of the history (at most 10 entries); a
    /// summary that existed before any history is kept as "Original".
    void addSummaryVersion(const MeetingSummary& summary, const QString& sourceLabel,
                           const QDateTime& now = QDateTime::currentDateTimeUtc());
    /// "Meeting - Jan 5, 2026 at 3:04 PM" in the current locale and local time.
    static QString defaultTitle(const QDateTime& now = QDateTime::currentDateTime());

    QJsonObject toJson() const;
    static std::expected<MeetingRecording, QString> fromJson(const QJsonValue& value, const QString& path = QString());

    bool operator==(const MeetingRecording& other) const { return id == other.id; }
};
size_t qHash(const MeetingRecording& meeting, size_t seed = 0);

struct LLMSummaryResponse {
    struct LLMActionItem {
        std::optional<QString> assignee;
        std::optional<QString> task;

        QJsonObject toJson() const;
        static std::expected<LLMActionItem, QString> fromJson(const QJsonValue& value, const QString& path = QString());
        bool operator==(const LLMActionItem&) const = default;
    };

    std::optional<QString> overview;
    std::optional<QStringList> keyPoints;
    std::optional<QStringList> decisions;
    std::optional<QList<LLMActionItem>> actionItems;

    MeetingSummary toMeetingSummary(const QString& modelUsed, const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    QJsonObject toJson() const;
    static std::expected<LLMSummaryResponse, QString> fromJson(const QJsonValue& value);
    bool operator==(const LLMSummaryResponse&) const = default;
};
