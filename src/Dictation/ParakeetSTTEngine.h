#pragma once
// Speech to text with Parakeet TDT models on whisper.cpp's Parakeet runtime: plain text of a
// file or of samples, timed sentence segments, and timed tokens. One shared engine; loads are
// shared by concurrent callers. Asynchronous operations complete on the main thread.

#include "Dictation/SpeechModelUsage.h"
#include "Dictation/SpeechToolkitError.h"
#include <QObject>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Dictation/ParakeetRuntime.h"
#include "Dictation/TimedSegment.h"
#include "Dictation/PublishedSpeechEngine.h"

class ParakeetSTTEngine : public PublishedSpeechEngine {
    Q_OBJECT
public:
    enum class ParakeetModelVersion { v3, v2 };
    static QString rawValue(ParakeetModelVersion v);
    static std::optional<ParakeetModelVersion> versionFromRawValue(const QString& raw);
    static QList<ParakeetModelVersion> allVersions() { return {ParakeetModelVersion::v3, ParakeetModelVersion::v2}; }

    enum class AudioSourceType { microphone, system };

    static QString engineName() { return QStringLiteral("Parakeet"); }
    using ParakeetError = SpeechToolkitError<ParakeetSTTEngine>;
    template <class T>
    using Result = std::expected<T, ParakeetError>;
    struct WordTimings {
        QString text;
        QList<TimedWord> words;
    };
    /// Where the last recognition's time went, in milliseconds on the worker thread: reading
    /// the file, taking the decoding state, whisper.cpp's recognition call, and the whole work
    /// from the start of the file's reading to the result being ready for the main thread.
    struct RecognitionTimes {
        double readMs = 0;
        double stateMs = 0;
        double runtimeMs = 0;
        double workMs = 0;
    };
    using LoadCompletion = std::function<void(Result<void>)>;
    using Progress = std::function<void(double)>;
    /// Locates (and, through the model downloads, fetches) a version's model file on a worker
    /// thread, then loads it: (version, progress) -> runtime, or what failed (a download that
    /// failed is `downloadFailed`, a model that would not load `initializationFailed`).
    using RuntimeFactory = std::function<std::expected<std::shared_ptr<ParakeetRuntime>, ParakeetError>(
        ParakeetModelVersion version, const Progress& progress)>;

    explicit ParakeetSTTEngine(QObject* parent = nullptr);
    ~ParakeetSTTEngine() override;
    static ParakeetSTTEngine& shared();

    void loadModel(ParakeetModelVersion version, Progress progress = {}, LoadCompletion completion = {});
    void unloadModel() override;
    void transcribe(const QString& audioPath, std::function<void(Result<QString>)> completion);
    void transcribeSamples(std::vector<float> samples, int sampleRate, AudioSourceType source,
                           std::function<void(Result<QString>)> completion);
    void transcribeWithSegments(const QString& audioPath, std::function<void(Result<QList<TimedSegment>>)> completion);
    void transcribeWithWordTimings(const QString& audioPath, std::function<void(Result<WordTimings>)> completion);

    /// Sentence segments from token timings (a token holding ".", "!" or "?" ends one), each
    /// with its whole words: a token that begins with a space opens a word, the others continue
    /// the word before it. (`wordsFromTokens` gives the tokens one by one.)
    static QList<TimedSegment> segmentsFromTokens(const QList<ParakeetRuntime::TokenTiming>& tokens);
    static QList<TimedWord> wordsFromTokens(const QList<ParakeetRuntime::TokenTiming>& tokens);

    std::optional<ParakeetError> error() const { return m_error; }
    RecognitionTimes lastRecognitionTimes() const { return m_lastRecognitionTimes; }
    ParakeetModelVersion currentModelVersion() const { return m_currentModelVersion; }
    std::optional<ParakeetModelVersion> loadedModelVersion() const { return m_loadedModelVersion; }
    bool isLoading() const { return bool(m_inflight); }

    void setRuntimeFactory(RuntimeFactory factory) { m_factory = std::move(factory); }
    void setThreads(int threads) { m_threads = threads; }
    /// The model file of a version on disk (the first ggml .bin in its folder), or empty.
    static QString modelFilePath(ParakeetModelVersion version);

private:
    struct Inflight {
        ParakeetModelVersion version;
        QList<LoadCompletion> waiters;
    };
    void performLoad(ParakeetModelVersion version, Progress progress);
    void finishLoad(Result<void> result);
    using RawOutcome = std::expected<ParakeetRuntime::Result, QString>;
    struct Timed {
        RawOutcome outcome;
        RecognitionTimes times;
    };
    /// The common frame: on-demand load, then recognition on the pool.
    void recognize(std::shared_ptr<std::vector<float>> samples, QString path, bool countUsage,
                   std::function<void(Result<RawOutcome>)> done);

    RuntimeFactory m_factory;
    int m_threads = 0;
    std::optional<ParakeetError> m_error;
    std::shared_ptr<ParakeetRuntime> m_asrManager;
    std::optional<ParakeetModelVersion> m_loadedModelVersion;
    ParakeetModelVersion m_currentModelVersion = ParakeetModelVersion::v3;
    std::unique_ptr<Inflight> m_inflight;
    RecognitionTimes m_lastRecognitionTimes;
};
