#pragma once
// The model download sheet: the speech-recognition, prediction and read-aloud models as three
// numbered steps of cards (download, progress with Cancel, failure, choose, delete, the model's
// page), the two Parakeet versions (Select, Preload), and the clearing of the speech models'
// folders. It keeps no model state: every redraw reads the shared state, the model manager and
// the Parakeet engine, and it redraws when they change.

#include "Base/AppStateTypes.h"
#include "UI/ModelManagement/ModelActions.h"
#include "Models/ModelDefinition.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <functional>
#include <QMap>
#include <memory>

class ModelSelection;
class ModelScreenRedraw;
class ModelActions;
class QLabel;
class QScrollArea;

class ModelDownloadView : public QDialog {
    Q_OBJECT
public:
    explicit ModelDownloadView(ModelActions::Dependencies models, QWidget* parent = nullptr);
    ~ModelDownloadView() override;

    static constexpr int sheetWidth = 650;
    static constexpr int sheetHeight = 700;

    ModelActions& actions() { return *m_actions; }
    /// Asks before the speech models' folders are cleared (a message box unless replaced).
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> confirm;
    /// Opens a model's page (the desktop's browser unless replaced).
    std::function<void(const QString& url)> openUrl;
    /// The storage figure as measured last ("" until the first measure ends).
    QString storageText() const;
    /// Redraws now (the view also redraws by itself after every change it follows).
    void rebuild();

    static QString clearCacheTitle();
    static QString clearCacheMessage();

private:
    void scheduleRebuild();
    void measureStorage();
    QWidget* buildContent();
    QWidget* stepHeader(int number, const QString& title, const QString& subtitle, bool required, const QColor& accent);
    QWidget* categorySection(int category, const QString& otherLabel, double opacity = 1.0);
    QWidget* modelCard(const ModelDefinition& model);
    QWidget* parakeetSection();
    QWidget* parakeetCard(int version);
    QWidget* cacheSection();
    void askToClearCache();

    ModelSelection& m_models;
    std::unique_ptr<ModelActions> m_actions;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_storage = nullptr;
    ModelScreenRedraw* m_redraw = nullptr;
    QSet<int> m_expanded;            ///< categories whose other models are shown
    bool m_showOtherParakeet = false;
    QSet<int> m_preloading;          ///< Parakeet versions being loaded from this sheet
    quint64 m_measureGeneration = 0;
};
