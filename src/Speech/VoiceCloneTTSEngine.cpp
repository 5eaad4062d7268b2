#include "Speech/VoiceCloneTTSEngine.h"

#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"
#include "Speech/SpeechModelCompletion.h"

namespace {
QString voiceCloneCategory() { return QStringLiteral("VoiceClone"); }
QString voiceCloneUnavailable() { return VoiceCloneTTSEngine::VoiceCloneError{VoiceCloneTTSEngine::VoiceCloneError::Kind::modelLibraryNotAvailable, {}}.description(); }
}

QString VoiceCloneTTSEngine::rawValue(ChatterboxVariant variant)
{
    return variant == ChatterboxVariant::turbo ? QStringLiteral("Turbo") : QStringLiteral("Full");
}

QString VoiceCloneTTSEngine::VoiceCloneError::description() const
{
    switch (kind) {
    case Kind::audioLoadFailed: return QStringLiteral("Failed to load reference audio: ") + detail;
    case Kind::modelLoadFailed: return QStringLiteral("Failed to load Chatterbox Turbo model: ") + detail;
    case Kind::generationFailed: return QStringLiteral("Voice cloning failed: ") + detail;
    case Kind::missingReferenceAudio: return QStringLiteral("No reference audio path set for this voice");
    case Kind::referenceAudioNotFound: return QStringLiteral("Reference audio file not found");
    case Kind::missingReferenceText: return QStringLiteral("Reference text transcription is required for voice cloning");
    case Kind::modelLibraryNotAvailable:
        return QStringLiteral("The text-to-speech framework that runs voice cloning is not available on this system. "
                              "Voice cloning is not available on Linux.");
    case Kind::chatterboxModelNotDownloaded: return QStringLiteral("Please download the Chatterbox Turbo model first to use voice cloning.");
    }
    return {};
}

VoiceCloneTTSEngine::VoiceCloneTTSEngine()
{
    DebugConsole::shared().log(QStringLiteral("VoiceCloneTTSEngine initialized (Chatterbox Turbo/Full)"), DebugConsole::LogLevel::info, voiceCloneCategory());
}

VoiceCloneTTSEngine& VoiceCloneTTSEngine::shared() { return SharedRegistry::get<VoiceCloneTTSEngine>(); }

void VoiceCloneTTSEngine::loadModel(ChatterboxVariant variant, SpeechModels::Completion done)
{
    DebugConsole& debug = DebugConsole::shared();
    debug.log(QStringLiteral("Loading Chatterbox %1 with default voice...").arg(rawValue(variant)), DebugConsole::LogLevel::info, voiceCloneCategory());
    debug.log(QStringLiteral("The text-to-speech framework is not available on this system"), DebugConsole::LogLevel::error, voiceCloneCategory());
    SpeechModels::completeLater(std::move(done), voiceCloneUnavailable());
}

void VoiceCloneTTSEngine::speak(const QString& text, const ClonedVoice& voice, VoiceCloneEngine variant, SpeechModels::Completion done)
{
    speak(text, voice, variant == VoiceCloneEngine::chatterboxFull ? ChatterboxVariant::full : ChatterboxVariant::turbo, std::move(done));
}

void VoiceCloneTTSEngine::speak(const QString& text, const ClonedVoice& voice, std::optional<ChatterboxVariant> variant, SpeechModels::Completion done)
{
    DebugConsole& debug = DebugConsole::shared();
    debug.log(QStringLiteral("Speaking with Chatterbox %1 (voice name of %2 characters)").arg(rawValue(variant.value_or(currentVariant))).arg(voice.name.size()),
              DebugConsole::LogLevel::info, voiceCloneCategory());
    // The text itself stays out of the log.
    debug.log(QStringLiteral("Text: %1 characters").arg(TextUnits::graphemeCount(text)), DebugConsole::LogLevel::debug, voiceCloneCategory());
    SpeechModels::completeLater(std::move(done), voiceCloneUnavailable());
}

void VoiceCloneTTSEngine::generateToFile(const QString&, const ClonedVoice& voice, std::optional<ChatterboxVariant> variant, SpeechModels::Completion done)
{
    DebugConsole::shared().log(QStringLiteral("Generating to file with Chatterbox %1 (voice name of %2 characters)")
                                   .arg(rawValue(variant.value_or(currentVariant)))
                                   .arg(voice.name.size()),
                               DebugConsole::LogLevel::info, voiceCloneCategory());
    SpeechModels::completeLater(std::move(done), voiceCloneUnavailable());
}

void VoiceCloneTTSEngine::unloadModel()
{
    currentVoiceId.reset();
    loadedVariant.reset();
    isLoaded = false;
    loadingProgress = 0;
    DebugConsole::shared().log(QStringLiteral("Chatterbox model unloaded"), DebugConsole::LogLevel::info, voiceCloneCategory());
}
