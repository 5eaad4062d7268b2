#pragma once
// The Qwen3 text-to-speech engine: its built-in speaker list and its speaking operations. The
// Qwen3 runtime is not available on Linux, so loading (and so speaking) fails with a clear
// error and read-aloud falls back to the system voice.

#include "Speech/SpeechModelEngines.h"

#include <QList>
#include <QString>
#include <optional>

/// One built-in Qwen3 speaker.
struct Qwen3VoiceInfo {
    QString id; ///< lower case
    QString name;
    QString language;
    QString description;
    std::optional<QString> speakerName;
};

class Qwen3TTSEngine : public Qwen3Speaking {
public:
    static Qwen3TTSEngine& shared();
    /// The failure of loading any variant on this system.
    static QString runtimeUnavailableDescription();

    bool isLoaded() const override { return false; }
    void loadModel(const QString& variant, SpeechModels::Completion done) override;
    void speak(const QString& text, const QString& voiceId, std::function<void()> playbackStarting, SpeechModels::Completion done) override;
    void speakDesigned(const QString& text, const QString& description, std::function<void()> playbackStarting,
                       SpeechModels::Completion done) override;

    /// The fifteen built-in speakers, in order ("ryan" first).
    static const QList<Qwen3VoiceInfo>& availableVoices();
    /// The speaker whose id equals the lower-cased `voiceId`, or none.
    static std::optional<Qwen3VoiceInfo> voiceInfo(const QString& voiceId);
};
