#pragma once
// Structured meeting summaries from the local language model (GGUF, through LlamaModel): the
// prompts and chunk plan of MeetingSummaryText, one pass for a transcript that fits the
// selected model, part by part (then combined) for a longer one, each request under a time
// limit, with progress published while it runs. A summary is never built from nothing: when
// every part failed, the summary fails.
//
// The generation runs are synchronous on the calling thread; `Generate` is one model request
// (the production one wraps a loaded LlamaModel with the summary sampling values).

#include "Meetings/DiarizedTranscript.h"
#include "Meetings/MeetingRecording.h"
#include "Meetings/MeetingSummaryText.h"

class Clock;

#include <QObject>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class LlamaModel;

class MeetingSummarizer : public QObject {
    Q_OBJECT
public:
    enum class SummarizerError {
        modelDownloadFailed,
        modelCorrupted,
        invalidResponse,
        generationFailed,
        modelNotLoaded,
        noModelConfigured,
        modelLoadTimeout,
        contextWindowExceeded,
        generationTimeout
    };
    struct Failure {
        SummarizerError error = SummarizerError::generationFailed;
        QString detail;
    };
    static QString description(SummarizerError error, const QString& detail = QString());
    static QString description(const Failure& failure) { return description(failure.error, failure.detail); }

    struct GenerationProgress {
        qint64 currentChunk = 0;
        qint64 totalChunks = 1;
        std::optional<qint64> estimatedMinutesRemaining;
        QString status;
        QString displayText() const;
        bool operator==(const GenerationProgress&) const = default;
    };

    /// One model request: the answer, or the model's failure. `stop` is requested when the
    /// time limit passes; the request should then end soon.
    using Generate = std::function<std::expected<QString, QString>(const QString& prompt, std::stop_token stop)>;

    struct Inputs {
        QString selectedModelId;                 ///< the "selectedLLMModel" setting
        std::optional<ModelDefinition> selected; ///< its catalogue entry
        QList<ModelDefinition> catalogue;        ///< the visible language models
    };
    /// Loads a catalogue model; `done` answers on this object's thread (or never).
    using Load = std::function<void(const QString& modelId, std::function<void(std::expected<std::shared_ptr<LlamaModel>, QString>)> done)>;
    struct Dependencies {
        std::function<Inputs()> inputs;          ///< empty: the settings and the built-in catalogue
        std::chrono::milliseconds timeLimit = std::chrono::seconds(300);
        Load load;                               ///< empty: the shared model cache
        Clock* clock = nullptr;                  ///< empty: the shared clock (the load's time limit)
    };
    static constexpr std::chrono::seconds kModelLoadTimeout{180};

    MeetingSummarizer();
    explicit MeetingSummarizer(Dependencies env, QObject* parent = nullptr);
    static MeetingSummarizer& shared();
    /// True when a summary can be made without fetching anything: the selected language model
    /// is on disk (or the loader given is the caller's own).
    bool hasModelOnDisk() const;

    // ---- text ----
    QString formatTranscriptForPrompt(const DiarizedTranscript& transcript) const;
    /// The prompt text, whole; publishes the chunking warning (or clears it).
    QString prepareTranscriptText(const DiarizedTranscript& transcript);
    QString buildSummaryPrompt(const DiarizedTranscript& transcript);
    QString buildCustomSummaryPrompt(const DiarizedTranscript& transcript, const QString& instructions);
    QStringList splitTranscriptIntoChunks(const DiarizedTranscript& transcript) const;
    int optimalChunkChars() const;
    MeetingSummary parseSummaryResponse(const QString& reply, const std::optional<QString>& modelLabel = std::nullopt) const;
    const std::optional<MeetingSummaryText::ChunkingWarning>& chunkingWarning() const { return m_chunkingWarning; }

    // ---- generation ----
    /// One pass or part by part, as the transcript's length asks.
    std::expected<MeetingSummary, Failure> generateWithModel(const DiarizedTranscript& transcript, const Generate& generate);
    std::expected<MeetingSummary, Failure> generateSinglePass(const DiarizedTranscript& transcript, const Generate& generate);
    std::expected<MeetingSummary, Failure> generateHierarchical(const DiarizedTranscript& transcript, const Generate& generate);
    /// A summary under the user's own instructions (no time limit).
    std::expected<MeetingSummary, Failure> generateCustomSummary(const DiarizedTranscript& transcript, const QString& instructions,
                                                                 const Generate& generate);
    /// An answer to a question about the meeting (no time limit).
    std::expected<QString, Failure> askQuestion(const DiarizedTranscript& transcript, const QString& question, const Generate& generate);
    static QString questionPrompt(const QString& transcriptText, const QString& question);

    /// The summary of a meeting from the selected local model: loaded through the model cache
    /// (no model configured, a failed load and a model that cannot be had each fail with their
    /// own error and ask for the model selector), generated on a worker thread; `done` runs on
    /// this object's thread.
    void generateSummary(const DiarizedTranscript& transcript, std::function<void(std::expected<MeetingSummary, Failure>)> done);
    /// The same for a summary under the user's instructions, and for a question.
    void generateCustomSummary(const DiarizedTranscript& transcript, const QString& instructions,
                               std::function<void(std::expected<MeetingSummary, Failure>)> done);
    void answerQuestion(const DiarizedTranscript& transcript, const QString& question,
                        std::function<void(std::expected<QString, Failure>)> done);
    /// Set when a summary needs the user to pick another language model.
    bool wantsModelSelector() const { return m_wantsModelSelector; }

    /// Requests to a loaded model with the summary sampling values (at most 2000 tokens,
    /// top-k 40, temperature 0.3, top-p 0.9, repetition penalty 1.05).
    static Generate llamaGenerator(std::shared_ptr<LlamaModel> model, int64_t maxTokens = 2000);

    /// Releases the loaded model through the model cache and forgets it.
    void unloadModel();
    bool isModelLoaded() const { return m_isModelLoaded; }
    bool isLoading() const { return m_isLoading; }
    const QString& loadingProgress() const { return m_loadingProgress; }

    bool isGenerating() const { return m_isGenerating; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<GenerationProgress>& generationProgress() const { return m_progress; }
    const std::optional<QString>& loadedModelId() const { return m_loadedModelId; }
    void setLoadedModelId(const std::optional<QString>& id) { m_loadedModelId = id; }

signals:
    void stateChanged();
    /// The summary flows ask the screens to offer the language-model picker.
    void modelSelectorRequested();

private:
    /// Loads the selected model, runs `work` with it on a worker thread and hands the result
    /// to `done` on this object's thread.
    template <class T>
    void runWithModel(std::function<std::expected<T, Failure>(const Generate&)> work, std::function<void(std::expected<T, Failure>)> done);
    /// Runs `generate` under the time limit.
    std::expected<QString, Failure> timed(const QString& prompt, const Generate& generate) const;
    void publish(std::optional<GenerationProgress> progress);
    void setError(const std::optional<QString>& error);
    void setChunkingWarning(const std::optional<MeetingSummaryText::ChunkingWarning>& warning);
    void setGenerating(bool on);
    /// Off this object's thread: queues `again` here and says so.
    bool onOtherThread(const std::function<void()>& again);
    Inputs inputs() const;

    Dependencies m_env;
    bool m_isGenerating = false;
    std::optional<QString> m_error;
    std::optional<GenerationProgress> m_progress;
    std::optional<MeetingSummaryText::ChunkingWarning> m_chunkingWarning;
    std::optional<QString> m_loadedModelId;
    bool m_wantsModelSelector = false;
    bool m_isModelLoaded = false;
    bool m_isLoading = false;
    QString m_loadingProgress;
    std::optional<Inputs> m_runInputs; ///< the selection a summary on the worker thread uses
};
