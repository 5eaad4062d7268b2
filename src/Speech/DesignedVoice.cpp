#include "Speech/DesignedVoice.h"

#include "Platform/JsonCodec.h"

QJsonObject DesignedVoice::toJson() const
{
    return {{"id", JsonCodec::uuidText(id)},
            {"name", name},
            {"description", description},
            {"createdAt", JsonCodec::dateValue(createdAt)}};
}

QByteArray DesignedVoice::encode() const { return JsonCodec::encode(toJson()); }

std::optional<DesignedVoice> DesignedVoice::fromJson(const QJsonObject& o)
{
    const auto id = JsonCodec::uuid(o, "id");
    const auto name = JsonCodec::string(o, "name");
    const auto description = JsonCodec::string(o, "description");
    const auto created = JsonCodec::date(o, "createdAt");
    if (!id || !name || !description || !created)
        return std::nullopt;
    return DesignedVoice{*id, *name, *description, *created};
}

std::optional<DesignedVoice> DesignedVoice::decode(const QByteArray& data)
{
    const auto object = JsonCodec::decodeObject(data);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}
