#include "Speech/ClonedVoice.h"

#include "Platform/JsonCodec.h"

#include <QJsonDocument>

namespace VoiceCloneEngines {
QString rawValue(VoiceCloneEngine engine)
{
    switch (engine) {
    case VoiceCloneEngine::chatterboxTurbo:
        return QStringLiteral("chatterbox-turbo");
    case VoiceCloneEngine::chatterboxFull:
        return QStringLiteral("chatterbox-full");
    }
    return {};
}

std::optional<VoiceCloneEngine> fromRawValue(const QString& raw)
{
    for (VoiceCloneEngine e : allCases())
        if (rawValue(e) == raw)
            return e;
    return std::nullopt;
}

QList<VoiceCloneEngine> allCases() { return {VoiceCloneEngine::chatterboxTurbo, VoiceCloneEngine::chatterboxFull}; }
}

QJsonObject ClonedVoice::toJson() const
{
    QJsonObject o{{"id", JsonCodec::uuidText(id)},
                  {"name", name},
                  {"createdAt", JsonCodec::dateValue(createdAt)},
                  {"sampleRate", sampleRate},
                  {"durationSeconds", durationSeconds},
                  {"isDefault", isDefault},
                  {"preferredEngine", VoiceCloneEngines::rawValue(preferredEngine)}};
    if (referenceAudioPath)
        o.insert("referenceAudioPath", *referenceAudioPath);
    if (referenceText)
        o.insert("referenceText", *referenceText);
    if (embeddingPath)
        o.insert("embeddingPath", *embeddingPath);
    return o;
}

std::optional<ClonedVoice> ClonedVoice::fromJson(const QJsonObject& o)
{
    ClonedVoice v;
    const auto id = JsonCodec::uuid(o, "id");
    const auto name = JsonCodec::string(o, "name");
    const auto created = JsonCodec::date(o, "createdAt");
    const auto rate = JsonCodec::integer(o, "sampleRate");
    const auto duration = JsonCodec::number(o, "durationSeconds");
    const auto isDefault = JsonCodec::boolean(o, "isDefault");
    const auto engineText = JsonCodec::string(o, "preferredEngine");
    if (!id || !name || !created || !rate || !duration || !isDefault || !engineText)
        return std::nullopt;
    const auto engine = VoiceCloneEngines::fromRawValue(*engineText);
    if (!engine)
        return std::nullopt;
    if (!JsonCodec::optionalString(o, "referenceAudioPath", v.referenceAudioPath) || !JsonCodec::optionalString(o, "referenceText", v.referenceText)
        || !JsonCodec::optionalString(o, "embeddingPath", v.embeddingPath))
        return std::nullopt;
    v.id = *id;
    v.name = *name;
    v.createdAt = *created;
    v.sampleRate = *rate;
    v.durationSeconds = *duration;
    v.isDefault = *isDefault;
    v.preferredEngine = *engine;
    return v;
}

std::optional<ClonedVoice> ClonedVoice::decode(const QByteArray& data)
{
    const auto object = JsonCodec::decodeObject(data);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}
