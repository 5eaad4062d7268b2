#pragma once
// Rewrites dictated text with a language model: grammar, tone, a full rewrite or the app's own
// instructions, as the per-app settings or the caller decide. The system's own on-device model
// does not exist on Linux, so every rewrite goes to the local GGUF model selected in the app.
// The local answer is read as JSON ("result") and otherwise cleaned of echoed prompt text and
// chatty openings. A failed rewrite never stops a dictation: every operation answers with the
// rewritten text, or the input unchanged, and records the failure in `lastError` and the log.
// Dictated, selected and clipboard text never reach the log; only their lengths do.

#include <QObject>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "Base/DebugConsole.h"
#include "TextProcessing/TextProcessingSettings.h"

class LlamaModel;

class TextProcessingService : public QObject {
    Q_OBJECT
public:
    enum class Error { modelDownloadFailed, processingFailed, modelNotDownloaded, noModelConfigured };
    struct Failure {
        Error error = Error::processingFailed;
        QString message; ///< for modelDownloadFailed and processingFailed
        QString description() const;
    };

    /// What was around the cursor when the dictation started.
    struct Context {
        std::optional<QString> selectedText;
        std::optional<QString> precedingText;
        std::optional<QString> clipboardText;
        bool hasSelectedFiles = false;
        bool hasContent() const;
        /// Lengths only, for the log.
        QString logDescription() const;
    };

    /// The loaded local model, or why there is none.
    using ModelResult = std::expected<std::shared_ptr<LlamaModel>, Failure>;
    using Acquire = std::function<void(std::function<void(ModelResult)>)>;
    /// The answer of the local model to one full prompt, or its error text.
    using GenerationResult = std::expected<QString, QString>;

    struct Inputs {
        QString selectedLLMModel; ///< "selectedLLMModel"
        /// The known names the user writes in an app, as a prompt section ("" when none).
        std::function<QString(const QString& bundleId)> knownEntitiesSection;
    };
    using InputsSource = std::function<Inputs()>;

    /// `acquire` loads the local model (default: the selected model through the model cache).
    explicit TextProcessingService(InputsSource inputs = {}, TextProcessingSettings* settings = nullptr,
                                   Acquire acquire = {}, QObject* parent = nullptr);
    static TextProcessingService& shared();

    using Reply = std::function<void(const QString& text)>;
    /// The per-app rewrite for a finished dictation into `bundleId`.
    void processWithPersonalization(const QString& text, const QString& bundleId, const std::optional<Context>& context, Reply reply);
    void processText(const QString& text, TextProcessingMode mode, TonePreference tone, Reply reply);
    void processWithCustomPrompt(const QString& text, TextProcessingMode mode, TonePreference tone,
                                 const std::optional<QString>& customPrompt, Reply reply);

    bool isProcessing() const { return m_isProcessing; }
    bool isModelLoading() const { return m_isModelLoading; }
    QString loadingProgress() const { return m_loadingProgress; }
    std::optional<Failure> lastError() const { return m_lastError; }

    // The prompt and answer rules.
    static QString toneInstruction(TonePreference tone);
    static QString rulesBlock(TextProcessingMode mode);
    static QString buildPrompt(TextProcessingMode mode, TonePreference tone);
    QString buildPersonalizationPrompt(const AppPersonalization& p, const std::optional<Context>& context) const;
    /// The app's known names (its section of the entity profile) in front of `prompt`.
    QString prependKnownEntities(const QString& prompt, const QString& bundleId) const;
    /// The one user message the local model gets.
    static QString localPrompt(const QString& prompt, const QString& text);
    static QString parseResponse(const QString& response, const QString& input);
    static std::optional<QString> extractJSONResult(const QString& text);
    static QString cleanResponse(const QString& text, const QString& input);

signals:
    void isProcessingChanged(bool on);
    void modelLoadingChanged(bool loading, const QString& progress);
    /// The language-model picker should open (no usable local model).
    void modelSelectorRequested();
    /// A per-app rewrite succeeded (the entity profile learns from `output`).
    void personalizationSucceeded(const QString& output, const QString& bundleId);

private:
    using Done = std::function<void(std::expected<QString, Failure>)>;
    void processWithPrompt(const QString& text, const QString& prompt, Done done);
    /// The end of a rewrite by mode or instruction: the failure recorded, the text or the input.
    Done finishing(const QString& text, Reply reply);
    void processWithLocalLLM(const QString& text, const QString& prompt, Done done);
    void acquireModel(std::function<void(ModelResult)> done);
    void emitModelSelector(const Failure& failure);
    void markModelUsed();
    void setProcessing(bool on);
    void setModelLoading(bool loading);
    void log(const QString& message, DebugConsole::LogEntry::LogLevel level, const QString& category) const;

    InputsSource m_inputs;
    TextProcessingSettings* m_settings;
    Acquire m_acquire;
    bool m_isProcessing = false;
    bool m_isModelLoading = false;
    QString m_loadingProgress;
    std::optional<Failure> m_lastError;
};
