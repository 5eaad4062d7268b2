#pragma once
// Records a meeting into one AAC file: the microphone (the default PulseAudio source) with the
// system audio (the monitor of the default sink) mixed in at 0.7 gain, 48 kHz stereo, in
// "Halcyra/Meetings/meeting_yyyy-MM-dd_HH-mm-ss.m4a" of the documents folder (0700 folder,
// 0600 file). Publishes levels and the duration, names the meeting app in use, and every 10 s
// hands the newest 10 s of a 16 kHz mono copy to the streaming diarizer, when there is one.
//
// Both captures run on their own threads: the system audio is queued under a lock and the
// microphone thread mixes it in, writes the file under a second lock and feeds the ring
// buffer. The operations and the published state belong to the main thread.
//
// The monitor captures everything the sink plays, this app's own sound included (read-aloud
// checks `isRecordingEngineActive` and stays quiet meanwhile).

#include "Meetings/DiarizedTranscript.h"
#include "Meetings/MeetingAppDetector.h"
#include "Meetings/MeetingAudioPath.h"
#include "Meetings/StreamingDiarizer.h"
#include "Platform/ClockFwd.h"

#include <QObject>
#include <QString>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

class AacFileWriter;
class AudioInput;
class AudioRingBuffer;

class MeetingRecorder : public QObject {
    Q_OBJECT
public:
    enum class Error {
        streamSetupFailed,
        alreadyRecording,
        notRecording,
        noScreenRecordingPermission,
        noMicrophonePermission,
        audioEngineSetupFailed,
        noDisplayAvailable,
        fileCreationFailed,
    };
    static QString description(Error error);

    static constexpr double kMixingSampleRate = 48000.0;
    static constexpr int kMixingChannels = 2;
    static constexpr int kBlockFrames = 4096;
    static constexpr std::chrono::seconds kDiarizationInterval{10};

    struct Inputs {
        QString microphone;                                   ///< empty: the default source
        QString systemAudio = QStringLiteral("@DEFAULT_MONITOR@");
    };
    struct Dependencies {
        Clock* clock = nullptr;                 ///< default: the shared clock
        StreamingDiarizer* diarizer = nullptr;  ///< none: live labelling is skipped
        QString outputFolder;                   ///< default: documents + "/Halcyra/Meetings"
        Inputs sources;
        std::shared_ptr<MeetingAppDetector> appDetector;
    };

    MeetingRecorder();
    explicit MeetingRecorder(Dependencies collaborators, QObject* parent = nullptr);
    ~MeetingRecorder() override;
    static MeetingRecorder& shared();

    /// Starts a recording and returns the path of its file. The sound server is asked away from
    /// the caller's thread: `captureStarted` follows once the system audio and the microphone
    /// record, or `startFailed` with why they could not (the recording is over then, its file
    /// removed).
    std::expected<QString, Error> startRecording();
    /// Finishes the file and returns its path; `speakerSegments` and `recordingDuration` keep
    /// their values until the next start or cancel.
    std::expected<QString, Error> stopRecording();
    /// Ends a recording in progress and deletes its file; a finished recording is never touched.
    void cancelRecording();

    bool isRecording() const { return m_isRecording; }
    bool isPaused() const { return m_isPaused; }
    bool isRecordingEngineActive() const { return m_isRecording; }
    double recordingDuration() const { return m_recordingDuration; }
    float microphoneLevel() const { return m_microphoneLevel; }
    float systemAudioLevel() const { return m_systemAudioLevel; }
    const std::optional<QString>& detectedMeetingApp() const { return m_detectedMeetingApp; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const QList<SpeakerSegment>& speakerSegments() const { return m_speakerSegments; }
    const std::optional<QString>& outputPath() const { return m_outputPath; }
    /// Seconds of audio written to the current or last file.
    double writtenSeconds() const;
    /// Whether a recording could open its system audio (the output's monitor) and its
    /// microphone now, as a start checks them: empty when it can, else why not. The probes hold
    /// what they need, so they run on any thread and may outlive the recorder.
    std::function<QString()> systemAudioProbe() const;
    std::function<QString()> microphoneProbe() const;

    void setDiarizer(StreamingDiarizer* diarizer) { m_diarizer = diarizer; }
    StreamingDiarizer* diarizer() const { return m_diarizer; }
    /// Runs one live-diarization pass now (the 10 s timer calls it).
    void processDiarizationChunk();

signals:
    void stateChanged();
    void captureStarted();
    void startFailed(MeetingRecorder::Error error);
    void levelsChanged();
    void durationChanged();
    void speakerSegmentsChanged();

private:
    QString createOutputPath();
    /// Looks for the meeting app off the main thread; its answer counts for that recording only.
    void detectMeetingApp(quint64 generation);
    bool isStarting(quint64 generation) const;
    void openSystemAudio(quint64 generation);
    void openMicrophone(quint64 generation);
    void failToStart(Error error);
    void takeDownMicrophone();
    void takeDownSystemAudio();
    void startLiveDiarization();
    void processFinalDiarizationChunk();
    /// The newest chunk's segments; none when live diarization is not running.
    std::optional<std::expected<QList<SpeakerSegment>, QString>> diarizeNewestChunk();
    void resetState();
    void fail(Error error, const QString& detail);
    void log(const QString& message, int level) const;

    // Capture threads.
    void onMicrophoneFrames(const float* interleaved, size_t frames, int channels);
    void onSystemFrames(const float* interleaved, size_t frames, int channels);

    Clock& m_clock;
    StreamingDiarizer* m_diarizer;
    QString m_outputFolder;
    Inputs m_sources;
    std::shared_ptr<MeetingAppDetector> m_appDetector;

    bool m_isRecording = false;
    bool m_isPaused = false;
    double m_recordingDuration = 0;
    float m_microphoneLevel = 0;
    float m_systemAudioLevel = 0;
    std::optional<QString> m_detectedMeetingApp;
    std::optional<QString> m_errorMessage;
    QList<SpeakerSegment> m_speakerSegments;
    std::optional<QString> m_outputPath;
    double m_startMonotonic = 0;
    ClockTimerId m_durationTimer = 0;
    ClockTimerId m_diarizationTimer = 0;
    bool m_liveDiarizationReady = false;
    quint64 m_recordingGeneration = 0;

    std::unique_ptr<AudioInput> m_microphone;
    std::unique_ptr<AudioInput> m_systemAudio;
    std::unique_ptr<MeetingStreamOutput> m_streamOutput;

    std::mutex m_systemAudioLock;
    AudioSampleQueue m_systemAudioQueue;
    mutable std::mutex m_audioFileLock;
    std::unique_ptr<AacFileWriter> m_audioFile;
    qint64 m_framesWritten = 0;
    std::mutex m_bufferLock;
    std::shared_ptr<AudioRingBuffer> m_diarizationBuffer;
};
