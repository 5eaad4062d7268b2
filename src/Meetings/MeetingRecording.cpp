#include "Meetings/MeetingRecording.h"

#include "Meetings/StrictJson.h"

#include <QJsonArray>
#include <QLocale>
#include <cmath>
#include <limits>

using StrictJson::Reader;
using StrictJson::recordArray;
using StrictJson::stringArray;

namespace {

qint64 wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    return seconds >= double(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(seconds);
}

}

// ---- MeetingSummary ---------------------------------------------------------------------------

QJsonObject MeetingSummary::ActionItem::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), StrictJson::uuidText(id)},
                  {QStringLiteral("task"), task},
                  {QStringLiteral("isCompleted"), isCompleted}};
    if (assignee)
        o.insert(QStringLiteral("assignee"), *assignee);
    return o;
}

std::expected<MeetingSummary::ActionItem, QString> MeetingSummary::ActionItem::fromJson(const QJsonValue& value, const QString& path)
{
    Reader r(value, path);
    ActionItem a;
    a.id = r.uuid(QStringLiteral("id"));
    a.assignee = r.optionalString(QStringLiteral("assignee"));
    a.task = r.string(QStringLiteral("task"));
    a.isCompleted = r.boolean(QStringLiteral("isCompleted"));
    return r.finish(std::move(a));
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

QJsonObject MeetingSummary::toJson() const
{
    return {{QStringLiteral("overview"), overview},
            {QStringLiteral("keyPoints"), stringArray(keyPoints)},
            {QStringLiteral("decisions"), stringArray(decisions)},
            {QStringLiteral("actionItems"), recordArray(actionItems)},
            {QStringLiteral("generatedAt"), StrictJson::isoText(generatedAt)},
            {QStringLiteral("modelUsed"), modelUsed}};
}

std::expected<MeetingSummary, QString> MeetingSummary::fromJson(const QJsonValue& value, const QString& path)
{
    Reader r(value, path);
    MeetingSummary s;
    s.overview = r.string(QStringLiteral("overview"));
    s.keyPoints = r.strings(QStringLiteral("keyPoints"));
    s.decisions = r.strings(QStringLiteral("decisions"));
    s.actionItems = StrictJson::list<ActionItem>(r, QStringLiteral("actionItems"), true).value_or(QList<ActionItem>());
    s.generatedAt = r.isoDate(QStringLiteral("generatedAt"));
    s.modelUsed = r.string(QStringLiteral("modelUsed"));
    return r.finish(std::move(s));
}

// ---- MeetingSummaryVersion --------------------------------------------------------------------

QJsonObject MeetingSummaryVersion::toJson() const
{
    return {{QStringLiteral("id"), StrictJson::uuidText(id)},
            {QStringLiteral("createdAt"), StrictJson::isoText(createdAt)},
            {QStringLiteral("sourceLabel"), sourceLabel},
            {QStringLiteral("payload"), payload.toJson()}};
}

std::expected<MeetingSummaryVersion, QString> MeetingSummaryVersion::fromJson(const QJsonValue& value, const QString& path)
{
    Reader r(value, path);
    MeetingSummaryVersion v;
    v.id = r.uuid(QStringLiteral("id"));
    v.createdAt = r.isoDate(QStringLiteral("createdAt"));
    v.sourceLabel = r.string(QStringLiteral("sourceLabel"));
    if (auto payload = StrictJson::nested<MeetingSummary>(r, QStringLiteral("payload"), true))
        v.payload = *payload;
    return r.finish(std::move(v));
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

QJsonObject MeetingRecording::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), StrictJson::uuidText(id)},
                  {QStringLiteral("title"), title},
                  {QStringLiteral("createdAt"), StrictJson::isoText(createdAt)},
                  {QStringLiteral("duration"), duration},
                  {QStringLiteral("processingState"), rawText(processingState)},
                  {QStringLiteral("processingProgress"), processingProgress},
                  {QStringLiteral("processingStatus"), processingStatus},
                  {QStringLiteral("tags"), stringArray(tags)},
                  {QStringLiteral("notes"), notes},
                  {QStringLiteral("transcriptEditedSinceLastSummary"), transcriptEditedSinceLastSummary}};
    if (audioURL)
        o.insert(QStringLiteral("audioURL"), audioURL->toString(QUrl::FullyEncoded));
    if (transcript)
        o.insert(QStringLiteral("transcript"), transcript->toJson());
    if (summary)
        o.insert(QStringLiteral("summary"), summary->toJson());
    if (summaryVersions)
        o.insert(QStringLiteral("summaryVersions"), recordArray(*summaryVersions));
    if (streamingSpeakerSegments)
        o.insert(QStringLiteral("streamingSpeakerSegments"), recordArray(*streamingSpeakerSegments));
    if (meetingApp)
        o.insert(QStringLiteral("meetingApp"), *meetingApp);
    if (projectId)
        o.insert(QStringLiteral("projectId"), StrictJson::uuidText(*projectId));
    return o;
}

std::expected<MeetingRecording, QString> MeetingRecording::fromJson(const QJsonValue& value, const QString& path)
{
    Reader r(value, path);
    MeetingRecording m;
    m.id = r.uuid(QStringLiteral("id"));
    m.title = r.string(QStringLiteral("title"));
    m.createdAt = r.isoDate(QStringLiteral("createdAt"));
    m.duration = r.number(QStringLiteral("duration"));
    m.audioURL = r.optionalUrl(QStringLiteral("audioURL"));
    const QString state = r.string(QStringLiteral("processingState"));
    if (r.ok()) {
        if (const auto s = stateFromRaw(state))
            m.processingState = *s;
        else
            r.fail(QStringLiteral("processingState"), QStringLiteral("unknown state"));
    }
    m.processingProgress = r.number(QStringLiteral("processingProgress"));
    m.processingStatus = r.string(QStringLiteral("processingStatus"));
    m.transcript = StrictJson::nested<DiarizedTranscript>(r, QStringLiteral("transcript"), false);
    m.summary = StrictJson::nested<MeetingSummary>(r, QStringLiteral("summary"), false);
    m.summaryVersions = StrictJson::list<MeetingSummaryVersion>(r, QStringLiteral("summaryVersions"), false);
    m.streamingSpeakerSegments = StrictJson::list<SpeakerSegment>(r, QStringLiteral("streamingSpeakerSegments"), false);
    m.meetingApp = r.optionalString(QStringLiteral("meetingApp"));
    m.tags = r.strings(QStringLiteral("tags"));
    m.projectId = r.optionalUuid(QStringLiteral("projectId"));
    m.notes = r.string(QStringLiteral("notes"));
    m.transcriptEditedSinceLastSummary = r.boolean(QStringLiteral("transcriptEditedSinceLastSummary"));
    return r.finish(std::move(m));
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

QJsonObject LLMSummaryResponse::toJson() const
{
    QJsonObject o;
    if (overview)
        o.insert(QStringLiteral("overview"), *overview);
    if (keyPoints)
        o.insert(QStringLiteral("keyPoints"), stringArray(*keyPoints));
    if (decisions)
        o.insert(QStringLiteral("decisions"), stringArray(*decisions));
    if (actionItems) {
        QJsonArray items;
        for (const LLMActionItem& item : *actionItems) {
            QJsonObject io;
            if (item.assignee)
                io.insert(QStringLiteral("assignee"), *item.assignee);
            if (item.task)
                io.insert(QStringLiteral("task"), *item.task);
            items.append(io);
        }
        o.insert(QStringLiteral("actionItems"), items);
    }
    return o;
}

namespace {
struct LLMActionItemReader {
    static std::expected<LLMSummaryResponse::LLMActionItem, QString> fromJson(const QJsonValue& value, const QString& path)
    {
        Reader r(value, path);
        LLMSummaryResponse::LLMActionItem item;
        item.assignee = r.optionalString(QStringLiteral("assignee"));
        item.task = r.optionalString(QStringLiteral("task"));
        return r.finish(std::move(item));
    }
};
}

std::expected<LLMSummaryResponse, QString> LLMSummaryResponse::fromJson(const QJsonValue& value)
{
    Reader r(value);
    LLMSummaryResponse resp;
    resp.overview = r.optionalString(QStringLiteral("overview"));
    resp.keyPoints = r.optionalStrings(QStringLiteral("keyPoints"));
    resp.decisions = r.optionalStrings(QStringLiteral("decisions"));
    resp.actionItems = StrictJson::list<LLMActionItemReader>(r, QStringLiteral("actionItems"), false);
    return r.finish(std::move(resp));
}
