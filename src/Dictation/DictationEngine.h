#pragma once
// Carries one dictation from the start request to the recognised text. The app state owns one
// engine for the whole run and mirrors its published values. This holds the engine's published
// state and error type; capture, recognition and the text pipeline build on it.

#include <QObject>
#include <QString>
#include <optional>

#include "App/DebugConsole.h"

class DictationEngine : public QObject {
    Q_OBJECT
public:
    class DictationError {
    public:
        enum class Kind { recognitionFailed, microphoneNotAvailable, modelNotLoaded };
        static DictationError recognitionFailed(const QString& message) { return {Kind::recognitionFailed, message}; }
        static DictationError microphoneNotAvailable() { return {Kind::microphoneNotAvailable, {}}; }
        static DictationError modelNotLoaded() { return {Kind::modelNotLoaded, {}}; }

        Kind kind() const { return m_kind; }
        QString message() const { return m_message; }
        QString errorDescription() const;
        bool operator==(const DictationError& other) const = default;

    private:
        DictationError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}
        Kind m_kind;
        QString m_message;
    };

    explicit DictationEngine(QObject* parent = nullptr);

    bool isListening() const { return m_isListening; }
    QString currentTranscript() const { return m_currentTranscript; }
    QString finalTranscript() const { return m_finalTranscript; }
    /// Microphone level 0 to 100 while recording, 0 after a stop.
    float audioLevel() const { return m_audioLevel; }
    const std::optional<DictationError>& error() const { return m_error; }

    /// Whether the next dictation's transcript is separated by speaker; set before each start.
    bool enableDiarization = false;

    // Published state, written by the engine's capture and recognition paths.
    void setIsListening(bool value);
    void setCurrentTranscript(const QString& value);
    void setFinalTranscript(const QString& value);
    void setAudioLevel(float value);
    void setError(const std::optional<DictationError>& value);

signals:
    void isListeningChanged();
    void currentTranscriptChanged();
    void finalTranscriptChanged();
    void audioLevelChanged();
    void errorChanged();

private:
    DebugConsole& debug;
    bool m_isListening = false;
    QString m_currentTranscript;
    QString m_finalTranscript;
    float m_audioLevel = 0;
    std::optional<DictationError> m_error;
};
