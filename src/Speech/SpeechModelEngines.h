#pragma once
// What read-aloud needs of each model voice engine. Every operation completes on the main
// thread, later than the call, with no failure (success) or the failure's description.

#include "Speech/ClonedVoice.h"

#include <QString>
#include <functional>
#include <optional>

namespace SpeechModels {
using Completion = std::function<void(const std::optional<QString>& failure)>;
}

class KokoroSpeaking {
public:
    virtual ~KokoroSpeaking() = default;
    virtual bool isLoaded() const = 0;
    virtual void loadModel(SpeechModels::Completion done) = 0;
    /// Speaks and returns once the audio has played or was stopped. `progress` gets the chunks
    /// done (from 1) and the chunk count, on the main thread.
    virtual void speak(const QString& text, const QString& voiceId, bool streaming,
                       std::function<void(int done, int total)> progress, SpeechModels::Completion done) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
};

class Qwen3Speaking {
public:
    virtual ~Qwen3Speaking() = default;
    virtual bool isLoaded() const = 0;
    virtual void loadModel(const QString& variant, SpeechModels::Completion done) = 0;
    /// `playbackStarting` runs just before the audio starts.
    virtual void speak(const QString& text, const QString& voiceId, std::function<void()> playbackStarting, SpeechModels::Completion done) = 0;
    virtual void speakDesigned(const QString& text, const QString& description, std::function<void()> playbackStarting,
                               SpeechModels::Completion done) = 0;
};

class Supertonic3Speaking {
public:
    virtual ~Supertonic3Speaking() = default;
    virtual bool isLoaded() const = 0;
    virtual void loadModel(SpeechModels::Completion done) = 0;
    virtual void speak(const QString& text, const QString& voiceId, SpeechModels::Completion done) = 0;
    virtual void stop() = 0;
};

class VoiceCloneSpeaking {
public:
    virtual ~VoiceCloneSpeaking() = default;
    virtual void speak(const QString& text, const ClonedVoice& voice, VoiceCloneEngine variant, SpeechModels::Completion done) = 0;
};
