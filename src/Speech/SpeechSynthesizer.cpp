#include "Speech/SpeechSynthesizer.h"

std::optional<SystemVoice> SpeechSynthesizer::voiceForLanguage(const QString& language) const
{
    for (const SystemVoice& voice : installedVoices())
        if (voice.language.compare(language, Qt::CaseInsensitive) == 0)
            return voice;
    return std::nullopt;
}

std::optional<SystemVoice> SpeechSynthesizer::voiceWithIdentifier(const QString& identifier) const
{
    for (const SystemVoice& voice : installedVoices())
        if (voice.identifier == identifier)
            return voice;
    return std::nullopt;
}

#include "moc_SpeechSynthesizer.cpp"
