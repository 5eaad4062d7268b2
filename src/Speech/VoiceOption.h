#pragma once
// One choice of read-aloud voice. Its `id` is the stable key under which a choice is stored
// ("kokoro:af_heart", "cloned:<UUID>"); the display name never enters it.

#include "Speech/ClonedVoice.h"
#include "Speech/DesignedVoice.h"
#include "Speech/SpeechSynthesizer.h"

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
    /// Why voices of `kind` cannot speak on this system (their runtime is not here); none when
    /// they can. A Kokoro voice can, once its model is downloaded.
    static std::optional<QString> cannotSpeakHere(Kind kind);
    std::optional<QString> cannotSpeakHere() const { return cannotSpeakHere(m_kind); }
    const std::optional<ClonedVoice>& clonedVoice() const { return m_cloned; }
    const std::optional<DesignedVoice>& designedVoice() const { return m_designed; }

    // Voice lists for the pickers. The system's installed voices are asked for afresh when no
    // list is given.
    static QList<SystemVoice> installedSystemVoices();
    /// " ⭐" for premium, " ✨" for enhanced, nothing for standard voices.
    static QString qualityMark(SystemVoice::Quality quality);
    /// "English", "Spanish", ... by the code's first two letters; "(US)"/"(UK)" names by the
    /// exact code; any other name matches every voice.
    static bool voiceMatchesLanguage(const SystemVoice& voice, const QString& languageName);
    /// `system`(identifier, name + mark + " (" + language + ")").
    static VoiceOption systemVoiceChoice(const SystemVoice& voice);
    /// Premium and enhanced voices by name, then standard voices by name ("All": every language).
    static QList<VoiceOption> systemVoicesForLanguage(const QString& languageName, const QList<SystemVoice>& installed);
    static QList<VoiceOption> systemVoicesForLanguage(const QString& languageName);
    /// Only the premium and enhanced voices, by name (empty with espeak-ng, which has no levels).
    static QList<VoiceOption> systemVoices(const QList<SystemVoice>& installed);
    static QList<VoiceOption> systemVoices();
    static QList<VoiceOption> kokoroVoices();
    static QList<VoiceOption> qwen3Voices();
    /// The first premium, then enhanced, English voice in the system's order, else the en-US voice.
    static std::optional<VoiceOption> defaultVoice(const QList<SystemVoice>& installed);
    static std::optional<VoiceOption> defaultVoice();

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
