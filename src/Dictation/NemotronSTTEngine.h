#pragma once
// Speech to text with the Nemotron streaming models on our ONNX Runtime transducer: one model
// at a time (downloaded through the model downloads when allowed, repaired once when its files
// look corrupt, with a fallback configuration), batch transcription of a file, and live
// streaming sessions with partial results. One shared engine; completions run on the main
// thread. Every call into the loaded transducer runs on one serial worker, in order.

#include "Dictation/SpeechModelUsage.h"
#include "Dictation/SpeechToolkitError.h"
#include <QObject>
#include <QThreadPool>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Dictation/NemotronTransducer.h"
#include "Dictation/PublishedSpeechEngine.h"

class NemotronSTTEngine : public PublishedSpeechEngine {
    Q_OBJECT
public:
    enum class ChunkSize { ms1120, ms560, multilingual };
    static QString rawValue(ChunkSize c);
    static QString displayName(ChunkSize c);
    static std::optional<ChunkSize> fromRawValue(const QString& raw);
    static QList<ChunkSize> allCases() { return {ChunkSize::ms1120, ChunkSize::ms560, ChunkSize::multilingual}; }

    static QString engineName() { return QStringLiteral("Nemotron"); }
    using NemotronError = SpeechToolkitError<NemotronSTTEngine>;
    template <class T>
    using Result = std::expected<T, NemotronError>;
    using Progress = std::function<void(double)>;
    using LoadCompletion = std::function<void(Result<void>)>;
    /// Makes the transducer of a variant on a worker thread: (variant, fallback configuration or
    /// none for the default, progress) -> transducer, or the failure (a model that could not be
    /// fetched is `downloadFailed`, one that would not load `initializationFailed`).
    using ManagerFactory = std::function<std::expected<std::shared_ptr<NemotronTransducer>, NemotronError>(
        ChunkSize variant, std::optional<NemotronTransducer::Config> config, const Progress& progress)>;

    explicit NemotronSTTEngine(QObject* parent = nullptr);
    ~NemotronSTTEngine() override;
    static NemotronSTTEngine& shared();

    void loadModel(std::optional<ChunkSize> chunkSize, bool allowDownload, Progress progress, LoadCompletion completion);
    void unloadModel() override;
    void transcribe(const QString& audioPath, std::function<void(Result<QString>)> completion);
    QString selectedLanguage() const;

    // Streaming.
    void startStreaming(std::function<void(const QString&)> onPartial, double sampleRate, LoadCompletion completion);
    /// Any thread; returns at once. Samples outside a session are dropped.
    void appendStreamingSamples(std::vector<float> samples);
    void finishStreaming(std::function<void(QString)> completion);
    static int batchThreshold(double sampleRate);

    static bool looksLikeCorruptModelError(const QString& description);

    std::optional<NemotronError> error() const { return m_error; }
    bool isStreaming() const { return m_isStreaming; }
    ChunkSize currentChunkSize() const { return m_currentChunkSize; }
    double streamSampleRate() const { return m_streamSampleRate; }
    std::shared_ptr<NemotronTransducer> manager() const { return m_manager; }

    void setManagerFactory(ManagerFactory factory) { m_factory = std::move(factory); }
    /// The selected speech model id (the app state's "selectedSTTModel").
    void setSelectedModelProvider(std::function<QString()> provider) { m_selectedModel = std::move(provider); }
    /// Unloads the Parakeet and Whisper engines before a real load (replaceable in tests).
    void setOtherEnginesUnloader(std::function<void()> unloader) { m_unloadOthers = std::move(unloader); }

signals:
    void isStreamingChanged();

private:
    struct StreamSession;
    using Made = std::expected<std::shared_ptr<NemotronTransducer>, NemotronError>;
    void setStreaming(bool v) { m_isStreaming = v; emit isStreamingChanged(); }
    void loadWithComputeFallback(ChunkSize variant, Progress progress, std::function<void(Made)> done);
    void loadSucceeded(std::shared_ptr<NemotronTransducer> manager, const LoadCompletion& completion);
    void stopStreamingSession();
    void serial(std::function<void()> work);
    void closeSession(const std::shared_ptr<StreamSession>& session);

    ManagerFactory m_factory;
    std::function<QString()> m_selectedModel;
    std::function<void()> m_unloadOthers;
    std::optional<NemotronError> m_error;
    bool m_isStreaming = false;
    std::shared_ptr<NemotronTransducer> m_manager;
    ChunkSize m_currentChunkSize = ChunkSize::ms560;

    std::function<void(const QString&)> m_onPartial;
    double m_streamSampleRate = 16000.0;
    std::mutex m_streamLock;
    std::shared_ptr<StreamSession> m_session; ///< guarded by m_streamLock
    QThreadPool m_serial;                     ///< one thread: calls into the transducer, in order
};
