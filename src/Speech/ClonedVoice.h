#pragma once
// A voice cloned from a reference recording. Stored as one JSON file per voice in the app's
// "Voices" folder, named by the upper-case UUID and ".json", beside its reference audio.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

/// The cloning model variant a cloned voice speaks with.
enum class VoiceCloneEngine { chatterboxTurbo, chatterboxFull };

namespace VoiceCloneEngines {
QString rawValue(VoiceCloneEngine engine);
std::optional<VoiceCloneEngine> fromRawValue(const QString& raw);
QList<VoiceCloneEngine> allCases();
}

struct ClonedVoice {
    QUuid id;
    QString name;
    QDateTime createdAt;
    std::optional<QString> referenceAudioPath;
    std::optional<QString> referenceText;
    std::optional<QString> embeddingPath;
    qint64 sampleRate = 0;
    double durationSeconds = 0;
    bool isDefault = false;
    VoiceCloneEngine preferredEngine = VoiceCloneEngine::chatterboxTurbo;

    /// Identity is the id alone.
    bool operator==(const ClonedVoice& other) const { return id == other.id; }

    QJsonObject toJson() const;
    /// Strict: every required key present with its type, else none.
    static std::optional<ClonedVoice> fromJson(const QJsonObject& object);
    static std::optional<ClonedVoice> decode(const QByteArray& data);
};

inline size_t qHash(const ClonedVoice& voice, size_t seed = 0) { return qHash(voice.id, seed); }
