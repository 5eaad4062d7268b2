#pragma once
// The Supertonic3 voice engine. The voice option exists for forward compatibility: the model
// library of this system has no Supertonic3 engine, so loading and speaking always fail.

#include "Speech/SpeechModelEngines.h"

class Supertonic3TTSEngine : public Supertonic3Speaking {
public:
    enum class Supertonic3Error { notAvailable };
    static QString description(Supertonic3Error error);

    static Supertonic3TTSEngine& shared();

    bool isLoaded() const override { return false; }
    void loadModel(SpeechModels::Completion done) override;
    void speak(const QString& text, const QString& voiceId, SpeechModels::Completion done) override;
    /// Nothing plays, so there is nothing to stop.
    void stop() override {}
};
