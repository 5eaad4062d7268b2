#include "Meetings/MeetingRecording.h"

#include "Meetings/StrictJson.h"

#include <QJsonArray>
#include <QLocale>
#include <cmath>
#include <limits>

using StrictJson::Reader;

namespace {

qint64 wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    return seconds >= double(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(seconds);
}


const StrictJson::Fields<MeetingSummary::ActionItem>& actionItemFields()
{
    using Item = MeetingSummary::ActionItem;
    static const auto fields = StrictJson::Fields<Item>()
                                   .member("id", &Item::id)
                                   .member("assignee", &Item::assignee)
                                   .member("task", &Item::task)
                                   .member("isCompleted", &Item::isCompleted);
    return fields;
}

const StrictJson::Fields<MeetingSummary>& summaryFields()
{
    static const auto fields = StrictJson::Fields<MeetingSummary>()
                                   .member("overview", &MeetingSummary::overview)
                                   .member("keyPoints", &MeetingSummary::keyPoints)
                                   .member("decisions", &MeetingSummary::decisions)
                                   .member("actionItems", &MeetingSummary::actionItems)
                                   .isoDate("generatedAt", &MeetingSummary::generatedAt)
                                   .member("modelUsed", &MeetingSummary::modelUsed);
    return fields;
}

const StrictJson::Fields<MeetingSummaryVersion>& versionFields()
{
    static const auto fields = StrictJson::Fields<MeetingSummaryVersion>()
                                   .member("id", &MeetingSummaryVersion::id)
                                   .isoDate("createdAt", &MeetingSummaryVersion::createdAt)
                                   .member("sourceLabel", &MeetingSummaryVersion::sourceLabel)
                                   .member("payload", &MeetingSummaryVersion::payload);
    return fields;
}

const StrictJson::Fields<MeetingRecording>& recordingFields()
{
    using State = MeetingRecording::ProcessingState;
    static const auto fields =
        StrictJson::Fields<MeetingRecording>()
            .member("id", &MeetingRecording::id)
            .member("title", &MeetingRecording::title)
            .isoDate("createdAt", &MeetingRecording::createdAt)
            .member("duration", &MeetingRecording::duration)
            .member("audioURL", &MeetingRecording::audioURL)
            .custom(
                "processingState",
                [](const MeetingRecording& m) -> std::optional<QJsonValue> { return MeetingRecording::rawText(m.processingState); },
                [](Reader& r, const QString& key, MeetingRecording& m) {
                    const QString state = r.string(key);
                    if (!r.ok())
                        return;
                    if (const std::optional<State> s = MeetingRecording::stateFromRaw(state))
                        m.processingState = *s;
                    else
                        r.fail(key, QStringLiteral("unknown state"));
                })
            .member("processingProgress", &MeetingRecording::processingProgress)
            .member("processingStatus", &MeetingRecording::processingStatus)
            .member("transcript", &MeetingRecording::transcript)
            .member("summary", &MeetingRecording::summary)
            .member("summaryVersions", &MeetingRecording::summaryVersions)
            .member("streamingSpeakerSegments", &MeetingRecording::streamingSpeakerSegments)
            .member("meetingApp", &MeetingRecording::meetingApp)
            .member("tags", &MeetingRecording::tags)
            .member("projectId", &MeetingRecording::projectId)
            .member("notes", &MeetingRecording::notes)
            .member("transcriptEditedSinceLastSummary", &MeetingRecording::transcriptEditedSinceLastSummary);
    return fields;
}

const StrictJson::Fields<LLMSummaryResponse::LLMActionItem>& llmActionItemFields()
{
    using Item = LLMSummaryResponse::LLMActionItem;
    static const auto fields = StrictJson::Fields<Item>().member("assignee", &Item::assignee).member("task", &Item::task);
    return fields;
}

const StrictJson::Fields<LLMSummaryResponse>& llmResponseFields()
{
    static const auto fields = StrictJson::Fields<LLMSummaryResponse>()
                                   .member("overview", &LLMSummaryResponse::overview)
                                   .member("keyPoints", &LLMSummaryResponse::keyPoints)
                                   .member("decisions", &LLMSummaryResponse::decisions)
                                   .member("actionItems", &LLMSummaryResponse::actionItems);
    return fields;
}

}

// ---- MeetingSummary ---------------------------------------------------------------------------

QJsonObject MeetingSummary::ActionItem::toJson() const { return actionItemFields().write(*this); }

std::expected<MeetingSummary::ActionItem, QString> MeetingSummary::ActionItem::fromJson(const QJsonValue& value, const QString& path)
{
    return actionItemFields().read(value, path);
}

QString MeetingSummary::markdown() const
{
    const QLocale locale;
    const QDateTime local = generatedAt.toLocalTime();
    QString md = QStringLiteral("# Meeting Summary\n\n");
    md += QStringLiteral("Generated: ") + locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ")
        + locale.toString(local.time(), QLocale::ShortFormat) + QStringLiteral("\n\n");
    md += QStringLiteral("## Overview\n\n") + overview + QStringLiteral("\n\n");
    const auto bullets = [&md](const QString& heading, const QStringList& items) {
        if (items.isEmpty())
            return;
        md += QStringLiteral("## ") + heading + QStringLiteral("\n\n");
        for (const QString& item : items)
            md += QStringLiteral("- ") + item + QLatin1Char('\n');
        md += QLatin1Char('\n');
    };
    bullets(QStringLiteral("Key Points"), keyPoints);
    bullets(QStringLiteral("Decisions"), decisions);
    if (!actionItems.isEmpty()) {
        md += QStringLiteral("## Action Items\n\n");
        for (const ActionItem& item : actionItems) {
            md += QStringLiteral("- ") + (item.isCompleted ? QStringLiteral("[x]") : QStringLiteral("[ ]")) + QLatin1Char(' ');
            if (item.assignee)
                md += QStringLiteral("**") + *item.assignee + QStringLiteral("**: ");
            md += item.task + QLatin1Char('\n');
        }
    }
    return md;
}

QJsonObject MeetingSummary::toJson() const { return summaryFields().write(*this); }

std::expected<MeetingSummary, QString> MeetingSummary::fromJson(const QJsonValue& value, const QString& path)
{
    return summaryFields().read(value, path);
}

// ---- MeetingSummaryVersion --------------------------------------------------------------------

QJsonObject MeetingSummaryVersion::toJson() const { return versionFields().write(*this); }

std::expected<MeetingSummaryVersion, QString> MeetingSummaryVersion::fromJson(const QJsonValue& value, const QString& path)
{
    return versionFields().read(value, path);
}

// ---- MeetingRecording -------------------------------------------------------------------------

QString MeetingRecording::rawText(ProcessingState state)
{
    switch (state) {
    case ProcessingState::idle: return QStringLiteral("idle");
    case ProcessingState::recording: return QStringLiteral("recording");
    case ProcessingState::processing: return QStringLiteral("processing");
    case ProcessingState::completed: return QStringLiteral("completed");
    case ProcessingState::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("idle");
}

std::optional<MeetingRecording::ProcessingState> MeetingRecording::stateFromRaw(const QString& text)
{
    for (ProcessingState s : {ProcessingState::idle, ProcessingState::recording, ProcessingState::processing,
                              ProcessingState::completed, ProcessingState::failed}) {
        if (rawText(s) == text)
            return s;
    }
    return std::nullopt;
}

QString MeetingRecording::formattedDuration() const
{
    const qint64 s = wholeSeconds(duration);
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (s < 3600)
        return QStringLiteral("%1:%2").arg((s % 3600) / 60).arg(two(s % 60));
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(two((s % 3600) / 60), two(s % 60));
}

QString MeetingRecording::shortDuration() const
{
    const qint64 minutes = wholeSeconds(duration) / 60;
    // A meeting shorter than a minute is not "0 min" long.
    if (minutes == 0)
        return QStringLiteral("%1 sec").arg(wholeSeconds(duration));
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    const qint64 h = minutes / 60, k = minutes % 60;
    return k != 0 ? QStringLiteral("%1h %2m").arg(h).arg(k) : QStringLiteral("%1h").arg(h);
}

void MeetingRecording::addSummaryVersion(const MeetingSummary& newSummary, const QString& sourceLabel, const QDateTime& now)
{
    QList<MeetingSummaryVersion> versions = summaryVersions.value_or(QList<MeetingSummaryVersion>());
    if (versions.isEmpty() && summary)
        versions.append(MeetingSummaryVersion{QUuid::createUuid(), now, QStringLiteral("Original"), *summary});
    versions.prepend(MeetingSummaryVersion{QUuid::createUuid(), now, sourceLabel, newSummary});
    if (versions.size() > kMaxSummaryVersions)
        versions.resize(kMaxSummaryVersions);
    summaryVersions = versions;
    summary = newSummary;
}

QString MeetingRecording::defaultTitle(const QDateTime& now)
{
    return QStringLiteral("Meeting - ") + QLocale().toString(now.toLocalTime(), QStringLiteral("MMM d, yyyy 'at' h:mm AP"));
}

QJsonObject MeetingRecording::toJson() const { return recordingFields().write(*this); }

std::expected<MeetingRecording, QString> MeetingRecording::fromJson(const QJsonValue& value, const QString& path)
{
    return recordingFields().read(value, path);
}

size_t qHash(const MeetingRecording& meeting, size_t seed)
{
    return qHash(meeting.id, seed);
}

// ---- LLMSummaryResponse -----------------------------------------------------------------------

MeetingSummary LLMSummaryResponse::toMeetingSummary(const QString& modelUsed, const QDateTime& now) const
{
    MeetingSummary s;
    s.overview = overview.value_or(QString());
    s.keyPoints = keyPoints.value_or(QStringList());
    s.decisions = decisions.value_or(QStringList());
    for (const LLMActionItem& item : actionItems.value_or(QList<LLMActionItem>())) {
        if (!item.task || item.task->isEmpty())
            continue;
        MeetingSummary::ActionItem a;
        a.assignee = item.assignee;
        a.task = *item.task;
        s.actionItems.append(a);
    }
    s.generatedAt = now;
    s.modelUsed = modelUsed;
    return s;
}

QJsonObject LLMSummaryResponse::LLMActionItem::toJson() const { return llmActionItemFields().write(*this); }

std::expected<LLMSummaryResponse::LLMActionItem, QString> LLMSummaryResponse::LLMActionItem::fromJson(const QJsonValue& value, const QString& path)
{
    return llmActionItemFields().read(value, path);
}

QJsonObject LLMSummaryResponse::toJson() const { return llmResponseFields().write(*this); }

std::expected<LLMSummaryResponse, QString> LLMSummaryResponse::fromJson(const QJsonValue& value)
{
    return llmResponseFields().read(value, QString());
}
