#pragma once
// Turns the text before the caret into one suggestion: windows and sanitizes it, gathers the
// prompt context, applies the mid-line rule, picks the model (the hidden base model when it is
// downloaded, else the user's chosen model), runs the prompt form that suits the model on its
// llama.cpp stream (read on the main thread, abandoned past 200 characters), cleans the answer
// and logs decisions and timings (lengths only, never the user's text). There is no on-device
// system model on this desktop: when the local model gives nothing, nothing is shown.
//
// Ports: `Dependencies` brings the settings, the context builder and the model loader; the
// signals tell the app that a local model was used (keeps idle unloading away) and that the
// chosen model is not downloaded (a toast, once per model id).

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "AutoComplete/PromptAssembly.h"
#include "AutoComplete/PromptContext.h"
#include "AutoComplete/StablePromptWindow.h"
#include "AutoComplete/SuggestionCleaner.h"
#include "Models/LlamaContainerCache.h"

class Clock;

class SuggestionGenerator : public QObject {
    Q_OBJECT
public:
    using SuppressionReason = SuggestionCleaner::SuppressionReason;
    static constexpr const char* baseModelId = "gemma-4-e2b-base-q4km";
    static constexpr int rawCharCap = SuggestionCleaner::rawCharCap;

    /// What a request reads of the app's settings and model state.
    struct Inputs {
        bool baseModelDownloaded = false;
        QString selectedLLMModel;
        bool allowMidLine = false;
        bool multiLine = false;
        int maxWords = 4;
        QString languageCode = QStringLiteral("en");
    };
    /// The catalogue facts the local route needs.
    struct ModelInfo {
        QString id;
        qint64 size = 0;
    };
    struct Dependencies {
        std::function<Inputs()> inputs;
        /// Builds the context blocks for the text before the caret (asynchronous).
        std::function<void(const QString& before, const std::optional<QString>& bundleId,
                           std::function<void(PromptContext)> done)>
            buildContext;
        std::function<void(const QString& modelId, LlamaContainerCache::Completion done)> loadModel;
        std::function<std::optional<ModelInfo>(const QString& modelId)> findModel;
        /// The process's resident memory in whole MiB (0 when unknown).
        std::function<qint64()> residentMiB;
        Clock* clock = nullptr;
    };
    static Dependencies defaultDependencies();

    /// What the last local generation sent to its model.
    struct SentRequest {
        enum class Form { fillInMiddle, chat, chatSlim, plainContinuation };
        Form form = Form::plainContinuation;
        QString prompt;  ///< plain continuation prompt or FIM prefix
        QString suffix;  ///< FIM suffix
        QString system;  ///< chat
        QString user;    ///< chat
        QString prefill; ///< chat
        LlamaModel::Sampling sampling;
        QStringList stop;
        bool reuseCache = false;
        bool tokenHealing = false;
    };

    /// Where the time of the last local request went, in milliseconds of the generator's
    /// clock: gathering the context blocks, getting the model, assembling the prompt and
    /// starting the model's stream, the stream from its start to its end as the main thread
    /// saw it, and cleaning the answer.
    struct Timings {
        double contextMs = 0;
        double acquireMs = 0;
        double assembleMs = 0;
        double streamMs = 0;
        double cleanMs = 0;
    };

    explicit SuggestionGenerator(Dependencies env = defaultDependencies(), QObject* parent = nullptr);
    ~SuggestionGenerator() override;
    static SuggestionGenerator& shared();

    /// The cleaned suggestion, or "" (main thread; the completion runs on the main thread).
    void generate(const QString& textBeforeCursor, bool fromDictation, const std::optional<QString>& appBundleId,
                  std::function<void(QString)> completion);

    SuppressionReason lastSuppressionReason() const { return m_cleaner.lastSuppressionReason(); }
    const StablePromptWindow& window() const { return m_window; }
    std::optional<SentRequest> lastRequest() const { return m_lastRequest; }
    Timings lastTimings() const { return m_lastTimings; }

    /// The toast text for a chosen model that is not on disk.
    static QString modelNotDownloadedMessage(const QString& displayName);

signals:
    /// A local model was used; the app refreshes its last use in the model cache.
    void localModelUsed(const QString& modelId);
    /// Show this error toast (once per key in a run: the app's toast does that).
    void errorToastRequested(const QString& message, const QString& key, double durationSeconds);

private:
    struct Request;
    void runLocal(std::shared_ptr<Request> request);
    void runForm(std::shared_ptr<Request> request, std::shared_ptr<LlamaModel> model);
    void finishLocal(std::shared_ptr<Request> request, std::shared_ptr<LlamaModel> model, const QString& raw);
    void failLocal(std::shared_ptr<Request> request, const QString& description, bool notDownloaded,
                   const QString& displayName);
    void fallback(std::shared_ptr<Request> request);
    double elapsedMs(double since) const;
    void release(const std::shared_ptr<Request>& request);

    Dependencies m_env;
    Clock* m_clock;
    SuggestionCleaner m_cleaner;
    StablePromptWindow m_window;
    std::optional<SentRequest> m_lastRequest;
    Timings m_lastTimings;
    std::vector<std::shared_ptr<Request>> m_inflight;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
