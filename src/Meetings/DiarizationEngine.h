#pragma once
// Who spoke when, for the whole app. Wraps our diarizers on ONNX Runtime (`OfflineDiarizer`,
// `StreamingSpeakerDiarizer`) with the reading of audio files (first channel, 16 kHz,
// peak-normalised; a file is read in blocks, once for its level, once for its voice activity
// and once for the model windows, so a long recording is never held whole), a
// voice-activity-assisted mode (the speech regions are joined and diarized together, so one
// voice keeps one id across regions), the streaming mode the meeting recorder feeds every
// 10 s with its registry of voices, and the building of a speaker-attributed transcript from
// timed words.
//
// The models (a speaker-segmentation and a speaker-embedding export) live in
// `modelFolder()`; they are fetched through the model downloads and opened on first use, and
// a file that cannot be had is named in the error.
// The object lives on the main thread. The file diarizations run on the thread pool
// (`...InBackground`, results handed back on the main thread, a stop request honoured between
// model windows); the blocking forms are for callers already off the main thread and tests.

#include "Base/DebugConsole.h"
#include "Dictation/TimedSegment.h"
#include "Meetings/DiarizationAudio.h"
#include "Meetings/DiarizedTranscript.h"
#include "Meetings/SpeakerDiarizer.h"
#include "Meetings/StreamingDiarizer.h"
#include "Models/ManagedModel.h"
#include "Models/ModelMemoryManager.h"

#include <QObject>
#include <QPointer>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

/// Finds the speech in a recording (mono 16 kHz): regions in time order.
class VoiceActivityDetector {
public:
    virtual ~VoiceActivityDetector() = default;
    /// The recording read in order, a block at a time.
    virtual std::expected<QList<SpeechRegion>, QString> segmentStream(const SampleReader& read) = 0;
    std::expected<QList<SpeechRegion>, QString> segmentAudio(const std::vector<float>& samples) { return segmentStream(readerOf(samples)); }
};

class SileroVADProcessor;

/// The Silero detector (the shared one unless another is given) behind the port.
class SileroVoiceActivity : public VoiceActivityDetector {
public:
    explicit SileroVoiceActivity(SileroVADProcessor* vad = nullptr) : m_vad(vad) {}
    std::expected<QList<SpeechRegion>, QString> segmentStream(const SampleReader& read) override;

private:
    SileroVADProcessor* m_vad;
};

class DiarizationEngine : public QObject, public StreamingDiarizer, public ManagedModel {
    Q_OBJECT
public:
    enum class DiarizationError { diarizationFailed, audioLoadFailed, modelNotLoaded, speechToolkitNotAvailable, unsupportedPlatform };
    struct Failure {
        DiarizationError error = DiarizationError::diarizationFailed;
        QString detail;
    };
    static QString description(DiarizationError error, const QString& detail = QString());
    static QString description(const Failure& failure) { return description(failure.error, failure.detail); }

    /// Opens the models; called on a worker thread.
    using ModelLoader = std::function<std::expected<std::unique_ptr<SpeakerModels>, QString>()>;
    struct Dependencies {
        ModelLoader models;                                  ///< empty: the ONNX models of modelFolder(), fetched when missing
        std::function<VoiceActivityDetector*()> voiceActivity; ///< empty: the shared Silero detector
        bool registerWithMemoryManager = false; ///< the shared engine registers
    };

    struct KnownSpeaker {
        QString id;
        QString name;
        std::vector<float> embedding;
    };

    DiarizationEngine();
    explicit DiarizationEngine(Dependencies env, QObject* parent = nullptr);
    ~DiarizationEngine() override;
    static DiarizationEngine& shared();
    /// Where the diarization models are kept.
    static QString modelFolder();
    /// Opens the ONNX models of `folder`.
    static ModelLoader onnxModels(const QString& folder);
    /// The models of modelFolder(), fetched through the model downloads first when a file is
    /// missing (on the main thread only opened, never awaited).
    static ModelLoader fetchingOnnxModels();

    /// True when a diarization would first have to download its models (the engine fetches them
    /// itself and a file is missing): processing a meeting leaves that to the user's asking.
    bool needsModelDownload() const;
    bool isLoaded() const override { return m_isLoaded; }
    bool isStreamingLoaded() const override { return m_streaming != nullptr; }
    bool isDiarizing() const { return m_isDiarizing; }
    double loadingProgress() const { return m_loadingProgress; }

    /// Makes the shared offline diarizer ready; its models are opened at the first diarization.
    void loadModel();
    void unloadModel() override;

    using Result = std::expected<QList<SpeakerSegment>, Failure>;
    using ResultHandler = std::function<void(Result)>;
    /// Text of the failure of a run stopped on request.
    static QString cancelledText() { return QStringLiteral("Diarization cancelled"); }

    Result diarize(const QString& path, std::stop_token stop = {});
    Result diarizeWithExpectedSpeakers(const QString& path, int expectedSpeakers, std::stop_token stop = {});
    Result diarizeWithVAD(const QString& path, std::stop_token stop = {});
    /// The same on the thread pool; `done` runs on the main thread.
    void diarizeInBackground(const QString& path, ResultHandler done, std::stop_token stop = {});
    void diarizeWithExpectedSpeakersInBackground(const QString& path, int expectedSpeakers, ResultHandler done, std::stop_token stop = {});
    void diarizeWithVADInBackground(const QString& path, ResultHandler done, std::stop_token stop = {});

    /// Mono 16 kHz samples of the file's first channel, peak-normalised.
    std::expected<std::vector<float>, Failure> loadAudioSamples(const QString& path);
    /// Normalises in place, logging what it did.
    void normalizeAudio(std::vector<float>& samples);
    /// The same from any thread.
    static void normalizeSamples(std::vector<float>& samples);
    /// Logs what a normalisation decided.
    static void logNormalization(const DiarizationAudio::Normalization& n);

    /// Each word goes to the first segment that holds its midpoint; runs of one speaker's
    /// words make one segment.
    DiarizedTranscript createDiarizedTranscript(const QList<TimedWord>& words, const QList<SpeakerSegment>& segments,
                                                const std::optional<QString>& audioSourcePath) const;

    // Streaming (the meeting recorder's live labels).
    std::expected<void, Failure> loadStreamingModelNow();
    void loadStreamingModel(std::function<void(std::expected<void, QString>)> done) override;
    void initializeStreamingWithKnownSpeakers(const QList<KnownSpeaker>& speakers);
    /// Forgets the voices met so far; the known voices seeded before the meeting stay.
    void resetStreamingState() override;
    std::expected<QList<SpeakerSegment>, QString> processStreamingChunk(const std::vector<float>& samples, double startTime) override;
    QList<KnownSpeaker> streamingSpeakers() const;

    static QList<SpeakerSegment> toSpeakerSegments(const std::vector<DiarizerSegment>& segments);

signals:
    void stateChanged();

private:
    enum class Kind { automatic, expectedCount, voiceActivity };
    struct Core;
    /// The main-thread part of a run's start: logs, marks use, loads, raises the flag; the
    /// voice-activity detector the run uses.
    std::shared_ptr<VoiceActivityDetector> begin(Kind kind, const QString& path, int expected);
    void end(Kind kind, const Result& result, int expected);
    void runInBackground(Kind kind, const QString& path, int expected, ResultHandler done, std::stop_token stop);
    static Result compute(const std::shared_ptr<Core>& core, Kind kind, const QString& path, int expected, VoiceActivityDetector* vad,
                          const std::stop_token& stop);
    void markUsed();
    static void log(const QString& message, DebugConsole::LogLevel level);
    void setDiarizing(bool on);

    Dependencies m_env;
    std::shared_ptr<Core> m_core;
    QPointer<ModelMemoryManager> m_memoryManager;
    bool m_isLoaded = false;
    bool m_isDiarizing = false;
    int m_running = 0;
    double m_loadingProgress = 0;
    bool m_defaultVoiceActivity = false;
    bool m_fetchesModels = false; ///< the models come from modelFolder(), fetched when missing
    std::unique_ptr<SpeakerModels> m_streamingModels;
    std::unique_ptr<StreamingSpeakerDiarizer> m_streaming;
    bool m_streamingLoading = false;
    QList<std::function<void(std::expected<void, QString>)>> m_streamingWaiters;
};
