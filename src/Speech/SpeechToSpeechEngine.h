#pragma once
// The speech-to-speech chain (recognised speech spoken again by Orpheus or Marvis): declared with
// its state and errors; nothing creates or runs it.

#include "Speech/OrpheusTTSEngine.h"

#include <QString>
#include <optional>

class SpeechToSpeechEngine {
public:
    enum class TTSEngineType { orpheus, marvis };
    static QString rawValue(TTSEngineType type);
    /// Exactly "Orpheus" or "Marvis".
    static std::optional<TTSEngineType> fromRawValue(const QString& raw);

    struct SpeechToSpeechError {
        enum class Kind { sttFailed, ttsFailed, engineNotLoaded, noTranscription };
        Kind kind;
        QString detail;
        QString description() const;
    };

    bool isProcessing = false;
    bool isRecording = false;
    QString lastTranscription;
    TTSEngineType selectedTTSEngine = TTSEngineType::orpheus;
    QString selectedVoice;
    std::optional<SpeechToSpeechError> error;
    OrpheusTTSEngine orpheusEngine;
    MarvisTTSEngine marvisEngine;
};
