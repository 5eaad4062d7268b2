#pragma once
// Live subtitles of whatever the computer plays. While running, the default output's monitor
// fills a ring buffer of the newest 30 s at 16 kHz; a tick every 0.1 s takes the newest 3 s once
// 1.5 s have passed since the last queued chunk, lets it through when the Silero detector (or,
// without its model, an energy threshold) hears speech in that chunk itself, and one worker
// recognises the queued chunks in order into subtitle lines. The newest line is
// `currentSubtitle`; the last 100 lines form the history; the latest session can be saved as a
// subtitle project.
//
// Runs on the main thread; the detector runs on the thread pool and the recogniser in its own
// engine. Everything the app provides comes in through `Collaborators`.

#include "Dictation/SpeechPieceRecognizer.h"
#include "Platform/AudioRingBuffer.h"
#include "Platform/ClockFwd.h"
#include "Subtitles/SubtitleProject.h"
#include "Subtitles/SystemAudioCapture.h"

#include <QDateTime>
#include <QObject>
#include <QThreadPool>
#include <QUuid>
#include <atomic>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class SileroVADProcessor;
class SubtitleStorage;

struct SubtitleEntry {
    QUuid id = QUuid::createUuid();
    QString text;
    double startTime = 0;
    double endTime = 0;
    double transcriptionTime = 0;
    QDateTime timestamp;
    int session = 0; ///< which run of live subtitles made the line
};

struct LiveSubtitleConfig {
    double transcriptionInterval = 1.5;
    double chunkDuration = 3.0;
    double overlapDuration = 0.5;
    float minAudioLevel = 0.002f;
    double transcriptionSampleRate = 16000;
    double bufferDuration = 30;
};

/// What the engine uses of the app; unset members take the shared services.
struct LiveSubtitleDependencies {
    std::function<std::unique_ptr<SystemAudioCapture>()> makeCapture; ///< default: the monitor
    SileroVADProcessor* vad = nullptr;                                 ///< default: the shared one
    std::shared_ptr<SpeechPieceRecognizer> recognizer;                 ///< default: Parakeet, else pocketsphinx
    SubtitleStorage* storage = nullptr;                                ///< default: the shared store
    Clock* clock = nullptr;                                            ///< default: the shared clock
    std::function<bool()> removeFillerWords;                           ///< default: the setting
};

class LiveSubtitleEngine : public QObject {
    Q_OBJECT
public:
    using Config = LiveSubtitleConfig;

    enum class Error { captureSetupFailed, noPermission, noDisplay };
    static QString description(Error error, const QString& detail = QString());
    /// The text `error` holds after an access failure.
    static QString permissionErrorText();

    using Collaborators = LiveSubtitleDependencies;

    struct Chunk {
        std::vector<float> samples;
        double startTime = 0;
        double endTime = 0;
    };

    explicit LiveSubtitleEngine(Config config = {}, Collaborators collaborators = {}, QObject* parent = nullptr);
    ~LiveSubtitleEngine() override;
    static LiveSubtitleEngine& shared();

    /// Starts capture. The monitor is opened away from this thread: once it records (and the
    /// detector's model is loaded or has failed to load; the speech model loads in the
    /// background) the engine runs; a capture that answers at once gives its failure here, a
    /// later failure is the engine's `error` (no permission) or ends the start quietly (no
    /// sound output).
    std::expected<void, Error> start();
    /// Stops capture and resets the running state; the history stays.
    void stop();
    /// Stores the latest session's lines as a project; none when that session made no line.
    std::optional<SubtitleProject> saveSession(const std::optional<QString>& title = std::nullopt);

    bool isRunning() const { return m_isRunning; }
    /// The capture has been asked for and has not answered yet.
    bool isStarting() const { return m_isStarting; }
    QString currentSubtitle() const { return m_currentSubtitle; }
    const QList<SubtitleEntry>& subtitleHistory() const { return m_history; }
    float audioLevel() const { return m_audioLevel; }
    QString vadState() const { return m_vadState; }
    std::optional<QString> error() const { return m_error; }
    void setError(const std::optional<QString>& error);
    bool isTranscribing() const { return m_isTranscribing; }
    bool isModelLoading() const { return m_isModelLoading; }
    QString modelLoadingStatus() const { return m_modelLoadingStatus; }
    /// The engine that recognises the speech ("Parakeet", or "pocketsphinx" without its model).
    QString recognizerName() const { return m_c.recognizer ? m_c.recognizer->name() : QString(); }
    const Config& config() const { return m_config; }
    AudioRingBuffer& ringBuffer() { return m_ring; }
    /// Seconds since capture started (the clock of the entries' times); 0 when not running.
    double elapsed() const;
    int session() const { return m_session; }
    size_t queuedChunks() const { return m_queue.size(); }
    bool hasWorker() const { return m_workerActive; }
    float lastVADProbability() const { return m_lastVADProbability; }

    /// True while the app's own read-aloud plays: captured blocks are then dropped.
    void setOwnPlaybackActive(bool active) { m_ownPlayback = active; }
    /// One tick of the processing loop (the timer calls it every 0.1 s).
    void processAudio();
    /// The capture's level handler (any thread).
    void applyAudioLevel(float level);

signals:
    void changed();
    void isRunningChanged(bool running);
    void historyChanged();

private:
    void loadSpeechModel();
    /// The rest of `start`, once the capture has answered.
    std::expected<void, Error> captureOpened(std::expected<void, SystemAudioCapture::Failure> started);
    void judged(std::vector<float> samples, double elapsed, bool isSpeech, const QString& figure);
    void enqueueChunk(Chunk chunk);
    void processQueue();
    void finishRecognition(int token, double started, const Chunk& chunk, std::expected<SpeechPieceRecognizer::Pieces, QString> result);
    void publish() { emit changed(); }

    Config m_config;
    Collaborators m_c;
    AudioRingBuffer m_ring;
    std::unique_ptr<SystemAudioCapture> m_capture;
    std::unique_ptr<LiveSubtitleStreamOutput> m_streamOutput;
    std::atomic<bool> m_ownPlayback{false};

    bool m_isRunning = false;
    bool m_isStarting = false;
    quint64 m_startAttempt = 0;
    QString m_currentSubtitle;
    QList<SubtitleEntry> m_history;
    float m_audioLevel = 0;
    QString m_vadState = QStringLiteral("idle");
    std::optional<QString> m_error;
    bool m_isTranscribing = false;
    bool m_isModelLoading = false;
    QString m_modelLoadingStatus;

    std::optional<double> m_captureStart; ///< monotonic seconds
    double m_lastTranscriptionTime = 0;
    std::deque<Chunk> m_queue;
    bool m_workerActive = false;
    int m_token = 0;    ///< changes at every start and stop; late results of older runs are dropped
    int m_session = 0;
    ClockTimerId m_timer = 0;
    bool m_isProcessingChunk = false;
    float m_recentAudioLevel = 0;
    float m_lastVADProbability = 0;
    double m_lastProcessingLog = 0;
    long long m_loopCount = 0, m_skippedLevel = 0, m_skippedRMS = 0, m_successfulChunks = 0;
    /// Runs the VAD on chunks off the main thread. The engine waits for it when it goes, so no
    /// chunk is still being judged by a VAD its owner has already destroyed.
    QThreadPool m_vadWork;
};
