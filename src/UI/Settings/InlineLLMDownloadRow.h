#pragma once
// The Auto-Complete tab's language-model block: the model picker over the catalogue's language
// models, the chosen model's state (downloaded, downloading with progress, or missing with a
// Download button), a partial download left by an earlier attempt, the model's download log,
// and the link to the Models tab. Downloads and files belong to the model manager.

#include "UI/Settings/SettingsState.h"
#include "Models/ModelDefinition.h"
#include "UI/Settings/SettingsTab.h"

#include <QWidget>
#include <functional>

class ModelManager;
class QComboBox;
class QVBoxLayout;
class SettingsStore;

class InlineLLMDownloadRow : public QWidget {
    Q_OBJECT
public:
    InlineLLMDownloadRow(SettingsState state, SettingsStore& settings, ModelManager& models, std::function<void(SettingsTab)> selectTab,
                         QWidget* parent = nullptr);

    /// The visible language models that have an MLX id or a GGUF file, in catalogue order.
    static QList<ModelDefinition> listedModels(const SettingsStore* settings);
    /// "3.1 GB" from 1,000,000,000 bytes up, else "1000 MB" (decimal units).
    static QString sizeText(qint64 bytes);
    /// Whole percent of the download, cut (0 while the total is unknown).
    static int percent(qint64 done, qint64 total);
    /// Unfinished files of an earlier attempt: the downloader's ".part" files in the model's
    /// folder (GGUF entries), or the hub client's ".incomplete" files (MLX entries).
    static bool hasPartialDownload(const ModelManager& models, const QString& modelId, const SettingsStore* settings);
    /// "✓ name (size)", "⇣ …" or "○ …".
    static QString optionText(const ModelDefinition& model, bool downloaded, bool downloading);

    bool logExpanded() const { return m_logExpanded; }

private:
    void rebuild();
    void buildState(QVBoxLayout* column, const ModelDefinition& model);
    void buildLog(QVBoxLayout* column, const QString& modelId);

    SettingsState m_state;
    SettingsStore& m_settings;
    ModelManager& m_models;
    std::function<void(SettingsTab)> m_selectTab;
    QWidget* m_stateBlock = nullptr;
    QComboBox* m_picker = nullptr;
    bool m_logExpanded = false;
};
