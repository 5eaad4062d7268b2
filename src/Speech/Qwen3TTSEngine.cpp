#include "Speech/Qwen3TTSEngine.h"

const QList<Qwen3VoiceInfo>& Qwen3TTSEngine::availableVoices()
{
    static const QList<Qwen3VoiceInfo> voices = {
        {"ryan", "Ryan", "English", "Natural English male voice", QStringLiteral("Ryan")},
        {"aiden", "Aiden", "English", "Clear English male voice", QStringLiteral("Aiden")},
        {"vivian", "Vivian", "Chinese", "Natural Chinese female voice", QStringLiteral("Vivian")},
        {"serena", "Serena", "Chinese", "Elegant Chinese female voice", QStringLiteral("Serena")},
        {"uncle_fu", "Uncle Fu", "Chinese", "Warm Chinese male voice", QStringLiteral("Uncle_Fu")},
        {"dylan", "Dylan", "Chinese", "Young Chinese male voice", QStringLiteral("Dylan")},
        {"eric", "Eric", "Chinese", "Professional Chinese male voice", QStringLiteral("Eric")},
        {"german_default", "German", "german", "German voice", QStringLiteral("Ryan")},
        {"french_default", "French", "french", "French voice", QStringLiteral("Ryan")},
        {"spanish_default", "Spanish", "spanish", "Spanish voice", QStringLiteral("Ryan")},
        {"italian_default", "Italian", "italian", "Italian voice", QStringLiteral("Ryan")},
        {"portuguese_default", "Portuguese", "portuguese", "Portuguese voice", QStringLiteral("Ryan")},
        {"japanese_default", "Japanese", "japanese", "Japanese voice", QStringLiteral("Ryan")},
        {"korean_default", "Korean", "korean", "Korean voice", QStringLiteral("Ryan")},
        {"russian_default", "Russian", "russian", "Russian voice", QStringLiteral("Ryan")},
    };
    return voices;
}

std::optional<Qwen3VoiceInfo> Qwen3TTSEngine::voiceInfo(const QString& voiceId)
{
    const QString wanted = voiceId.toLower();
    for (const auto& v : availableVoices())
        if (v.id == wanted)
            return v;
    return std::nullopt;
}
