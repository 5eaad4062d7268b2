#include "UI/Kit/Project.h"

#include "Platform/JsonCodec.h"
#include "Platform/PrettyJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QStringList kKeys{QStringLiteral("id"),
                        QStringLiteral("name"),
                        QStringLiteral("description"),
                        QStringLiteral("createdAt"),
                        QStringLiteral("updatedAt"),
                        QStringLiteral("linkedLibraryItems"),
                        QStringLiteral("linkedMeetings"),
                        QStringLiteral("linkedSubtitles"),
                        QStringLiteral("linkedVoices")};

QJsonArray idArray(const QList<QUuid>& ids)
{
    QJsonArray out;
    for (const QUuid& id : ids)
        out.append(JsonCodec::uuidText(id));
    return out;
}

std::optional<QUuid> parseId(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // Only the 36-character hyphenated form, in either case.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

std::optional<QList<QUuid>> idList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<QUuid> out;
    for (const QJsonValue& v : value.toArray()) {
        const auto id = parseId(v);
        if (!id)
            return std::nullopt;
        out.append(*id);
    }
    return out;
}
}

QByteArray Project::encode() const
{
    QJsonObject o;
    o.insert(kKeys[0], JsonCodec::uuidText(id));
    o.insert(kKeys[1], name);
    o.insert(kKeys[2], description);
    o.insert(kKeys[3], JsonCodec::referenceSeconds(createdAt));
    o.insert(kKeys[4], JsonCodec::referenceSeconds(updatedAt));
    o.insert(kKeys[5], idArray(linkedLibraryItems));
    o.insert(kKeys[6], idArray(linkedMeetings));
    o.insert(kKeys[7], idArray(linkedSubtitles));
    o.insert(kKeys[8], idArray(linkedVoices));
    return PrettyJson::writeCompact(o, kKeys);
}

std::optional<Project> Project::decode(const QByteArray& bytes)
{
    const auto object = JsonCodec::decodeObject(bytes);
    if (!object)
        return std::nullopt;
    const QJsonObject& o = *object;
    for (const QString& key : kKeys)
        if (!o.contains(key))
            return std::nullopt;
    const auto id = parseId(o.value(kKeys[0]));
    const QJsonValue name = o.value(kKeys[1]);
    const QJsonValue description = o.value(kKeys[2]);
    const QJsonValue created = o.value(kKeys[3]);
    const QJsonValue updated = o.value(kKeys[4]);
    auto library = idList(o.value(kKeys[5]));
    auto meetings = idList(o.value(kKeys[6]));
    auto subtitles = idList(o.value(kKeys[7]));
    auto voices = idList(o.value(kKeys[8]));
    if (!id || !name.isString() || !description.isString() || !created.isDouble() || !updated.isDouble() || !library || !meetings
        || !subtitles || !voices)
        return std::nullopt;
    Project p;
    p.id = *id;
    p.name = name.toString();
    p.description = description.toString();
    p.createdAt = JsonCodec::dateFromReference(created.toDouble());
    p.updatedAt = JsonCodec::dateFromReference(updated.toDouble());
    p.linkedLibraryItems = std::move(*library);
    p.linkedMeetings = std::move(*meetings);
    p.linkedSubtitles = std::move(*subtitles);
    p.linkedVoices = std::move(*voices);
    return p;
}

QString Project::fileName() const
{
    return JsonCodec::uuidText(id) + QStringLiteral(".json");
}
