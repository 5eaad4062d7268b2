#include "Speech/Supertonic3TTSEngine.h"

#include "Platform/SharedRegistry.h"
#include "Speech/SpeechModelCompletion.h"

QString Supertonic3TTSEngine::description(Supertonic3Error error)
{
    switch (error) {
    case Supertonic3Error::notAvailable:
        return QStringLiteral("Supertonic3 TTS is not yet available — the voice engine is still being integrated. "
                              "The text-to-speech model library in this system does not include the Supertonic3 voice engine. "
                              "The voice option exists for forward compatibility; pick another voice for now.");
    }
    return {};
}

Supertonic3TTSEngine& Supertonic3TTSEngine::shared() { return SharedRegistry::get<Supertonic3TTSEngine>(); }

void Supertonic3TTSEngine::loadModel(SpeechModels::Completion done)
{
    SpeechModels::completeLater(std::move(done), description(Supertonic3Error::notAvailable));
}

void Supertonic3TTSEngine::speak(const QString&, const QString&, SpeechModels::Completion done)
{
    SpeechModels::completeLater(std::move(done), description(Supertonic3Error::notAvailable));
}
