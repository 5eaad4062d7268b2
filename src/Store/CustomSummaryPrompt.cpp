#include "Store/CustomSummaryPrompt.h"

#include "Platform/JsonCodec.h"

#include <QUuid>

CustomSummaryPrompt CustomSummaryPrompt::make(const QString& name, const QString& icon, const QString& prompt, qint64 sortOrder)
{
    CustomSummaryPrompt p;
    p.id = JsonCodec::uuidText(QUuid::createUuid());
    p.name = name;
    p.icon = icon;
    p.prompt = prompt;
    p.sortOrder = sortOrder;
    p.createdAt = QDateTime::currentDateTimeUtc();
    return p;
}

const RecordSchema& CustomSummaryPrompt::recordSchema()
{
    using T = RecordSchema::ColumnType;
    static const RecordSchema schema{
        QStringLiteral("CustomSummaryPrompt"),
        {
            {QStringLiteral("id"), T::Text, QString()},
            {QStringLiteral("name"), T::Text, QString()},
            {QStringLiteral("icon"), T::Text, QStringLiteral("text.badge.star")},
            {QStringLiteral("prompt"), T::Text, QString()},
            {QStringLiteral("sortOrder"), T::Integer, qint64(0)},
            {QStringLiteral("createdAt"), T::Date, QVariant()},
            {QStringLiteral("isActive"), T::Bool, true},
            {QStringLiteral("isSuggestion"), T::Bool, false},
        }};
    return schema;
}

QVariantMap CustomSummaryPrompt::recordValues() const
{
    return QVariantMap{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("icon"), icon},
                       {QStringLiteral("prompt"), prompt},
                       {QStringLiteral("sortOrder"), sortOrder},
                       {QStringLiteral("createdAt"), createdAt},
                       {QStringLiteral("isActive"), isActive},
                       {QStringLiteral("isSuggestion"), isSuggestion}};
}

CustomSummaryPrompt CustomSummaryPrompt::fromRecordValues(const QVariantMap& v)
{
    CustomSummaryPrompt p;
    p.id = v.value(QStringLiteral("id")).toString();
    p.name = v.value(QStringLiteral("name")).toString();
    p.icon = v.value(QStringLiteral("icon")).toString();
    p.prompt = v.value(QStringLiteral("prompt")).toString();
    p.sortOrder = v.value(QStringLiteral("sortOrder")).toLongLong();
    p.createdAt = v.value(QStringLiteral("createdAt")).toDateTime();
    p.isActive = v.value(QStringLiteral("isActive")).toBool();
    p.isSuggestion = v.value(QStringLiteral("isSuggestion")).toBool();
    return p;
}
