#pragma once
// The voice-clone engine (Chatterbox Turbo and Full). The text-to-speech framework that would
// run these models is not available in this system: every load, speak and export request is
// logged and ends with `modelLibraryNotAvailable`. The generation settings exist for the
// screens that edit them.

#include "Base/DebugConsole.h"
#include "Speech/SpeechModelEngines.h"

#include <QUuid>

class VoiceCloneTTSEngine : public VoiceCloneSpeaking {
public:
    enum class ChatterboxVariant { turbo, full };
    static QString rawValue(ChatterboxVariant variant); ///< "Turbo", "Full"

    struct VoiceCloneError {
        enum class Kind {
            audioLoadFailed, modelLoadFailed, generationFailed, missingReferenceAudio, referenceAudioNotFound, missingReferenceText,
            modelLibraryNotAvailable, chatterboxModelNotDownloaded
        };
        Kind kind;
        QString detail;
        QString description() const;
    };

    VoiceCloneTTSEngine();
    static VoiceCloneTTSEngine& shared();

    bool isGenerating = false;
    bool isLoaded = false;
    bool isDownloading = false;
    double loadingProgress = 0;
    QString loadingStatus;
    std::optional<QString> lastError;
    ChatterboxVariant currentVariant = ChatterboxVariant::turbo;
    float temperature = 0.8f;
    float exaggeration = 0.1f;
    float cfgWeight = 0.5f;
    std::optional<QUuid> currentVoiceId;
    std::optional<ChatterboxVariant> loadedVariant;

    void loadModel(ChatterboxVariant variant, SpeechModels::Completion done);
    void speak(const QString& text, const ClonedVoice& voice, VoiceCloneEngine variant, SpeechModels::Completion done) override;
    void speak(const QString& text, const ClonedVoice& voice, std::optional<ChatterboxVariant> variant, SpeechModels::Completion done);
    void generateToFile(const QString& text, const ClonedVoice& voice, std::optional<ChatterboxVariant> variant, SpeechModels::Completion done);
    void unloadModel();
};
