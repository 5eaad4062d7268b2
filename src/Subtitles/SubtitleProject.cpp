#include "Subtitles/SubtitleProject.h"

#include "Platform/JsonCodec.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QUrl>
#include <cmath>

namespace {
std::optional<double> numberOf(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<QString> stringOf(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<QUuid> uuidOf(const QJsonObject& o, const char* key)
{
    const auto text = stringOf(o, key);
    if (!text)
        return std::nullopt;
    const QUuid id = QUuid::fromString(*text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

qint64 wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds) || std::abs(seconds) > 9.2e18)
        return 0;
    return qint64(seconds);
}
}

QJsonObject TranscriptionSegment::toJson() const
{
    return QJsonObject{{"id", JsonCodec::uuidText(id)}, {"text", text}, {"startTime", startTime},
                       {"endTime", endTime}, {"confidence", confidence}};
}

std::optional<TranscriptionSegment> TranscriptionSegment::fromJson(const QJsonObject& o)
{
    const auto id = uuidOf(o, "id");
    const auto text = stringOf(o, "text");
    const auto start = numberOf(o, "startTime");
    const auto end = numberOf(o, "endTime");
    const auto confidence = numberOf(o, "confidence");
    if (!id || !text || !start || !end || !confidence)
        return std::nullopt;
    return TranscriptionSegment{*id, *text, *start, *end, *confidence};
}

QStringList TranscriptionSegment::keyOrder()
{
    return {QStringLiteral("id"), QStringLiteral("text"), QStringLiteral("startTime"), QStringLiteral("endTime"),
            QStringLiteral("confidence")};
}

QString SubtitleFormats::rawValue(SubtitleFormat format)
{
    switch (format) {
    case SubtitleFormat::srt: return QStringLiteral("SRT");
    case SubtitleFormat::vtt: return QStringLiteral("VTT");
    case SubtitleFormat::ass: return QStringLiteral("ASS");
    case SubtitleFormat::json: return QStringLiteral("JSON");
    }
    return {};
}

std::optional<SubtitleFormat> SubtitleFormats::fromRawValue(const QString& raw)
{
    for (SubtitleFormat f : all())
        if (rawValue(f) == raw)
            return f;
    return std::nullopt;
}

QString SubtitleFormats::fileExtension(SubtitleFormat format) { return rawValue(format).toLower(); }

QList<SubtitleFormat> SubtitleFormats::all() { return {SubtitleFormat::srt, SubtitleFormat::vtt, SubtitleFormat::ass, SubtitleFormat::json}; }

SubtitleProject SubtitleProject::make(QUuid id, QString title, QDateTime createdAt, std::optional<QString> sourceURL,
                                      double sourceDuration, QList<TranscriptionSegment> segments, QString notes,
                                      SubtitleSourceType sourceType, ProcessingState state, double progress, QString status)
{
    SubtitleProject p;
    p.id = id;
    p.title = title.isEmpty() ? defaultTitle(sourceType) : title;
    p.createdAt = createdAt;
    p.sourceURL = std::move(sourceURL);
    p.sourceDuration = sourceDuration;
    p.segments = std::move(segments);
    p.notes = std::move(notes);
    p.sourceType = sourceType;
    p.processingState = state;
    p.processingProgress = progress;
    p.processingStatus = std::move(status);
    return p;
}

QString SubtitleProject::defaultTitle(SubtitleSourceType type, const QDateTime& now)
{
    const QString prefix = type == SubtitleSourceType::live ? QStringLiteral("Live") : QStringLiteral("Subtitles");
    return prefix + QStringLiteral(" - ") + QLocale().toString(now.toLocalTime(), QStringLiteral("MMM d, h:mm AP"));
}

QString SubtitleProject::compactDuration() const
{
    const qint64 s = wholeSeconds(sourceDuration);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString SubtitleProject::formattedDuration() const
{
    const qint64 s = wholeSeconds(sourceDuration);
    if (s < 3600)
        return QStringLiteral("%1:%2").arg((s % 3600) / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s % 3600) / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString SubtitleProject::sourceName() const
{
    if (sourceType == SubtitleSourceType::live)
        return QStringLiteral("System Audio");
    if (!sourceURL)
        return QStringLiteral("Unknown");
    const QUrl url(*sourceURL);
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    return QFileInfo(path).fileName();
}

QString SubtitleProject::sourcePath() const
{
    if (!sourceURL)
        return {};
    const QUrl url(*sourceURL);
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

QString SubtitleProject::fileURL(const QString& path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

QString SubtitleProject::stateRawValue(ProcessingState state)
{
    switch (state) {
    case ProcessingState::idle: return QStringLiteral("idle");
    case ProcessingState::processing: return QStringLiteral("processing");
    case ProcessingState::completed: return QStringLiteral("completed");
    case ProcessingState::failed: return QStringLiteral("failed");
    }
    return {};
}

std::optional<SubtitleProject::ProcessingState> SubtitleProject::stateFromRawValue(const QString& raw)
{
    for (auto s : {ProcessingState::idle, ProcessingState::processing, ProcessingState::completed, ProcessingState::failed})
        if (stateRawValue(s) == raw)
            return s;
    return std::nullopt;
}

QString SubtitleProject::sourceRawValue(SubtitleSourceType type)
{
    return type == SubtitleSourceType::live ? QStringLiteral("live") : QStringLiteral("file");
}

std::optional<SubtitleSourceType> SubtitleProject::sourceFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("live"))
        return SubtitleSourceType::live;
    if (raw == QLatin1String("file"))
        return SubtitleSourceType::file;
    return std::nullopt;
}

QJsonObject SubtitleProject::toJson() const
{
    QJsonArray segs;
    for (const TranscriptionSegment& s : segments)
        segs.append(s.toJson());
    QJsonObject o{{"id", JsonCodec::uuidText(id)},
                  {"title", title},
                  {"createdAt", JsonCodec::isoDate(createdAt)},
                  {"sourceDuration", sourceDuration},
                  {"segments", segs},
                  {"notes", notes},
                  {"sourceType", sourceRawValue(sourceType)},
                  {"processingState", stateRawValue(processingState)},
                  {"processingProgress", processingProgress},
                  {"processingStatus", processingStatus}};
    if (sourceURL)
        o.insert("sourceURL", *sourceURL);
    return o;
}

std::optional<SubtitleProject> SubtitleProject::fromJson(const QJsonObject& o)
{
    SubtitleProject p;
    const auto id = uuidOf(o, "id");
    const auto title = stringOf(o, "title");
    const auto created = stringOf(o, "createdAt");
    const auto duration = numberOf(o, "sourceDuration");
    const auto notes = stringOf(o, "notes");
    const auto source = stringOf(o, "sourceType");
    const auto state = stringOf(o, "processingState");
    const auto progress = numberOf(o, "processingProgress");
    const auto status = stringOf(o, "processingStatus");
    const QJsonValue segs = o.value(QLatin1String("segments"));
    if (!id || !title || !created || !duration || !notes || !source || !state || !progress || !status || !segs.isArray())
        return std::nullopt;
    const auto createdAt = JsonCodec::parseIsoDate(*created);
    const auto sourceType = sourceFromRawValue(*source);
    const auto processingState = stateFromRawValue(*state);
    if (!createdAt || !sourceType || !processingState)
        return std::nullopt;
    const QJsonValue url = o.value(QLatin1String("sourceURL"));
    if (url.isString()) {
        // Earlier versions wrote a file's URL with its spaces raw: read both forms, keep the
        // encoded one.
        const QUrl read(url.toString(), QUrl::TolerantMode);
        if (!read.isValid() || read.scheme().isEmpty())
            return std::nullopt;
        p.sourceURL = read.toString(QUrl::FullyEncoded);
    } else if (!url.isNull() && !url.isUndefined()) {
        return std::nullopt;
    }
    for (const QJsonValue& v : segs.toArray()) {
        if (!v.isObject())
            return std::nullopt;
        auto segment = TranscriptionSegment::fromJson(v.toObject());
        if (!segment)
            return std::nullopt;
        p.segments.append(*segment);
    }
    p.id = *id;
    p.title = *title;
    p.createdAt = *createdAt;
    p.sourceDuration = *duration;
    p.notes = *notes;
    p.sourceType = *sourceType;
    p.processingState = *processingState;
    p.processingProgress = *progress;
    p.processingStatus = *status;
    return p;
}
