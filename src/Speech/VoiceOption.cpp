#include "Speech/VoiceOption.h"

#include "Speech/EspeakSynthesizer.h"
#include "Speech/KokoroTTSEngine.h"
#include "Speech/Qwen3TTSEngine.h"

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

// ---- voice lists ------------------------------------------------------------------------------

QList<SystemVoice> VoiceOption::installedSystemVoices() { return EspeakSynthesizer::listVoices(); }

QString VoiceOption::qualityMark(SystemVoice::Quality quality)
{
    switch (quality) {
    case SystemVoice::Quality::premium: return QStringLiteral(" \u2B50");
    case SystemVoice::Quality::enhanced: return QStringLiteral(" \u2728");
    case SystemVoice::Quality::standard: return QString();
    }
    return {};
}

bool VoiceOption::voiceMatchesLanguage(const SystemVoice& voice, const QString& languageName)
{
    static const QList<std::pair<QString, QString>> prefixes = {
        {"English", "en"}, {"Spanish", "es"}, {"French", "fr"}, {"German", "de"}, {"Italian", "it"}, {"Japanese", "ja"},
        {"Chinese", "zh"}, {"Portuguese", "pt"}, {"Hindi", "hi"}, {"Korean", "ko"}, {"Arabic", "ar"}, {"Russian", "ru"},
    };
    for (const auto& [name, prefix] : prefixes)
        if (languageName == name)
            return voice.language.left(2).toLower() == prefix;
    if (languageName.contains(QLatin1String("(US)")))
        return voice.language == QLatin1String("en-US");
    if (languageName.contains(QLatin1String("(UK)")))
        return voice.language == QLatin1String("en-GB");
    return true;
}

VoiceOption VoiceOption::systemVoiceChoice(const SystemVoice& voice)
{
    return system(voice.identifier, voice.name + qualityMark(voice.quality) + QStringLiteral(" (") + voice.language + QLatin1Char(')'));
}

namespace {
// Ascending by name (canonical equivalence first); equal names keep the system's order.
void sortByName(QList<SystemVoice>& voices)
{
    std::stable_sort(voices.begin(), voices.end(), [](const SystemVoice& a, const SystemVoice& b) {
        return a.name.normalized(QString::NormalizationForm_C) < b.name.normalized(QString::NormalizationForm_C);
    });
}
bool isHighQuality(const SystemVoice& v) { return v.quality != SystemVoice::Quality::standard; }
}

QList<VoiceOption> VoiceOption::systemVoicesForLanguage(const QString& languageName, const QList<SystemVoice>& installed)
{
    QList<SystemVoice> high, standard;
    for (const SystemVoice& v : installed) {
        if (languageName != QLatin1String("All") && !voiceMatchesLanguage(v, languageName))
            continue;
        (isHighQuality(v) ? high : standard).append(v);
    }
    sortByName(high);
    sortByName(standard);
    QList<VoiceOption> out;
    for (const SystemVoice& v : high + standard)
        out << systemVoiceChoice(v);
    return out;
}

QList<VoiceOption> VoiceOption::systemVoicesForLanguage(const QString& languageName)
{
    return systemVoicesForLanguage(languageName, installedSystemVoices());
}

QList<VoiceOption> VoiceOption::systemVoices(const QList<SystemVoice>& installed)
{
    QList<SystemVoice> high;
    for (const SystemVoice& v : installed)
        if (isHighQuality(v))
            high << v;
    sortByName(high);
    QList<VoiceOption> out;
    for (const SystemVoice& v : high)
        out << systemVoiceChoice(v);
    return out;
}

QList<VoiceOption> VoiceOption::systemVoices() { return systemVoices(installedSystemVoices()); }

QList<VoiceOption> VoiceOption::kokoroVoices()
{
    QList<VoiceOption> out;
    for (const auto& row : KokoroTTSEngine::voiceTable())
        out << kokoro(row.id, row.name);
    return out;
}

QList<VoiceOption> VoiceOption::qwen3Voices()
{
    QList<VoiceOption> out;
    for (const auto& v : Qwen3TTSEngine::availableVoices())
        out << qwen3(v.id, v.name + QStringLiteral(" (") + v.language + QLatin1Char(')'));
    return out;
}

std::optional<VoiceOption> VoiceOption::defaultVoice(const QList<SystemVoice>& installed)
{
    for (const auto quality : {SystemVoice::Quality::premium, SystemVoice::Quality::enhanced})
        for (const SystemVoice& v : installed)
            if (v.quality == quality && v.language.startsWith(QLatin1String("en")))
                return system(v.identifier, v.name + qualityMark(quality));
    for (const SystemVoice& v : installed)
        if (v.language == QLatin1String("en-US"))
            return system(v.identifier, v.name);
    return std::nullopt;
}

std::optional<VoiceOption> VoiceOption::defaultVoice() { return defaultVoice(installedSystemVoices()); }

std::optional<QString> VoiceOption::cannotSpeakHere(Kind kind)
{
    switch (kind) {
    case Kind::system:
    case Kind::kokoro: return std::nullopt;
    case Kind::qwen3: return QStringLiteral("Qwen3 voices are not available on Linux.");
    case Kind::supertonic3: return QStringLiteral("Supertonic3 voices are not available on Linux.");
    case Kind::cloned: return QStringLiteral("Speaking with cloned voices is not available on Linux.");
    case Kind::designed: return QStringLiteral("Speaking with designed voices is not available on Linux.");
    }
    return std::nullopt;
}
