#include "Speech/Qwen3TTSEngine.h"

#include "Base/DebugConsole.h"
#include "Platform/SharedRegistry.h"
#include "Speech/SpeechModelCompletion.h"

Qwen3TTSEngine& Qwen3TTSEngine::shared() { return SharedRegistry::get<Qwen3TTSEngine>(); }

QString Qwen3TTSEngine::runtimeUnavailableDescription()
{
    return QStringLiteral("Failed to load Qwen3 TTS model: the Qwen3 speech runtime is not available on Linux");
}

void Qwen3TTSEngine::loadModel(const QString& variant, SpeechModels::Completion done)
{
    DebugConsole::shared().log(QStringLiteral("Cannot load Qwen3 variant %1: no runtime on this system").arg(variant),
                               DebugConsole::LogLevel::warning, QStringLiteral("Qwen3"));
    SpeechModels::completeLater(std::move(done), runtimeUnavailableDescription());
}

void Qwen3TTSEngine::speak(const QString&, const QString& voiceId, std::function<void()>, SpeechModels::Completion done)
{
    if (!voiceInfo(voiceId)) {
        SpeechModels::completeLater(std::move(done), QStringLiteral("Voice '%1' not found").arg(voiceId));
        return;
    }
    loadModel(QStringLiteral("base-1.7b"), std::move(done));
}

void Qwen3TTSEngine::speakDesigned(const QString&, const QString&, std::function<void()>, SpeechModels::Completion done)
{
    loadModel(QStringLiteral("voicedesign-1.7b"), std::move(done));
}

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
