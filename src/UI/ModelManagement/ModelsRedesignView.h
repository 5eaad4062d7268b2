#pragma once
// The main window's Models tab: a sidebar of model types with their downloaded counts, a header
// with the storage figure, search and a rescan of the disk, and for the chosen type its current
// model as a large card and every variant as a row, each with the one action its state allows.
// It keeps only the chosen type and the search; everything else is read at each redraw.

#include "Base/AppStateTypes.h"
#include "UI/ModelManagement/ModelActions.h"
#include "Models/ModelDefinition.h"
#include "UI/Kit/ModelScreenRules.h"

#include <QWidget>
#include <QMap>
#include <memory>

class ModelSelection;
class ModelScreenRedraw;
class ModelActions;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class ModelsRedesignView : public QWidget {
    Q_OBJECT
public:
    explicit ModelsRedesignView(ModelActions::Dependencies models, QWidget* parent = nullptr);
    ~ModelsRedesignView() override;

    ModelActions& actions() { return *m_actions; }
    ModelCategory selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(ModelCategory category);
    bool isSearching() const { return m_isSearching; }
    QString searchText() const;
    void setSearchText(const QString& text);
    /// The search button: opens the field, or closes it and clears the query.
    void toggleSearch();
    /// The model counts as on disk (Parakeet and Nemotron: their speech-toolkit folder exists).
    bool isModelDownloaded(const QString& modelId) const;
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRebuild();
    QList<ModelDefinition> visible() const;
    QWidget* buildSidebar();
    QWidget* buildDetail();
    QWidget* heroCard(const ModelDefinition& model);
    QWidget* variantRow(const ModelDefinition& model);
    bool isActive(const ModelDefinition& model) const;
    /// What the hero card and a variant row show of a model.
    struct CardInputs {
        bool active = false;
        bool downloaded = false;
        std::optional<DownloadProgress> progress;
        ModelScreenRules::DownloadState state = ModelScreenRules::DownloadState::idle;
    };
    CardInputs inputsFor(const ModelDefinition& model) const;

    ModelSelection& m_models;
    std::unique_ptr<ModelActions> m_actions;
    ModelCategory m_selectedCategory = ModelCategory::stt;
    bool m_isSearching = false;
    ModelScreenRedraw* m_redraw = nullptr;
    QLabel* m_facts = nullptr;
    QWidget* m_storageBar = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_searchButton = nullptr;
    QScrollArea* m_sidebar = nullptr;
    QScrollArea* m_detail = nullptr;
};
