#include "Speech/KokoroTTSEngine.h"

#include "Platform/SharedRegistry.h"
#include "Speech/SpeechModelCompletion.h"

KokoroTTSEngine& KokoroTTSEngine::shared() { return SharedRegistry::get<KokoroTTSEngine>(); }

void KokoroTTSEngine::loadModel(SpeechModels::Completion done)
{
    SpeechModels::completeLater(std::move(done), QStringLiteral("Kokoro model files not found"));
}

void KokoroTTSEngine::speak(const QString&, const QString&, bool, std::function<void(int, int)>, SpeechModels::Completion done)
{
    SpeechModels::completeLater(std::move(done), QStringLiteral("Kokoro model is not loaded"));
}

const QList<KokoroTTSEngine::KokoroVoiceInfo>& KokoroTTSEngine::voiceTable()
{
    static const QList<KokoroVoiceInfo> table = {
        {"af_heart", "Heart (US)", "Warm American female voice", "en-US"},
        {"af_bella", "Bella (US)", "Clear American female voice", "en-US"},
        {"af_nicole", "Nicole (US)", "Professional American female voice", "en-US"},
        {"af_sarah", "Sarah (US)", "Friendly American female voice", "en-US"},
        {"af_sky", "Sky (US)", "Youthful American female voice", "en-US"},
        {"am_adam", "Adam (US)", "Deep American male voice", "en-US"},
        {"am_michael", "Michael (US)", "Natural American male voice", "en-US"},
        {"bf_emma", "Emma (UK)", "British female voice", "en-GB"},
        {"bf_isabella", "Isabella (UK)", "Elegant British female voice", "en-GB"},
        {"bm_george", "George (UK)", "British male voice", "en-GB"},
        {"bm_lewis", "Lewis (UK)", "Clear British male voice", "en-GB"},
    };
    return table;
}

std::optional<KokoroTTSEngine::KokoroVoiceInfo> KokoroTTSEngine::voiceInfo(const QString& voiceId)
{
    for (const auto& v : voiceTable())
        if (v.id == voiceId)
            return v;
    return std::nullopt;
}
