#pragma once
// The Kokoro text-to-speech engine. It loads the Kokoro ONNX export and the voices from the
// app's model folder, cleans and chunks the text, synthesizes on a worker thread and plays
// through the app's speech output: streamed chunk by chunk (the next chunk is made while one
// plays) or after the whole text is made (a long text: as much of it as is made ahead of
// playback, the rest as a streamed reading). It also renders a whole text into a WAV file.
//
// Files in the model folder ("kokoro-mlx"): onnx/model_quantized.onnx (or onnx/model.onnx),
// tokenizer.json, and voices/<id>.bin (float32 [510, 256]) or voices/<id>.safetensors.

#include "Models/ManagedModel.h"
#include "Models/ModelMemoryManager.h"
#include "Platform/AudioOutput.h"
#include "Speech/KokoroRuntime.h"
#include "Speech/SpeechModelEngines.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class DebugConsole;

class KokoroTTSEngine : public QObject, public KokoroSpeaking, public ManagedModel {
    Q_OBJECT
public:
    struct KokoroVoiceInfo {
        QString id;
        QString name;
        QString description;
        QString language;
    };

    struct KokoroError {
        enum class Kind { modelLoadFailed, generationFailed, voiceNotFound, audioPlaybackFailed, modelNotDownloaded, kokoroNotAvailable };
        Kind kind;
        QString detail; ///< the detail text or the voice id
        QString description() const;
        bool operator==(const KokoroError&) const = default;
    };

    /// Makes the runtime from the model and tokenizer paths.
    using RuntimeFactory = std::function<std::expected<std::shared_ptr<KokoroRuntime>, QString>(const QString& model, const QString& tokenizer)>;
    struct Options {
        QString modelFolder;           ///< default: the app's Models/kokoro-mlx
        RuntimeFactory makeRuntime;    ///< default: ONNX Runtime
        Clock* clock = nullptr;        ///< paces the wait for the last buffer
        AudioOutput* output = nullptr; ///< default: the app's speech output
        /// Where the engine registers for idle unloading and notes each use (none: not
        /// registered). The shared engine uses the app's model memory manager.
        ModelMemoryManager* memory = nullptr;
        /// Opens the stream a speak plays on (default: `output`'s start, which never waits on the
        /// sound server and reports its failures to `failed` later). It runs inside the exception
        /// guard: whatever it throws becomes the speak's playback failure.
        std::function<std::expected<AudioOutput::StreamId, AudioOutput::Error>(int sampleRate, AudioOutput::FailureHandler failed)> startAudio;
    };

    static constexpr int sampleRate = 24000;
    static constexpr int maxChunkLength = 500;
    static constexpr int speakGapSamples = 1200;  ///< 50 ms between spoken chunks
    static constexpr int exportGapSamples = 7200; ///< 300 ms between exported chunks
    /// How far speech is made ahead of playback at most (20 s of audio), in either mode.
    static constexpr qint64 aheadFrames = 20 * qint64(sampleRate);

    KokoroTTSEngine();
    explicit KokoroTTSEngine(Options options, QObject* parent = nullptr);
    ~KokoroTTSEngine() override;
    static KokoroTTSEngine& shared();

    /// The eleven built-in voices, in table order ("af_heart" first).
    static const QList<KokoroVoiceInfo>& voiceTable();
    /// Exact, case-sensitive lookup by voice id.
    static std::optional<KokoroVoiceInfo> voiceInfo(const QString& voiceId);

    // Text clean-up and chunking.
    static QString cleanTextForSpeech(const QString& text);
    static QStringList splitIntoChunks(const QString& text);
    static QStringList splitLongSentence(const QString& text);
    static QStringList splitByWords(const QString& text);
    /// American English when the voice id starts with "a", British English otherwise.
    static KokoroRuntime::Language languageOf(const QString& voiceId);

    bool isLoaded() const override { return m_loaded; }
    bool isGenerating() const override { return m_generating; }
    double loadingProgress() const { return m_loadingProgress; }
    int currentChunkIndex() const { return m_currentChunk; }
    int totalChunkCount() const { return m_totalChunks; }
    const std::optional<KokoroError>& error() const { return m_error; }
    QStringList loadedVoiceIds() const;
    QString modelFolder() const { return m_options.modelFolder; }

    /// Loads runtime and voices unless loaded; concurrent callers share one load.
    void loadModel(std::function<void(std::optional<KokoroError>)> done);
    void loadModel(SpeechModels::Completion done) override;
    /// Cleans, chunks, synthesizes and plays; completes when the audio has played, or after a
    /// stop or a newer speak. `progress` gets (done, total) after each streamed chunk.
    void speak(const QString& text, const QString& voiceId, bool streaming, std::function<void(int done, int total)> progress,
               std::function<void(std::optional<KokoroError>)> done);
    void speak(const QString& text, const QString& voiceId, bool streaming, std::function<void(int done, int total)> progress,
               SpeechModels::Completion done) override;
    /// Renders the whole text into a float WAV file in the app's temporary folder.
    void exportAudio(const QString& text, const QString& voiceId, std::function<void(std::expected<QString, KokoroError>)> done);
    void pause() override;
    void resume() override;
    /// Ends playback at once; a running speak ends at its next check.
    void stop() override;
    void unloadModel() override;
    /// The speech output moved to another device: a reading in progress stops there.
    void handleAudioConfigurationChange();

signals:
    void isLoadedChanged();
    void isGeneratingChanged();

private:
    struct Run;
    void performLoad();
    void finishLoad(const std::optional<KokoroError>& failure);
    std::optional<std::vector<float>> voiceEmbedding(const QString& voiceId) const;
    void streamNext(const std::shared_ptr<Run>& run);
    /// `streamNext` once the playback is at most some seconds behind what is queued.
    void streamWhenPlaybackNear(const std::shared_ptr<Run>& run);
    void chunkMade(const std::shared_ptr<Run>& run, int index, std::expected<std::vector<float>, QString> audio);
    void finishRun(const std::shared_ptr<Run>& run, std::optional<KokoroError> failure);
    std::optional<QString> scheduleBuffer(const std::shared_ptr<Run>& run, const std::vector<float>& samples);
    void scheduleBufferAndWait(const std::shared_ptr<Run>& run, const std::vector<float>& samples, std::function<void(std::optional<QString>)> played);
    void releasePendingWait(std::optional<QString> problem = std::nullopt);
    void logAudioStartFailure(const QString& problem);
    void audioFailed(const std::shared_ptr<Run>& run, AudioOutput::StreamId stream, const QString& problem);
    void setGenerating(bool value);

    void markUsed();

    Options m_options;
    QPointer<ModelMemoryManager> m_memory;
    int m_outputChangedHandler = 0;
    Clock& m_clock;
    AudioOutput& m_output;
    DebugConsole& debug;
    std::shared_ptr<KokoroRuntime> m_runtime;
    QHash<QString, std::vector<float>> m_voices;
    bool m_loaded = false;
    bool m_loading = false;
    QList<std::function<void(std::optional<KokoroError>)>> m_loadWaiters;
    bool m_generating = false;
    double m_loadingProgress = 0;
    int m_currentChunk = 0;
    int m_totalChunks = 0;
    std::optional<KokoroError> m_error;
    bool m_playbackStopped = false;
    qint64 m_speakSession = 0;
    // The one wait for the last buffer: the stream, its continuation and its timer.
    std::optional<AudioOutput::StreamId> m_stream;
    std::function<void(std::optional<QString>)> m_pendingWait;
    quint64 m_waitTimer = 0;
    std::chrono::milliseconds m_waitRemaining{0};
    std::chrono::nanoseconds m_waitStartedAt{0};
    bool m_paused = false;
};
