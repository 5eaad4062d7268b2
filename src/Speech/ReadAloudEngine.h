#pragma once
// Reads text aloud with a chosen voice and publishes its reading state. The app state owns one
// engine for the whole run and mirrors the published values. This holds the engine's state and
// error type; the speaking paths build on it.

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "App/Base/DebugConsole.h"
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

    explicit ReadAloudEngine(QObject* parent = nullptr);

    bool isReading() const { return m_isReading; }
    bool isGenerating() const { return m_isGenerating; }
    bool isPaused() const { return m_isPaused; }
    double progress() const { return m_progress; }
    QString currentWord() const { return m_currentWord; }
    const std::optional<ReadAloudError>& error() const { return m_error; }
    /// Multiplier of the system voice's default rate.
    float speechRate() const { return m_speechRate; }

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

private:
    DebugConsole& debug;
    bool m_isReading = false;
    bool m_isGenerating = false;
    bool m_isPaused = false;
    double m_progress = 0.0;
    QString m_currentWord;
    std::optional<ReadAloudError> m_error;
    float m_speechRate = 1.0f;
};
