#pragma once
// One choice of read-aloud voice. Its `id` is the stable key under which a choice is stored
// ("kokoro:af_heart", "cloned:<UUID>"); the display name never enters it.

#include "Speech/ClonedVoice.h"
#include "Speech/DesignedVoice.h"

#include <QString>
#include <optional>

class VoiceOption {
public:
    /// In case order; the index is part of the hash.
    enum class Kind { system, kokoro, qwen3, supertonic3, cloned, designed };

    static VoiceOption system(const QString& identifier, const QString& name);
    static VoiceOption kokoro(const QString& voiceId, const QString& name);
    static VoiceOption qwen3(const QString& voiceId, const QString& name);
    static VoiceOption supertonic3(const QString& voiceId, const QString& name);
    static VoiceOption cloned(const ClonedVoice& voice);
    static VoiceOption designed(const DesignedVoice& voice);

    Kind kind() const { return m_kind; }
    /// "system:" + identifier, "kokoro:" + voiceId, ..., "cloned:"/"designed:" + upper-case UUID.
    QString id() const;
    /// "System", "Kokoro AI", "Qwen3 AI", "Supertonic3 AI", "Cloned", "Designed".
    QString engineName() const;

    /// The identifier (system) or voice id (kokoro, qwen3, supertonic3); empty for user voices.
    QString voiceId() const { return m_key; }
    QString identifier() const { return m_key; }
    /// The display name of a built-in choice, or the user voice's name.
    QString name() const;
    const std::optional<ClonedVoice>& clonedVoice() const { return m_cloned; }
    const std::optional<DesignedVoice>& designedVoice() const { return m_designed; }

    /// Same case and payload; user voices compare by their id.
    bool operator==(const VoiceOption& other) const;

private:
    VoiceOption() = default;
    Kind m_kind = Kind::system;
    QString m_key;
    QString m_name;
    std::optional<ClonedVoice> m_cloned;
    std::optional<DesignedVoice> m_designed;
};

size_t qHash(const VoiceOption& option, size_t seed = 0);
