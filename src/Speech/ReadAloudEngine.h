#pragma once
// Reads text aloud with a chosen voice and publishes its reading state. The app state owns one
// engine for the whole run and mirrors the published values. A request goes to the system
// voice or to a model voice engine; a model voice that cannot speak falls back to the system
// voice. Every request has a session number: a stop or a newer request ends it, and whatever
// its engines report afterwards neither plays nor changes the state.

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "Base/DebugConsole.h"
#include "Speech/SpeechModelEngines.h"
#include "Speech/SpeechSynthesizer.h"
#include "Speech/VoiceOption.h"

class ReadAloudEngine : public QObject {
    Q_OBJECT
public:
    /// A failure the engine reports to the user.
    class ReadAloudError {
    public:
        enum class Kind { synthesisError, audioPlaybackError, voiceCloningNotImplemented, modelNotDownloaded, noTextProvided };
        static ReadAloudError synthesisError(const QString& message) { return {Kind::synthesisError, message}; }
        static ReadAloudError audioPlaybackError(const QString& message) { return {Kind::audioPlaybackError, message}; }
        static ReadAloudError voiceCloningNotImplemented(const QString& modelName) { return {Kind::voiceCloningNotImplemented, modelName}; }
        static ReadAloudError modelNotDownloaded(const QString& modelName) { return {Kind::modelNotDownloaded, modelName}; }
        static ReadAloudError noTextProvided() { return {Kind::noTextProvided, {}}; }

        Kind kind() const { return m_kind; }
        /// The message or model name the case carries (empty for `noTextProvided`).
        QString payload() const { return m_payload; }
        QString description() const;
        bool operator==(const ReadAloudError& other) const = default;

    private:
        ReadAloudError(Kind kind, QString payload) : m_kind(kind), m_payload(std::move(payload)) {}
        Kind m_kind;
        QString m_payload;
    };

    /// What the engine works with; anything unset is the system's own.
    struct Dependencies {
        SpeechSynthesizer* synthesizer = nullptr; ///< default: espeak-ng, owned by the engine
        KokoroSpeaking* kokoro = nullptr;
        Qwen3Speaking* qwen3 = nullptr;
        Supertonic3Speaking* supertonic3 = nullptr;
        VoiceCloneSpeaking* voiceClone = nullptr;
        /// True when the Kokoro model is complete on disk (default: never).
        std::function<bool()> isKokoroModelDownloaded;
        /// True while a meeting recording's audio engine runs (default: never).
        std::function<bool()> isMeetingRecordingActive;
    };

    explicit ReadAloudEngine(QObject* parent = nullptr);
    ReadAloudEngine(Dependencies dependencies, QObject* parent = nullptr);
    ~ReadAloudEngine() override;

    /// Markdown and chat marks out, one flowing line of plain sentences (the system voice's
    /// clean-up).
    static QString stripMarkdownForSpeech(const QString& text);
    /// Why a Kokoro voice does not speak while its model is not downloaded, and how to get it.
    static QString kokoroMissingText();

    /// Replaces the two checks of the app's state (the Kokoro model on disk, a meeting recording
    /// running); an unset function keeps the current check.
    void setStateChecks(std::function<bool()> isKokoroModelDownloaded, std::function<bool()> isMeetingRecordingActive);

    /// The system voice's synthesizer.
    SpeechSynthesizer& synthesizer() const { return *m_synthesizer; }
    /// The current request's session number (0 before the first).
    quint64 session() const { return m_session; }

    bool isReading() const { return m_isReading; }
    bool isGenerating() const { return m_isGenerating; }
    bool isPaused() const { return m_isPaused; }
    double progress() const { return m_progress; }
    QString currentWord() const { return m_currentWord; }
    const std::optional<ReadAloudError>& error() const { return m_error; }
    /// Multiplier of the system voice's default rate.
    float speechRate() const { return m_speechRate; }
    /// The rate for the next text spoken with the system voice.
    void setSpeechRate(float rate) { m_speechRate = rate; }

    /// Why this build cannot speak at all (empty when a synthesis engine can run). Callers show
    /// it to the user instead of pretending to read.
    QString unavailableReason() const;

    /// Reads `text` aloud with `voice` (none: the system voice). A failure is published in
    /// `error` and logged; `done` runs on the main thread when the attempt is over.
    void speak(const QString& text, const std::optional<VoiceOption>& voice, bool streaming, std::function<void()> done = {});
    /// Stops playback and generation and clears the reading state; `done` when stopped.
    void stop(std::function<void()> done = {});
    /// Pause and resume the current reading; nothing happens while nothing is read.
    void pause();
    void resume();

    // Published state, written by the engine's reading paths.
    void setIsReading(bool value);
    void setIsGenerating(bool value);
    void setIsPaused(bool value);
    void setProgress(double value);
    void setCurrentWord(const QString& value);
    void setError(const std::optional<ReadAloudError>& value);

signals:
    void isReadingChanged();
    void isGeneratingChanged();
    void isPausedChanged();
    void progressChanged();
    void currentWordChanged();
    void errorChanged();
    /// The Kokoro chunk count shown beside the progress ("2/5"), or empty.
    void chunkInfoChanged(const QString& info);
    /// The system voice reads in place of the voice asked for, and `why` (a user-facing
    /// sentence) says what kept that voice from speaking.
    void systemVoiceStoodIn(VoiceOption::Kind asked, const QString& why);

private:
    bool isCurrent(quint64 session) const { return session == m_session; }
    void finishRequest(quint64 session);
    void speakWithSystemVoice(quint64 session, const QString& text, const std::optional<QString>& identifier);
    void fallbackToSystemVoice(quint64 session, const QString& text);
    void speakWithKokoro(quint64 session, const QString& text, const QString& voiceId, bool streaming);
    void generateWithKokoro(quint64 session, const QString& text, const QString& voiceId, bool streaming);
    void handleKokoroChunkProgress(quint64 session, bool streaming, int done, int total);
    void speakWithQwen3(quint64 session, const QString& text, const QString& voiceId);
    void generateWithQwen3(quint64 session, const QString& text, const QString& voiceId);
    void speakWithSupertonic3(quint64 session, const QString& text, const QString& voiceId);
    void speakWithClonedVoice(quint64 session, const QString& text, const ClonedVoice& voice);
    void speakWithDesignedVoice(quint64 session, const QString& text, const DesignedVoice& voice);
    void modelFailed(quint64 session, const QString& text, const QString& engine, const QString& description);
    /// A model engine's completion that runs `then` only while `session` is the current request.
    SpeechModels::Completion whenCurrent(quint64 session, std::function<void(const std::optional<QString>&)> then);
    void modelSucceeded(quint64 session, const QString& line);
    std::function<void()> playbackStarting(quint64 session);
    void connectSynthesizer();
    void stopNow();

    DebugConsole& debug;
    Dependencies m_deps;
    std::unique_ptr<SpeechSynthesizer> m_ownSynthesizer;
    SpeechSynthesizer* m_synthesizer = nullptr;
    QString m_unavailableReason;
    quint64 m_session = 0;
    /// The text of the system utterance being spoken (after clean-up), for word reports.
    QString m_utteranceText;
    QHash<quint64, std::function<void()>> m_pendingDone;
    bool m_isReading = false;
    bool m_isGenerating = false;
    bool m_isPaused = false;
    double m_progress = 0.0;
    QString m_currentWord;
    std::optional<ReadAloudError> m_error;
    float m_speechRate = 1.0f;
};
