#include "Assistant/WorkJournalRecords.h"

#include "Assistant/AssistantFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

// QJsonObject sorts its keys; the files keep the records' field order, so objects are written
// here member by member with Qt's string escaping.
QByteArray quoted(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

struct ObjectWriter {
    QByteArray out = "{";
    void add(const char* key, const QString& value)
    {
        if (out.size() > 1)
            out += ',';
        out += '"';
        out += key;
        out += "\":";
        out += quoted(value);
    }
    QByteArray done() { return out + '}'; }
};

QByteArray joinArray(const QList<QByteArray>& objects)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (i > 0)
            out += ',';
        out += objects[i];
    }
    return out + ']';
}

std::optional<QList<QJsonObject>> objectsOf(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<QJsonObject> objects;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject())
            return std::nullopt;
        objects << value.toObject();
    }
    return objects;
}

std::optional<QString> requiredText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Missing or null: absent; any other non-text: the file is unreadable.
bool optionalText(const QJsonObject& object, const char* key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

}

namespace WorkJournalCoding {

QString rawValue(WorkJournalSummaryKind kind)
{
    return kind == WorkJournalSummaryKind::hour ? QStringLiteral("hour") : QStringLiteral("day");
}

std::optional<WorkJournalSummaryKind> summaryKind(const QString& raw)
{
    if (raw == QLatin1String("hour"))
        return WorkJournalSummaryKind::hour;
    if (raw == QLatin1String("day"))
        return WorkJournalSummaryKind::day;
    return std::nullopt;
}

QByteArray encodeSamples(const QList<WorkJournalSample>& samples)
{
    QList<QByteArray> objects;
    for (const WorkJournalSample& sample : samples) {
        ObjectWriter w;
        w.add("id", sample.id);
        w.add("timestamp", AssistantFiles::dateText(sample.timestamp));
        w.add("appName", sample.appName);
        w.add("bundleID", sample.bundleID);
        if (sample.windowTitle)
            w.add("windowTitle", *sample.windowTitle);
        if (sample.text)
            w.add("text", *sample.text);
        objects << w.done();
    }
    return joinArray(objects);
}

QByteArray encodeSummaries(const QList<WorkJournalSummary>& summaries)
{
    QList<QByteArray> objects;
    for (const WorkJournalSummary& summary : summaries) {
        ObjectWriter w;
        w.add("id", summary.id);
        w.add("kind", rawValue(summary.kind));
        w.add("periodStart", AssistantFiles::dateText(summary.periodStart));
        w.add("text", summary.text);
        w.add("engine", summary.engine);
        w.add("createdAt", AssistantFiles::dateText(summary.createdAt));
        objects << w.done();
    }
    return joinArray(objects);
}

std::optional<QList<WorkJournalSample>> decodeSamples(const QByteArray& json)
{
    const auto objects = objectsOf(json);
    if (!objects)
        return std::nullopt;
    QList<WorkJournalSample> samples;
    for (const QJsonObject& object : *objects) {
        WorkJournalSample sample;
        const auto id = requiredText(object, "id");
        const auto timestamp = AssistantFiles::parseDate(object.value(QLatin1String("timestamp")));
        const auto appName = requiredText(object, "appName");
        const auto bundleID = requiredText(object, "bundleID");
        if (!id || !timestamp || !appName || !bundleID || !optionalText(object, "windowTitle", sample.windowTitle)
            || !optionalText(object, "text", sample.text))
            return std::nullopt;
        sample.id = *id;
        sample.timestamp = *timestamp;
        sample.appName = *appName;
        sample.bundleID = *bundleID;
        samples << sample;
    }
    return samples;
}

std::optional<QList<WorkJournalSummary>> decodeSummaries(const QByteArray& json)
{
    const auto objects = objectsOf(json);
    if (!objects)
        return std::nullopt;
    QList<WorkJournalSummary> summaries;
    for (const QJsonObject& object : *objects) {
        const auto id = requiredText(object, "id");
        const auto kindText = requiredText(object, "kind");
        const auto kind = kindText ? summaryKind(*kindText) : std::nullopt;
        const auto periodStart = AssistantFiles::parseDate(object.value(QLatin1String("periodStart")));
        const auto text = requiredText(object, "text");
        const auto engine = requiredText(object, "engine");
        const auto createdAt = AssistantFiles::parseDate(object.value(QLatin1String("createdAt")));
        if (!id || !kind || !periodStart || !text || !engine || !createdAt)
            return std::nullopt;
        summaries << WorkJournalSummary{*id, *kind, *periodStart, *text, *engine, *createdAt};
    }
    return summaries;
}

QString newID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

}

namespace WorkJournalCalendar {

QDateTime hourStart(const QDateTime& date, const QTimeZone& zone)
{
    const QTime local = date.toTimeZone(zone).time();
    return date.addMSecs(-(qint64(local.minute()) * 60000 + qint64(local.second()) * 1000 + local.msec())).toTimeZone(zone);
}

QDateTime dayStart(const QDateTime& date, const QTimeZone& zone) { return date.toTimeZone(zone).date().startOfDay(zone); }

}
