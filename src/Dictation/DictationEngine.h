#pragma once
// Carries one dictation from the start request to the recognised text. The app state owns one
// engine for the whole run and mirrors its published values. This holds the engine's published
// state and error type; capture, recognition and the text pipeline build on it.

#include <QObject>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "App/DebugConsole.h"
#include "Platform/AudioInput.h"
#include "Platform/Clock.h"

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
    ~DictationEngine() override;

    using Done = std::function<void()>;
    /// Starts the microphone recorder off the main thread; `done` on the main thread once it
    /// records, or the start was refused, cancelled or failed (failures land in `error`).
    void startListening(Done done);
    /// Ends the recording. A stop while the recorder is still starting cancels the start (the
    /// recorder is stopped as soon as it runs). `done` on the main thread afterwards.
    void stopListening(Done done);
    bool isStarting() const { return m_isStarting; }
    /// Samples recorded so far (mono, at the device rate), and that rate.
    std::vector<float> recordedSamples() const;
    double recordingSampleRate() const { return m_sampleRate; }

    static constexpr double targetSampleRate = 16000;
    /// Linear-interpolation resampler to the recognizers' rate.
    static std::vector<float> resample(const std::vector<float>& input, double fromRate, double toRate);
    /// Writes the samples as a 16-bit mono WAVE file; the error text when the write failed.
    static std::expected<void, QString> saveAudioBuffer(const std::vector<float>& samples, double sampleRate, const QString& path);
    /// The microphone level published at most this often per second.
    static constexpr int levelUpdatesPerSecond = 15;
    /// Level 0 to 100 of one block: RMS scaled so normal speech reaches the upper half.
    static float levelOf(const float* samples, size_t count);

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
    void onLevel(float level);

    DebugConsole& debug;
    bool m_isStarting = false;
    bool m_stopRequestedDuringStart = false;
    std::shared_ptr<AudioInput> m_input;
    double m_sampleRate = 0;
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    bool m_isListening = false;
    QString m_currentTranscript;
    QString m_finalTranscript;
    float m_audioLevel = 0;
    std::optional<DictationError> m_error;
};
