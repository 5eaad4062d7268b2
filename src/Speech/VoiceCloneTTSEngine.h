#pragma once
// The voice-clone engine (Chatterbox Turbo and Full). The text-to-speech library that would
// run these models is not available in this system: every load, speak and export request is
// logged and ends with `modelLibraryNotAvailable`.

#include "App/DebugConsole.h"
#include "Speech/SpeechModelEngines.h"

class VoiceCloneTTSEngine : public VoiceCloneSpeaking {
public:
    enum class VoiceCloneError { modelNotLoaded, modelLibraryNotAvailable };
    static QString description(VoiceCloneError error);

    static VoiceCloneTTSEngine& shared();

    bool isLoaded() const { return false; }
    void loadModel(VoiceCloneEngine variant, SpeechModels::Completion done);
    void speak(const QString& text, const ClonedVoice& voice, VoiceCloneEngine variant, SpeechModels::Completion done) override;
    void generateToFile(const QString& text, const ClonedVoice& voice, const QString& path, SpeechModels::Completion done);
};
