#pragma once
// What the model screens' buttons do, over the model selection and the model manager: choose a
// model for its category, download, cancel, retry, delete, choose the language model, and clear
// the speech models' folders. Every screen calls these, so a card, a row and the picker act alike.

#include "Models/ModelDefinition.h"

#include <QString>
#include <functional>

class ModelDownloadCoordinator;
class ModelManager;
class ModelSelection;
class Notices;

class ModelActions {
public:
    /// What the model screens show and act on.
    struct Dependencies {
        ModelSelection& models;              ///< the selections, the downloaded and downloading models
        Notices& notices;                    ///< the toasts of failed deletions
        ModelDownloadCoordinator& downloads; ///< downloads with their dependencies
        ModelManager* manager = nullptr;     ///< none: only the tables change
    };

    explicit ModelActions(Dependencies dependencies);

    /// The manager the actions use; none: only the state's tables change.
    ModelManager* manager() const { return m_state.manager; }

    /// Writes `modelId` into the selected-model setting of `category`.
    void setAsDefault(ModelCategory category, const QString& modelId);
    void download(const QString& modelId);
    /// Stops the transfer (partial files go) and drops the model's entry, failed or running.
    void cancelDownload(const QString& modelId);
    /// Drops a failed entry and downloads again.
    void retry(const QString& modelId);
    /// Deletes the model's files; the downloaded set is then taken from the disk, so a model whose
    /// files stayed keeps showing as present, and the error toast says why.
    void deleteModel(const QString& modelId);
    /// The language model the whole app uses: the id, no built-in model, an explicit choice.
    void selectLanguageModel(const QString& modelId);
    /// Deletes every Parakeet and Nemotron model (their folders under the speech toolkit's own
    /// root only) and unloads the Parakeet engine.
    void clearSpeechToolkitCache();

    /// Unloads the Parakeet engine (the shared one unless replaced).
    std::function<void()> unloadParakeet;

private:
    Dependencies m_state;
};
