#pragma once
// The language-model picker: the catalogue's local GGUF models, those on disk to choose from and
// the others to download, with a warning while no usable model is chosen. Choosing one writes
// the selected model and the agent's choice flags and closes the sheet; downloading keeps it open.

#include "Base/AppStateTypes.h"
#include "UI/ModelManagement/ModelActions.h"
#include "Models/ModelDefinition.h"

#include <QDialog>
#include <QMap>
#include <memory>

class ModelSelection;
class ModelScreenRedraw;
class ModelActions;
class QScrollArea;

class LLMModelSelectorView : public QDialog {
    Q_OBJECT
public:
    explicit LLMModelSelectorView(ModelActions::Dependencies models, QWidget* parent = nullptr);
    ~LLMModelSelectorView() override;

    static constexpr int sheetWidth = 550;
    static constexpr int sheetHeight = 600;

    ModelActions& actions() { return *m_actions; }
    void rebuild();
    /// Chooses a model on disk and closes the sheet.
    void selectModel(const QString& modelId);

private:
    void scheduleRebuild();
    QWidget* buildContent();
    QWidget* modelCard(const ModelDefinition& model, bool isDownloaded, bool isSelected);

    ModelSelection& m_models;
    std::unique_ptr<ModelActions> m_actions;
    QScrollArea* m_scroll = nullptr;
    ModelScreenRedraw* m_redraw = nullptr;
};
