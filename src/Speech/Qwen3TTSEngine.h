#pragma once
// The Qwen3 text-to-speech engine. For now: its built-in speaker list. (The Qwen3 runtime is
// not available on Linux; the engine's speaking paths report that when they are added.)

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

class Qwen3TTSEngine {
public:
    /// The fifteen built-in speakers, in order ("ryan" first).
    static const QList<Qwen3VoiceInfo>& availableVoices();
    /// The speaker whose id equals the lower-cased `voiceId`, or none.
    static std::optional<Qwen3VoiceInfo> voiceInfo(const QString& voiceId);
};
