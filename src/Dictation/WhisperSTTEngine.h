#pragma once
// Speech to text with Whisper models on whisper.cpp. One shared engine; its published state
// drives the model screens, the dictation overlay and the transcript views. Every transcript
// passes through `normalizeCapitalization`.
//
// Asynchronous operations take a completion that runs on the main thread. Recognition runs on
// the thread pool with a decoder state of its own; loading runs there too, bounded by a
// two-minute time-out on the engine's clock.

#include "Dictation/SpeechModelUsage.h"
#include <QObject>
#include <QPointer>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Dictation/TimedSegment.h"
#include "Dictation/WhisperRuntime.h"
#include "Platform/ClockFwd.h"

class WhisperSTTEngine : public QObject, public ManagedSpeechEngine {
    Q_OBJECT
public:
    struct WhisperModelInfo {
        QString id;
        QString name;
        QString variant;
        QString description;
        QString fileName; ///< the ggml file of this variant in its folder
    };

    struct WhisperError {
        enum class Kind { modelLoadFailed, transcriptionFailed, recordingFailed, modelNotDownloaded,
                          microphonePermissionDenied, pipelineNotAvailable };
        Kind kind = Kind::modelLoadFailed;
        QString message;
        QString description() const;
        static WhisperError modelLoadFailed(const QString& m) { return {Kind::modelLoadFailed, m}; }
        static WhisperError transcriptionFailed(const QString& m) { return {Kind::transcriptionFailed, m}; }
    };
    template <class T>
    using Result = std::expected<T, WhisperError>;
    /// Where a recognition's time went, in milliseconds on the worker thread: reading and
    /// converting the file, whisper.cpp's recognition call, and the whole work from the start
    /// of the file's reading to the text being ready for the main thread.
    struct RecognitionTimes {
        double readMs = 0;
        double runtimeMs = 0;
        double workMs = 0;
    };
    using LoadCompletion = std::function<void(Result<void>)>;
    using TextCompletion = std::function<void(Result<QString>)>;
    using SegmentsCompletion = std::function<void(std::expected<QList<TimedSegment>, WhisperError>)>;

    /// Creates the runtime of a variant on a worker thread (fetching its model when missing).
    using PipelineFactory = std::function<std::expected<std::shared_ptr<WhisperRuntime>, QString>(const WhisperModelInfo& info)>;

    static constexpr int loadTimeoutSeconds = 120;
    /// How long the status shows "Ready!" after a load before it clears and isLoaded is set.
    static constexpr int readyPauseMs = 300;

    explicit WhisperSTTEngine(Clock& clock = sharedClock(), QObject* parent = nullptr);
    ~WhisperSTTEngine() override;
    static WhisperSTTEngine& shared();

    static std::optional<WhisperModelInfo> modelInfo(const QString& id);
    static QList<WhisperModelInfo> allModels();
    /// True when the engine's folder holds the variant's sub-folder, or the model's file is on
    /// disk where the model downloads keep it (the model store's folder of the id).
    static bool modelFolderExists(const QString& id);
    static QString modelStorageURL();
    /// The ggml file of a catalogue model, when it is on disk (the engine's folder or the store's).
    static QString modelFilePath(const QString& id);

    /// Removes special tokens and stray dashes, and writes shouting text in sentence case.
    QString normalizeCapitalization(const QString& text) const;
    /// A segment's word timings with the words of its normalised text, where that text has as
    /// many words; otherwise (a dash dropped) the words as they are.
    static QList<TimedWord> wordsOfText(QList<TimedWord> words, const QString& text);

    void loadModel(const QString& modelId, LoadCompletion completion = {});
    void unloadModel() override;
    void transcribe(const QString& audioPath, TextCompletion completion);
    void transcribeSamples(std::vector<float> samples, int sampleRate, TextCompletion completion);
    void transcribeWithSegments(const QString& audioPath, SegmentsCompletion completion);

    static QString formatTime(double seconds);

    // Published state.
    bool isLoaded() const override { return m_isLoaded; }
    bool isTranscribing() const { return m_isTranscribing; }
    bool isDownloading() const { return m_isDownloading; }
    double loadingProgress() const { return m_loadingProgress; }
    QString loadingStatus() const { return m_loadingStatus; }
    QString transcription() const { return m_transcription; }
    double transcriptionProgress() const { return m_transcriptionProgress; }
    QString transcriptionStatus() const { return m_transcriptionStatus; }
    double currentDecodingTime() const { return m_currentDecodingTime; }
    /// The times of the last recognition that ended with a text (all 0 before the first).
    RecognitionTimes lastRecognitionTimes() const { return m_lastRecognitionTimes; }
    QString currentModelId() const { return m_currentModelId; }
    bool hasPipeline() const { return bool(m_pipeline); }

    void setPipelineFactory(PipelineFactory factory) { m_factory = std::move(factory); }
    /// Decoding options every recognition starts from (threads; tests force tokens out of
    /// random-weight models with suppressEndOfText).
    void setBaseOptions(const WhisperRuntime::Options& options) { m_baseOptions = options; }
    /// The uniform random numbers of the simulated load progress (tests make them fixed).
    void setRandomSource(std::function<double()> random) { m_random = std::move(random); }

signals:
    void isLoadedChanged();
    void isTranscribingChanged();
    void isDownloadingChanged();
    void loadingProgressChanged();
    void loadingStatusChanged();
    void transcriptionChanged();
    void transcriptionProgressChanged();
    void transcriptionStatusChanged();
    void currentDecodingTimeChanged();

private:
    void setLoaded(bool v);
    void setTranscribing(bool v);
    void setDownloading(bool v);
    void setProgress(double v);
    void setStatus(const QString& v);
    void setTranscriptionProgress(double v);
    void setTranscriptionStatus(const QString& v);
    void log(const QString& message, int level) const;
    void cleanupIncompleteDownloads();
    void removeIncompleteDownloads(const QString& folder);
    void startProgressTask();
    void stopProgressTask();
    void progressStep();
    void ensureLoaded(std::function<void(Result<void>)> next, bool logMissing);
    void runRecognition(std::vector<float> samples, bool fromFile, QString path, TextCompletion completion);

    Clock& m_clock;
    PipelineFactory m_factory;
    WhisperRuntime::Options m_baseOptions;
    std::function<double()> m_random;

    bool m_isLoaded = false;
    bool m_isTranscribing = false;
    bool m_isDownloading = false;
    double m_loadingProgress = 0;
    QString m_loadingStatus;
    QString m_transcription;
    double m_transcriptionProgress = 0;
    QString m_transcriptionStatus;
    double m_currentDecodingTime = 0;
    RecognitionTimes m_lastRecognitionTimes;
    std::shared_ptr<WhisperRuntime> m_pipeline;
    ClockTimerId m_progressTask = 0;
    bool m_shouldStopProgress = false;
    bool m_loadingInitializationPhase = false;
    QString m_currentModelId = QStringLiteral("whisper-large-v3-turbo");
    quint64 m_loadGeneration = 0; ///< counts the loads begun; the "Ready!" pause of an older one leaves the state alone
    /// A load stored its pipeline and the engine recognises with it. isLoaded follows once the
    /// "Ready!" pause is over, so it may lag behind for 0.3 s, never lead.
    bool m_ready = false;
};
