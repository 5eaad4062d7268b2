#include "Speech/VoiceCloneTTSEngine.h"

#include "Platform/SharedRegistry.h"
#include "Speech/SpeechModelCompletion.h"

QString VoiceCloneTTSEngine::description(VoiceCloneError error)
{
    switch (error) {
    case VoiceCloneError::modelNotLoaded:
        return QStringLiteral("Voice cloning model is not loaded");
    case VoiceCloneError::modelLibraryNotAvailable:
        return QStringLiteral("The text-to-speech framework that runs voice cloning is not available on this system. "
                              "Voice cloning is not available on Linux.");
    }
    return {};
}

VoiceCloneTTSEngine& VoiceCloneTTSEngine::shared() { return SharedRegistry::get<VoiceCloneTTSEngine>(); }

namespace {
void refuse(const char* what, SpeechModels::Completion done)
{
    DebugConsole::shared().log(QStringLiteral("Voice cloning %1 refused: the text-to-speech framework is not available").arg(QLatin1String(what)),
                               DebugConsole::LogLevel::warning, QStringLiteral("VoiceClone"));
    SpeechModels::completeLater(std::move(done), VoiceCloneTTSEngine::description(VoiceCloneTTSEngine::VoiceCloneError::modelLibraryNotAvailable));
}
}

void VoiceCloneTTSEngine::loadModel(VoiceCloneEngine, SpeechModels::Completion done) { refuse("load", std::move(done)); }

void VoiceCloneTTSEngine::speak(const QString&, const ClonedVoice&, VoiceCloneEngine, SpeechModels::Completion done)
{
    refuse("speak", std::move(done));
}

void VoiceCloneTTSEngine::generateToFile(const QString&, const ClonedVoice&, const QString&, SpeechModels::Completion done)
{
    refuse("export", std::move(done));
}
