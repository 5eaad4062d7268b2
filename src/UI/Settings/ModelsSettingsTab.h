#pragma once
// The Models tab: the active model of each category, the provider agent mode uses, filler-word
// removal, the disk space the downloaded models take, "Manage Models..." for the download sheet,
// and the downloaded models, each with a confirmed delete. The tab never starts a download.
//
// Settings keys: "useAppleIntelligenceForAgent" (false when absent), "removeFillerWords" (true);
// through the app state "selectedSTTModel", "selectedTTSModel", "selectedVoiceCloneModel" and
// "selectedLLMModel". This system has no language model of its own, so the provider picker offers
// only the local model; a true value written while the tab is shown is set back to false.

#include "Models/ModelDefinition.h"
#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include <QMap>
#include <QPointer>
#include <expected>
#include <functional>

#include <QMessageBox>
class QToolButton;

/// One downloaded model: its name, category badge and size, and the delete button.
class DownloadedModelRow : public QWidget {
    Q_OBJECT
public:
    /// `remove` runs the deletion; the row shows progress until it has returned.
    DownloadedModelRow(const ModelDefinition& model, SettingsStore& settings, std::function<void(const QString& id)> remove,
                       QWidget* parent = nullptr);

    const ModelDefinition& model() const { return m_model; }
    /// The model is the chosen one of its category: it cannot be deleted.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isDeleting() const { return m_isDeleting; }
    bool showsDeleteConfirmation() const { return m_showDeleteConfirmation; }
    QToolButton* deleteButton() const { return m_delete; }
    QMessageBox* confirmation() const { return m_confirmation; }
    /// The confirmation's "Delete": marks the row busy and runs the deletion on the next turn of
    /// the event loop.
    void confirmDelete();
    void cancelDelete();

private:
    void askToDelete();
    void refreshButton();

    ModelDefinition m_model;
    std::function<void(const QString&)> m_remove;
    bool m_active = false;
    bool m_isDeleting = false;
    bool m_showDeleteConfirmation = false;
    QToolButton* m_delete = nullptr;
    QLabel* m_busy = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

class ModelsSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    /// What the tab asks of the model store.
    struct Dependencies {
        std::function<qint64()> totalDiskUsage;
        /// Removes the model's files; a failure says why (the model stays downloaded).
        std::function<std::expected<void, QString>(const QString& id)> deleteModel;
        /// The system has a language model of its own for agent mode.
        bool systemModelAvailable = false;
    };
    /// The shared model store (the app state's), without a system language model.
    static Dependencies systemStore(const SettingsState& state);

    explicit ModelsSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);
    ModelsSettingsTab(const SettingsContext& context, Dependencies store, QWidget* parent = nullptr);

    // ---- rules ----
    /// The id equals the selection of the model's own category (exact text).
    static bool isActive(const ModelDefinition& model, const QString& stt, const QString& tts, const QString& voiceClone, const QString& llm);
    /// The entries of the downloaded ids in ascending id order; ids without an entry are left out.
    static QList<ModelDefinition> downloadedEntries(const QSet<QString>& downloaded,
                                                   const std::function<std::optional<ModelDefinition>(const QString&)>& find);
    /// A picker's options: the category's visible entries; language models only with an MLX id or
    /// a GGUF file.
    static QList<ModelDefinition> pickerOptions(ModelCategory category, const QList<ModelDefinition>& visible);
    /// The option text: the name; "(not downloaded)" where the picker marks it; an entry this
    /// system cannot run says so.
    static QString optionText(const ModelDefinition& model, bool marksDownloads, bool downloaded);
    static QString fillerWordsCaption();
    /// The name of the local language-model engine in the agent provider picker.
    static QString localProviderName();
    static QString providerFooter(bool useSystemModel);
    /// The byte count as the tab writes it (decimal units).
    static QString sizeText(qint64 bytes);
    /// The language models' memory tiers as the catalogue gives them ("E4B (18GB+), ...").
    static QString memoryTiers(const QList<ModelDefinition>& llms);

    QComboBox* picker(ModelCategory category) const { return m_pickers.value(category); }
    QList<DownloadedModelRow*> rows() const;
    DownloadedModelRow* modelRow(const QString& id) const { return m_rows.value(id); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuildPicker(ModelCategory category);
    void refreshLLMDescription();
    void refreshStorage();
    void refreshDownloadedList();
    void refreshActive();
    QString selectionOf(ModelCategory category) const;

    SettingsState m_state;
    Dependencies m_store;
    QMap<ModelCategory, QComboBox*> m_pickers;
    QLabel* m_llmDescription = nullptr;
    QLabel* m_storageUsed = nullptr;
    QLabel* m_modelCount = nullptr;
    QWidget* m_downloadedHeader = nullptr;
    QWidget* m_downloadedCard = nullptr;
    QVBoxLayout* m_downloadedList = nullptr;
    QMap<QString, DownloadedModelRow*> m_rows;
};
