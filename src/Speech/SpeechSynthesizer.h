#pragma once
// The system speech synthesizer as read-aloud sees it: the installed voices, one utterance at
// a time, pause, continue and stop, and callbacks for each step of the utterance. Every
// callback names the utterance it belongs to, so a listener can ignore an earlier one.
// Callbacks are signals delivered on the thread that owns the synthesizer (the main thread).

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

/// One installed voice of the system synthesizer.
struct SystemVoice {
    enum class Quality { standard, enhanced, premium };
    QString identifier;
    QString name;
    QString language; ///< a language code such as "en-US"
    Quality quality = Quality::standard;
};

class SpeechSynthesizer : public QObject {
    Q_OBJECT
public:
    using UtteranceId = quint64;
    struct Utterance {
        QString text;
        std::optional<QString> voiceIdentifier; ///< none: the synthesizer's default voice
        double rate = 1.0;                      ///< multiplier of the default speaking rate
    };

    using QObject::QObject;

    /// The installed voices, in the order the system lists them.
    virtual QList<SystemVoice> installedVoices() const = 0;
    /// The system's voice for a language code such as "en-US", if it has one.
    virtual std::optional<SystemVoice> voiceForLanguage(const QString& language) const;
    /// The installed voice with this identifier.
    std::optional<SystemVoice> voiceWithIdentifier(const QString& identifier) const;

    /// Starts speaking `utterance`; anything still speaking ends first (cancelled).
    virtual void speak(UtteranceId id, const Utterance& utterance) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    /// Ends the utterance at once.
    virtual void stop() = 0;

signals:
    void didStart(SpeechSynthesizer::UtteranceId id);
    void didFinish(SpeechSynthesizer::UtteranceId id);
    void didCancel(SpeechSynthesizer::UtteranceId id);
    void didPause(SpeechSynthesizer::UtteranceId id);
    void didContinue(SpeechSynthesizer::UtteranceId id);
    /// The word about to be heard: its range in the utterance's text and the text's length,
    /// in UTF-16 units.
    void willSpeakRange(SpeechSynthesizer::UtteranceId id, qsizetype start, qsizetype length, qsizetype total);
    /// The utterance could not be spoken at all (no sound server, say).
    void didFail(SpeechSynthesizer::UtteranceId id, const QString& message);
};
