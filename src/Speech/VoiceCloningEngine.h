#pragma once
// Records the reference audio of a cloned voice, from the microphone or from what the desktop
// itself plays (the monitor of the default PulseAudio sink), shows the elapsed time and an
// input level while it records, stops by itself at 60 seconds, and turns a recording of at
// least 10 seconds into a new ClonedVoice whose reference file lives in the app's Voices folder.

#include "Speech/ClonedVoice.h"

#include <QObject>
#include <QString>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

class AudioInput;
class AudioRingBuffer;
class Clock;

class VoiceCloningEngine : public QObject {
    Q_OBJECT
public:
    enum class AudioSource { microphone, deviceAudio };
    static QString rawValue(AudioSource source); ///< "Microphone", "Device Audio"

    struct VoiceCloningError {
        enum class Kind { recordingFailed, processingFailed, microphoneNotAvailable, screenRecordingNotAvailable, modelNotLoaded, audioTooShort };
        Kind kind;
        QString detail;
        QString description() const;
    };

    static constexpr double bufferSampleRate = 24000;
    static constexpr double minimumDuration = 10;
    static constexpr double maximumDuration = 60;

    /// `clock` paces the duration and level timers. The microphone is the default PulseAudio
    /// source; device audio is the monitor of the default sink.
    explicit VoiceCloningEngine(Clock* clock = nullptr, QObject* parent = nullptr);
    ~VoiceCloningEngine() override;

    bool isRecording() const { return m_isRecording; }
    bool isProcessing() const { return m_isProcessing; }
    double recordingDuration() const { return m_recordingDuration; }
    float recordingLevel() const { return m_recordingLevel; }
    AudioSource audioSource() const { return m_audioSource; }
    void setAudioSource(AudioSource source) { m_audioSource = source; }
    std::optional<QString> recordingURL() const { return m_recordingURL; }

    /// Nothing when already recording; else starts recording from `audioSource`. The source is
    /// opened away from this thread (the sound server may be slow, or gone): when it cannot be,
    /// the recording ends with `recordingFailed`.
    std::expected<void, VoiceCloningError> startRecording();
    /// Stops and gives the recording's file (none when not recording or nothing was captured).
    std::optional<QString> stopRecording();
    /// Copies a recording of at least 10 seconds into the Voices folder as a new voice.
    std::expected<ClonedVoice, VoiceCloningError> createClonedVoice(const QString& audioFile, const QString& name, VoiceCloneEngine preferred);
    /// Deletes the last recording's file and drops the capture.
    void cleanup();

    /// (dB + 60) / 60, never below 0: -60 dB and quieter show 0, 0 dB shows 1.
    static float levelFromDecibels(double decibels);
    /// The level of a block: its RMS in dB through `levelFromDecibels`.
    static float levelOf(const float* samples, size_t count);
    /// One mono sample per frame of an interleaved block: the mean of the first two channels
    /// (a mono block as it is).
    static std::vector<float> mixToMono(const float* interleaved, size_t frames, int channels);
    /// How many of the newest ring-buffer samples a device recording of `seconds` keeps.
    static int samplesForDuration(double seconds);

signals:
    void isRecordingChanged();
    void recordingDurationChanged();
    void recordingLevelChanged();
    void isProcessingChanged();
    /// A recording that had started could not open its source after all (it has ended).
    void recordingFailed(const VoiceCloningEngine::VoiceCloningError& error);

private:
    std::expected<void, VoiceCloningError> startCapture(const QString& source, AudioSource kind);
    void setRecording(bool value);
    void setDuration(double value);
    void setLevel(float value);
    void stopTimers();
    std::optional<QString> stopMicrophone();
    std::optional<QString> stopDeviceAudio();

    Clock& m_clock;
    std::unique_ptr<AudioInput> m_input;
    quint64 m_openGeneration = 0; ///< names the latest start; an older one's opening is dropped
    std::shared_ptr<AudioRingBuffer> m_buffer;
    struct Shared;
    std::shared_ptr<Shared> m_shared; // written by the capture thread
    AudioSource m_audioSource = AudioSource::microphone;
    AudioSource m_recordingSource = AudioSource::microphone;
    bool m_isRecording = false;
    bool m_isProcessing = false;
    double m_recordingDuration = 0;
    float m_recordingLevel = 0;
    std::optional<QString> m_recordingURL;
    quint64 m_recordingTimer = 0;
    quint64 m_levelTimer = 0;
};
