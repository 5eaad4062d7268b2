#include "UI/ModelManagement/ModelActions.h"
#include "Assistant/SettingsTable.h"

#include "Models/ModelDownloadCoordinator.h"
#include "State/ModelSelection.h"
#include "State/Notices.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Models/ModelManager.h"
#include "Platform/StdoutLog.h"
#include "UI/Kit/ModelScreenRules.h"

ModelActions::ModelActions(Dependencies dependencies) : m_state(dependencies)
{
    unloadParakeet = [] { ParakeetSTTEngine::shared().unloadModel(); };
}

void ModelActions::setAsDefault(ModelCategory category, const QString& modelId)
{
    switch (category) {
    case ModelCategory::stt: m_state.models.setSelectedSTTModel(modelId); break;
    case ModelCategory::tts: m_state.models.setSelectedTTSModel(modelId); break;
    case ModelCategory::voiceClone: m_state.models.setSelectedVoiceCloneModel(modelId); break;
    case ModelCategory::llm: m_state.models.setSelectedLLMModel(modelId); break;
    }
}

void ModelActions::download(const QString& modelId) { m_state.downloads.downloadModelWithDependencies(modelId); }

void ModelActions::cancelDownload(const QString& modelId)
{
    if (ModelManager* m = manager())
        m->cancelDownload(modelId);
    m_state.downloads.removeActiveDownload(modelId);
}

void ModelActions::retry(const QString& modelId)
{
    m_state.downloads.removeActiveDownload(modelId);
    download(modelId);
}

void ModelActions::deleteModel(const QString& modelId)
{
    ModelManager* m = manager();
    if (!m) {
        QSet<QString> ids = m_state.models.downloadedModels();
        ids.remove(modelId);
        m_state.models.setDownloadedModels(ids);
        return;
    }
    const auto result = m->deleteModel(modelId);
    m->rescanDownloadedModels();
    m_state.models.setDownloadedModels(m->downloadedModels());
    if (!result) {
        const auto entry = ModelDefinition::find(modelId, &m->settings());
        m_state.notices.showErrorToast(ModelScreenRules::deleteFailedMessage(entry ? entry->name : modelId, result.error()), std::nullopt, 6);
    }
}

void ModelActions::selectLanguageModel(const QString& modelId)
{
    m_state.models.setSelectedLLMModel(modelId);
    m_state.models.settingsStore().set(Settings::useAppleIntelligenceForAgent, false);
    m_state.models.settingsStore().set(Settings::agentBrainExplicitlyChosen, true);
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
        m_state.models.setDownloadedModels(m->downloadedModels());
    }
    if (unloadParakeet)
        unloadParakeet();
    if (!failures.isEmpty())
        m_state.notices.showErrorToast(ModelScreenRules::deleteFailedMessage(failures.join(QStringLiteral(", ")), QStringLiteral("some files could not be removed.")),
                               std::nullopt, 6);
}
