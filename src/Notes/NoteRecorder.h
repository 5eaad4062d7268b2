#pragma once
// The one microphone recorder of the notes: each recording becomes a new WAV file of 32-bit
// float mono samples at the microphone's own rate, "<UUID>.wav" in the recordings folder
// (TranscriptionRecordings, owner-only), written as the audio arrives with the header kept
// current, so a crash leaves a readable file of everything recorded so far. It knows nothing of
// notes: a recording belongs to whoever stops it.
//
// Samples are written on the capture thread; the level and the clock are published on the
// main thread (the clock every 0.1 s from the injectable clock).

#include "Platform/ClockFwd.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class NoteRecorder : public QObject {
    Q_OBJECT
public:
    /// Where the audio comes from: the default microphone, or a stand-in in tests.
    class AudioSource {
    public:
        struct Format {
            double sampleRate = 0;
            int channels = 0;
        };
        /// Called on the capture thread with interleaved frames.
        using Frames = std::function<void(const float* interleaved, size_t frames, int channels)>;
        /// Gets the format the frames will have, or why the source does not open.
        using Opened = std::function<void(std::expected<Format, QString>)>;
        virtual ~AudioSource() = default;
        virtual std::expected<Format, QString> format() = 0;
        virtual std::expected<void, QString> start(const Format& format, Frames frames) = 0;
        /// Starts the source in its own format; `opened` runs on the caller's thread, at once or
        /// later (the microphone asks the sound server away from the caller's thread), and
        /// never after `stop`. Frames reach `frames` only once `opened` has returned. By
        /// default `format` and then `start`, answering at once.
        virtual void open(Frames frames, Opened opened);
        /// No `frames` call runs after it returns.
        virtual void stop() = 0;
    };
    /// The default PulseAudio source, in blocks of 4096 frames.
    static std::unique_ptr<AudioSource> microphone();

    static constexpr int kBlockFrames = 4096;

    /// `source` empty: the microphone; `folder` empty: the recordings folder of the notes.
    explicit NoteRecorder(std::unique_ptr<AudioSource> source = {}, Clock& clock = sharedClock(), QString folder = QString(),
                          QObject* parent = nullptr);
    ~NoteRecorder() override;
    static NoteRecorder& shared();

    /// Starts a recording into a new file and returns its path; while one runs or starts,
    /// returns that one's path and starts nothing. The error is a sentence for the user
    /// ("Failed to setup audio recording" when there is no usable input). The recording runs
    /// once the source has opened: when it answers later (the microphone does), `isStarting`
    /// holds meanwhile and a failure then comes as `recordingFailed`.
    std::expected<QString, QString> startRecording();
    /// Ends the recording and returns its file; none when nothing was recording.
    std::optional<QString> stopRecording();

    bool isRecording() const { return m_isRecording; }
    bool isStarting() const { return m_isStarting; }
    bool isPaused() const { return m_isPaused.load(); }
    /// Seconds recorded, refreshed every 0.1 s; kept after a stop.
    double recordingDuration() const { return m_recordingDuration; }
    /// Mean absolute amplitude of the latest buffer: 0 for silence, 1 for full scale.
    float micLevel() const { return m_micLevel; }
    std::optional<QString> outputPath() const { return m_outputPath; }

    /// Mean absolute value of the first channel of interleaved frames.
    static float meanAbsoluteLevel(const float* interleaved, size_t frames, int channels);

signals:
    void isRecordingChanged();
    void recordingDurationChanged();
    void micLevelChanged();
    /// A start whose source answered later could not record (the sentence says why).
    void recordingFailed(const QString& why);

private:
    struct Writer;
    void handleFrames(const float* interleaved, size_t frames, int channels);
    void tick();
    void setRecording(bool on);
    std::expected<QString, QString> sourceOpened(const std::expected<AudioSource::Format, QString>& format);

    std::unique_ptr<AudioSource> m_source;
    Clock& m_clock;
    QString m_folder;
    std::mutex m_writerMutex;
    std::unique_ptr<Writer> m_writer; ///< guarded by m_writerMutex
    bool m_isRecording = false;
    bool m_isStarting = false;
    quint64 m_startAttempt = 0;
    std::atomic<bool> m_isPaused{false};
    double m_recordingDuration = 0;
    float m_micLevel = 0;
    std::optional<QString> m_outputPath;
    ClockTimerId m_timer = 0;
    double m_startSeconds = 0;
    double m_pausedDuration = 0;
};
