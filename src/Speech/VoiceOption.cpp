#include "Speech/VoiceOption.h"

#include "Platform/JsonCodec.h"

#include <QHashFunctions>

VoiceOption VoiceOption::system(const QString& identifier, const QString& name)
{
    VoiceOption v;
    v.m_kind = Kind::system;
    v.m_key = identifier;
    v.m_name = name;
    return v;
}

VoiceOption VoiceOption::kokoro(const QString& voiceId, const QString& name)
{
    VoiceOption v = system(voiceId, name);
    v.m_kind = Kind::kokoro;
    return v;
}

VoiceOption VoiceOption::qwen3(const QString& voiceId, const QString& name)
{
    VoiceOption v = system(voiceId, name);
    v.m_kind = Kind::qwen3;
    return v;
}

VoiceOption VoiceOption::supertonic3(const QString& voiceId, const QString& name)
{
    VoiceOption v = system(voiceId, name);
    v.m_kind = Kind::supertonic3;
    return v;
}

VoiceOption VoiceOption::cloned(const ClonedVoice& voice)
{
    VoiceOption v;
    v.m_kind = Kind::cloned;
    v.m_cloned = voice;
    return v;
}

VoiceOption VoiceOption::designed(const DesignedVoice& voice)
{
    VoiceOption v;
    v.m_kind = Kind::designed;
    v.m_designed = voice;
    return v;
}

QString VoiceOption::id() const
{
    switch (m_kind) {
    case Kind::system:
        return QStringLiteral("system:") + m_key;
    case Kind::kokoro:
        return QStringLiteral("kokoro:") + m_key;
    case Kind::qwen3:
        return QStringLiteral("qwen3:") + m_key;
    case Kind::supertonic3:
        return QStringLiteral("supertonic3:") + m_key;
    case Kind::cloned:
        return QStringLiteral("cloned:") + JsonCodec::uuidText(m_cloned->id);
    case Kind::designed:
        return QStringLiteral("designed:") + JsonCodec::uuidText(m_designed->id);
    }
    return {};
}

QString VoiceOption::engineName() const
{
    switch (m_kind) {
    case Kind::system:
        return QStringLiteral("System");
    case Kind::kokoro:
        return QStringLiteral("Kokoro AI");
    case Kind::qwen3:
        return QStringLiteral("Qwen3 AI");
    case Kind::supertonic3:
        return QStringLiteral("Supertonic3 AI");
    case Kind::cloned:
        return QStringLiteral("Cloned");
    case Kind::designed:
        return QStringLiteral("Designed");
    }
    return {};
}

QString VoiceOption::name() const
{
    if (m_cloned)
        return m_cloned->name;
    if (m_designed)
        return m_designed->name;
    return m_name;
}

bool VoiceOption::operator==(const VoiceOption& other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::cloned:
        return m_cloned->id == other.m_cloned->id;
    case Kind::designed:
        return m_designed->id == other.m_designed->id;
    default:
        return m_key == other.m_key && m_name == other.m_name;
    }
}

size_t qHash(const VoiceOption& option, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, int(option.kind()));
    if (const auto& c = option.clonedVoice())
        return combine(seed, c->id);
    if (const auto& d = option.designedVoice())
        return combine(seed, d->id);
    seed = combine(seed, option.voiceId());
    return combine(seed, option.name());
}
