#include "UI/ModelManagement/ModelActions.h"
#include "Assistant/SettingsTable.h"

#include "State/AppState.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Models/ModelManager.h"
#include "Platform/StdoutLog.h"
#include "UI/Kit/ModelScreenRules.h"

ModelActions::ModelActions(AppState& state) : m_state(state)
{
    unloadParakeet = [] { ParakeetSTTEngine::shared().unloadModel(); };
}

ModelManager* ModelActions::manager() const { return m_state.modelManager(); }

void ModelActions::setAsDefault(ModelCategory category, const QString& modelId)
{
    switch (category) {
    case ModelCategory::stt: m_state.modelSelection().setSelectedSTTModel(modelId); break;
    case ModelCategory::tts: m_state.modelSelection().setSelectedTTSModel(modelId); break;
    case ModelCategory::voiceClone: m_state.modelSelection().setSelectedVoiceCloneModel(modelId); break;
    case ModelCategory::llm: m_state.modelSelection().setSelectedLLMModel(modelId); break;
    }
}

void ModelActions::download(const QString& modelId) { m_state.modelDownloads().downloadModelWithDependencies(modelId); }

void ModelActions::cancelDownload(const QString& modelId)
{
    if (ModelManager* m = manager())
        m->cancelDownload(modelId);
    m_state.modelDownloads().removeActiveDownload(modelId);
}

void ModelActions::retry(const QString& modelId)
{
    m_state.modelDownloads().removeActiveDownload(modelId);
    download(modelId);
}

void ModelActions::deleteModel(const QString& modelId)
{
    ModelManager* m = manager();
    if (!m) {
        QSet<QString> ids = m_state.modelSelection().downloadedModels();
        ids.remove(modelId);
        m_state.modelSelection().setDownloadedModels(ids);
        return;
    }
    const auto result = m->deleteModel(modelId);
    m->rescanDownloadedModels();
    m_state.modelSelection().setDownloadedModels(m->downloadedModels());
    if (!result) {
        const auto entry = ModelDefinition::find(modelId, &m->settings());
        m_state.notices().showErrorToast(ModelScreenRules::deleteFailedMessage(entry ? entry->name : modelId, result.error()), std::nullopt, 6);
    }
}

void ModelActions::selectLanguageModel(const QString& modelId)
{
    m_state.modelSelection().setSelectedLLMModel(modelId);
    m_state.settingsStore().set(Settings::useAppleIntelligenceForAgent, false);
    m_state.settingsStore().set(Settings::agentBrainExplicitlyChosen, true);
}

void ModelActions::clearSpeechToolkitCache()
{
    StdoutLog::line(QStringLiteral("ModelDownloadView"), QStringLiteral("Clearing the speech models' folders"));
    QStringList failures;
    if (ModelManager* m = manager()) {
        for (const ModelDefinition& model : ModelDefinition::allModels(&m->settings())) {
            if (!ModelScreenRules::isSpeechToolkitModel(model.id))
                continue;
            if (auto result = m->deleteModel(model.id); !result)
                failures << model.name;
        }
        m->rescanDownloadedModels();
        m_state.modelSelection().setDownloadedModels(m->downloadedModels());
    }
    if (unloadParakeet)
        unloadParakeet();
    if (!failures.isEmpty())
        m_state.notices().showErrorToast(ModelScreenRules::deleteFailedMessage(failures.join(QStringLiteral(", ")), QStringLiteral("some files could not be removed.")),
                               std::nullopt, 6);
}
