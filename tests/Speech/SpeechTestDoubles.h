#pragma once
// Stand-ins for the system synthesizer and the Kokoro engine: they record what read-aloud asks
// and let a test play the engines' answers (callbacks, completions) when it chooses.

#include "Speech/SpeechModelEngines.h"
#include "Speech/SpeechSynthesizer.h"

#include <QList>
#include <QString>

class RecordingSynthesizer : public SpeechSynthesizer {
public:
    QList<SystemVoice> voices{
        {"English_(Great_Britain)", "English_(Great_Britain)", "en-GB", SystemVoice::Quality::standard},
        {"English_(America)", "English_(America)", "en-US", SystemVoice::Quality::standard},
        {"German", "German", "de", SystemVoice::Quality::standard},
    };
    struct Spoken {
        UtteranceId id;
        Utterance utterance;
    };
    QList<Spoken> spoken;
    int pauses = 0, resumes = 0, stops = 0;

    QList<SystemVoice> installedVoices() const override { return voices; }
    void speak(UtteranceId id, const Utterance& utterance) override { spoken.append({id, utterance}); }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void stop() override { ++stops; }

    // The synthesizer's callbacks, as the test plays them.
    void start(UtteranceId id) { emit didStart(id); }
    void finish(UtteranceId id) { emit didFinish(id); }
    void range(UtteranceId id, qsizetype start, qsizetype length, qsizetype total) { emit willSpeakRange(id, start, length, total); }
    UtteranceId lastId() const { return spoken.isEmpty() ? 0 : spoken.last().id; }
};

class HeldKokoro : public KokoroSpeaking {
public:
    bool loaded = true;
    int stops = 0, pauses = 0, resumes = 0;
    struct Request {
        QString text, voiceId;
        bool streaming = false;
        std::function<void(int, int)> progress;
        SpeechModels::Completion done;
    };
    QList<Request> requests;
    QList<SpeechModels::Completion> loads;

    bool isLoaded() const override { return loaded; }
    void loadModel(SpeechModels::Completion done) override { loads.append(std::move(done)); }
    void speak(const QString& text, const QString& voiceId, bool streaming, std::function<void(int, int)> progress,
               SpeechModels::Completion done) override
    {
        requests.append({text, voiceId, streaming, std::move(progress), std::move(done)});
    }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void stop() override { ++stops; }
};
