#include "Store/SummaryVersion.h"

#include "Platform/JsonCodec.h"

#include <QUuid>

SummaryVersion SummaryVersion::make(const TranscriptionSummary& payload, const QString& sourceLabel)
{
    return SummaryVersion{JsonCodec::uuidText(QUuid::createUuid()), QDateTime::currentDateTimeUtc(), sourceLabel, payload};
}

QJsonObject SummaryVersion::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("createdAt"), JsonCodec::dateValue(createdAt)},
                       {QStringLiteral("sourceLabel"), sourceLabel},
                       {QStringLiteral("payload"), payload.toJson()}};
}

std::optional<SummaryVersion> SummaryVersion::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = JsonCodec::string(o, QStringLiteral("id"));
    auto createdAt = JsonCodec::date(o, QStringLiteral("createdAt"));
    auto label = JsonCodec::string(o, QStringLiteral("sourceLabel"));
    auto payload = TranscriptionSummary::fromJson(o.value(QStringLiteral("payload")));
    if (!id || !createdAt || !label || !payload)
        return std::nullopt;
    return SummaryVersion{*id, *createdAt, *label, *payload};
}

QByteArray SummaryVersion::encodeList(const QList<SummaryVersion>& versions)
{
    QJsonArray array;
    for (const auto& v : versions)
        array.append(v.toJson());
    return JsonCodec::encode(array);
}

std::optional<QList<SummaryVersion>> SummaryVersion::decodeList(const QByteArray& data)
{
    auto array = JsonCodec::decodeArray(data);
    if (!array)
        return std::nullopt;
    QList<SummaryVersion> versions;
    for (const auto& v : *array) {
        auto version = fromJson(v);
        if (!version)
            return std::nullopt;
        versions << *version;
    }
    return versions;
}
