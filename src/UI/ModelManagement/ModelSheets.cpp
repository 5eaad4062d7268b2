#include "UI/ModelManagement/ModelSheets.h"

#include "State/AppState.h"
#include "UI/ModelManagement/LLMModelSelectorView.h"
#include "UI/ModelManagement/ModelDownloadView.h"
#include "UI/ModelManagement/ModelsRedesignView.h"

namespace ModelSheets {
ModelActions::Dependencies dependenciesOf(AppState& state)
{
    return {state.modelSelection(), state.notices(), state.modelDownloads(), state.modelManager()};
}

QDialog* makeModelDownloadSheet(AppState& state, QWidget* parent) { return new ModelDownloadView(dependenciesOf(state), parent); }
QDialog* makeLLMModelSelectorSheet(AppState& state, QWidget* parent) { return new LLMModelSelectorView(dependenciesOf(state), parent); }
QWidget* makeModelsTab(AppState& state, QWidget* parent) { return new ModelsRedesignView(dependenciesOf(state), parent); }
}

ModelSheetPresenter::ModelSheetPresenter(AppState& state, Sheet sheet, QWidget* window)
    : QObject(window), m_state(state), m_sheet(sheet), m_window(window)
{
    connect(&m_state.windowState(), sheet == Sheet::modelDownload ? &WindowState::showModelDownloadChanged : &WindowState::showLLMModelSelectorChanged, this,
            &ModelSheetPresenter::follow);
    follow();
}

void ModelSheetPresenter::install(AppState& state, QWidget* window)
{
    new ModelSheetPresenter(state, Sheet::modelDownload, window);
    new ModelSheetPresenter(state, Sheet::llmModelSelector, window);
}

bool ModelSheetPresenter::flag() const
{
    return m_sheet == Sheet::modelDownload ? m_state.windowState().showModelDownload() : m_state.windowState().showLLMModelSelector();
}

void ModelSheetPresenter::setFlag(bool value)
{
    if (m_sheet == Sheet::modelDownload)
        m_state.windowState().setShowModelDownload(value);
    else
        m_state.windowState().setShowLLMModelSelector(value);
}

void ModelSheetPresenter::follow()
{
    if (!flag()) {
        if (m_dialog)
            m_dialog->close();
        return;
    }
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    // The window the sheet belongs to comes forward first.
    if (m_window) {
        m_window->show();
        m_window->raise();
    }
    m_dialog = m_sheet == Sheet::modelDownload ? ModelSheets::makeModelDownloadSheet(m_state, m_window)
                                               : ModelSheets::makeLLMModelSelectorSheet(m_state, m_window);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    connect(m_dialog, &QDialog::finished, this, [this] {
        if (flag())
            setFlag(false);
    });
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}

#include "moc_ModelSheets.cpp"
