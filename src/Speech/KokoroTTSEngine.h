#pragma once
// The Kokoro text-to-speech engine: its built-in voice table and its speaking operations.

#include "Speech/SpeechModelEngines.h"

#include <QList>
#include <QString>
#include <optional>

class KokoroTTSEngine : public KokoroSpeaking {
public:
    static KokoroTTSEngine& shared();

    bool isLoaded() const override { return m_loaded; }
    void loadModel(SpeechModels::Completion done) override;
    void speak(const QString& text, const QString& voiceId, bool streaming, std::function<void(int done, int total)> progress,
               SpeechModels::Completion done) override;
    void pause() override {}
    void resume() override {}
    void stop() override {}

    struct KokoroVoiceInfo {
        QString id;
        QString name;
        QString description;
        QString language;
    };

    /// The eleven built-in voices, in table order ("af_heart" first).
    static const QList<KokoroVoiceInfo>& voiceTable();
    /// Exact, case-sensitive lookup by voice id.
    static std::optional<KokoroVoiceInfo> voiceInfo(const QString& voiceId);

private:
    bool m_loaded = false;
};
