#pragma once
// How the main window shows the model screens: the download sheet while the state's
// `showModelDownload` is true, the language-model picker while `showLLMModelSelector` is, and
// the Models tab's content. Closing a sheet clears its flag; clearing the flag closes the sheet.

#include "UI/ModelManagement/ModelActions.h"

#include <QPointer>
#include <QObject>

class AppState;
class QDialog;
class QWidget;

namespace ModelSheets {
/// What the model screens are handed of the app state.
ModelActions::Dependencies dependenciesOf(AppState& state);
/// The sheets and the tab as the main window's tables make them.
QDialog* makeModelDownloadSheet(AppState& state, QWidget* parent);
QDialog* makeLLMModelSelectorSheet(AppState& state, QWidget* parent);
QWidget* makeModelsTab(AppState& state, QWidget* parent);
}

/// Follows one flag of the state and presents its sheet over `window` while it is set.
class ModelSheetPresenter : public QObject {
    Q_OBJECT
public:
    enum class Sheet { modelDownload, llmModelSelector };
    ModelSheetPresenter(AppState& state, Sheet sheet, QWidget* window);
    /// Both presenters of the model sheets, owned by `window`.
    static void install(AppState& state, QWidget* window);
    QDialog* dialog() const { return m_dialog; }

private:
    bool flag() const;
    void setFlag(bool value);
    void follow();

    AppState& m_state;
    Sheet m_sheet;
    QPointer<QWidget> m_window;
    QPointer<QDialog> m_dialog;
};
