#pragma once
// The Kokoro text-to-speech engine. For now: its built-in voice table.

#include <QList>
#include <QString>
#include <optional>

class KokoroTTSEngine {
public:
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
};
