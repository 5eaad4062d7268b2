#include "Store/SyncDiarizedSegment.h"

#include "Platform/JsonCodec.h"

#include <QHashFunctions>
#include <QJsonArray>

QJsonObject SyncDiarizedSpeaker::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("displayName"), displayName}, {QStringLiteral("colorHex"), colorHex}};
}

std::optional<SyncDiarizedSpeaker> SyncDiarizedSpeaker::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = JsonCodec::string(o, QStringLiteral("id"));
    auto name = JsonCodec::string(o, QStringLiteral("displayName"));
    auto color = JsonCodec::string(o, QStringLiteral("colorHex"));
    if (!id || !name || !color)
        return std::nullopt;
    return SyncDiarizedSpeaker{*id, *name, *color};
}

size_t qHash(const SyncDiarizedSpeaker& speaker, size_t seed)
{
    return qHashMulti(seed, speaker.id, speaker.displayName, speaker.colorHex);
}

QJsonObject SyncDiarizedSegment::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("speaker"), speaker.toJson()},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("startTime"), startTime},
                       {QStringLiteral("endTime"), endTime},
                       {QStringLiteral("confidence"), double(confidence)}};
}

std::optional<SyncDiarizedSegment> SyncDiarizedSegment::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    auto id = JsonCodec::string(o, QStringLiteral("id"));
    auto speaker = SyncDiarizedSpeaker::fromJson(o.value(QStringLiteral("speaker")));
    auto text = JsonCodec::string(o, QStringLiteral("text"));
    auto start = JsonCodec::number(o, QStringLiteral("startTime"));
    auto end = JsonCodec::number(o, QStringLiteral("endTime"));
    auto confidence = JsonCodec::number(o, QStringLiteral("confidence"));
    if (!id || !speaker || !text || !start || !end || !confidence)
        return std::nullopt;
    return SyncDiarizedSegment{*id, *speaker, *text, *start, *end, float(*confidence)};
}

QByteArray SyncDiarizedSegment::encodeList(const QList<SyncDiarizedSegment>& segments)
{
    QJsonArray array;
    for (const auto& s : segments)
        array.append(s.toJson());
    return JsonCodec::encode(array);
}

std::optional<QList<SyncDiarizedSegment>> SyncDiarizedSegment::decodeList(const QByteArray& data)
{
    auto array = JsonCodec::decodeArray(data);
    if (!array)
        return std::nullopt;
    QList<SyncDiarizedSegment> segments;
    for (const auto& v : *array) {
        auto segment = fromJson(v);
        if (!segment)
            return std::nullopt;
        segments << *segment;
    }
    return segments;
}
