#include "Speech/SpeechToSpeechEngine.h"

QString SpeechToSpeechEngine::rawValue(TTSEngineType type)
{
    return type == TTSEngineType::orpheus ? QStringLiteral("Orpheus") : QStringLiteral("Marvis");
}

std::optional<SpeechToSpeechEngine::TTSEngineType> SpeechToSpeechEngine::fromRawValue(const QString& raw)
{
    for (auto type : {TTSEngineType::orpheus, TTSEngineType::marvis})
        if (rawValue(type) == raw)
            return type;
    return std::nullopt;
}

QString SpeechToSpeechEngine::SpeechToSpeechError::description() const
{
    switch (kind) {
    case Kind::sttFailed: return QStringLiteral("Speech recognition failed: ") + detail;
    case Kind::ttsFailed: return QStringLiteral("Speech synthesis failed: ") + detail;
    case Kind::engineNotLoaded: return detail + QStringLiteral(" engine not loaded");
    case Kind::noTranscription: return QStringLiteral("No speech was recognized");
    }
    return {};
}
