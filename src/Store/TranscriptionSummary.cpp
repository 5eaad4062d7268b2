#include "Store/TranscriptionSummary.h"

#include "Store/PayloadJson.h"
#include "Platform/JsonCodec.h"

#include <QJsonArray>
#include <QUuid>

TranscriptionSummary::ActionItem TranscriptionSummary::ActionItem::make(const QString& assignee, const QString& task, bool isCompleted)
{
    return ActionItem{JsonCodec::uuidText(QUuid::createUuid()), assignee, task, isCompleted};
}

QJsonObject TranscriptionSummary::ActionItem::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("assignee"), assignee},
                       {QStringLiteral("task"), task},
                       {QStringLiteral("isCompleted"), isCompleted}};
}

std::optional<TranscriptionSummary::ActionItem> TranscriptionSummary::ActionItem::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = JsonCodec::string(o, QStringLiteral("id"));
    auto assignee = JsonCodec::string(o, QStringLiteral("assignee"));
    auto task = JsonCodec::string(o, QStringLiteral("task"));
    auto done = JsonCodec::boolean(o, QStringLiteral("isCompleted"));
    if (!id || !assignee || !task || !done)
        return std::nullopt;
    return ActionItem{*id, *assignee, *task, *done};
}

QJsonObject TranscriptionSummary::toJson() const
{
    QJsonArray items;
    for (const auto& item : actionItems)
        items.append(item.toJson());
    return QJsonObject{{QStringLiteral("overview"), overview},
                       {QStringLiteral("keyPoints"), QJsonArray::fromStringList(keyPoints)},
                       {QStringLiteral("decisions"), QJsonArray::fromStringList(decisions)},
                       {QStringLiteral("actionItems"), items},
                       {QStringLiteral("generatedAt"), JsonCodec::dateValue(generatedAt)},
                       {QStringLiteral("modelUsed"), modelUsed}};
}

std::optional<TranscriptionSummary> TranscriptionSummary::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto overview = JsonCodec::string(o, QStringLiteral("overview"));
    auto keyPoints = PayloadJson::stringList(o, QStringLiteral("keyPoints"));
    auto decisions = PayloadJson::stringList(o, QStringLiteral("decisions"));
    auto generatedAt = JsonCodec::date(o, QStringLiteral("generatedAt"));
    auto modelUsed = JsonCodec::string(o, QStringLiteral("modelUsed"));
    const QJsonValue items = o.value(QStringLiteral("actionItems"));
    if (!overview || !keyPoints || !decisions || !generatedAt || !modelUsed || !items.isArray())
        return std::nullopt;
    TranscriptionSummary summary{*overview, *keyPoints, *decisions, {}, *generatedAt, *modelUsed};
    for (const auto& v : items.toArray()) {
        auto item = ActionItem::fromJson(v);
        if (!item)
            return std::nullopt;
        summary.actionItems << *item;
    }
    return summary;
}

QByteArray TranscriptionSummary::encode() const { return JsonCodec::encode(toJson()); }

std::optional<TranscriptionSummary> TranscriptionSummary::decode(const QByteArray& data)
{
    auto object = JsonCodec::decodeObject(data);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

QString TranscriptionSummary::markdown() const
{
    QString md = QStringLiteral("# Summary\n\n## Overview\n") + overview + QStringLiteral("\n\n");
    if (!keyPoints.isEmpty()) {
        md += QStringLiteral("## Key Points\n");
        for (const auto& p : keyPoints)
            md += QStringLiteral("- ") + p + QLatin1Char('\n');
        md += QLatin1Char('\n');
    }
    if (!decisions.isEmpty()) {
        md += QStringLiteral("## Decisions\n");
        for (const auto& d : decisions)
            md += QStringLiteral("- ") + d + QLatin1Char('\n');
        md += QLatin1Char('\n');
    }
    if (!actionItems.isEmpty()) {
        md += QStringLiteral("## Action Items\n");
        for (const auto& item : actionItems) {
            md += QStringLiteral("- ") + (item.isCompleted ? QStringLiteral("[x]") : QStringLiteral("[ ]")) + QLatin1Char(' ') + item.task;
            if (!item.assignee.isEmpty())
                md += QStringLiteral(" (@") + item.assignee + QLatin1Char(')');
            md += QLatin1Char('\n');
        }
    }
    return md;
}
