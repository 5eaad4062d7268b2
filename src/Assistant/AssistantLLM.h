#pragma once
// The assistant's text generation, on the device only: the local GGUF model the user selected
// (there is no system language model on Linux). Answers are cleaned of reasoning blocks and
// code fences and rejected when empty or a refusal. Main thread; the model runs off it.

#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

#include "Assistant/AssistantCollaborators.h"

class LlamaContainerCache;

class AssistantLLM : public QObject, public AssistantTextGenerating {
    Q_OBJECT
public:
    /// What the model choice reads of the app's state, afresh for every request.
    struct Inputs {
        QString selectedLLMModel;
        QSet<QString> downloadedModels;
    };
    struct Dependencies {
        std::function<Inputs()> inputs;
        /// The catalogue entry's GGUF file name; none without an entry or for other runtimes.
        std::function<std::optional<QString>(const QString& modelID)> ggufFilename;
        LlamaContainerCache* cache = nullptr; ///< null: the shared cache
    };

    static const QString unavailableMessage;
    static const QString localFailedMessage;

    explicit AssistantLLM(Dependencies environment, QObject* parent = nullptr);
    static AssistantLLM& shared();
    /// Where the shared instance reads the selected and downloaded models (set by the app).
    static void setSharedInputs(std::function<Inputs()> inputs);

    void generate(const AssistantGenerationRequest& request, std::function<void(AssistantGenerationOutcome)> done) override;
    bool isAvailable() const { return localModelID().has_value(); }
    std::optional<QString> localModelID() const;
    /// Records a use of the local model (its idle unloading reads it).
    void markLocalModelUsed();

    static QString cleanOutput(const QString& text);
    static bool looksLikeRefusal(const QString& text);
    static std::optional<QString> usableText(const QString& raw);

private:
    LlamaContainerCache& cache() const;
    Dependencies m_env;
};
