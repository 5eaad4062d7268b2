#include "State/ModelSelection.h"

#include "Models/SettingsTable.h"

ModelSelection::ModelSelection(SettingsStore& settings, QObject* parent)
    : StateObject(settings, parent)
{
    followSettings(settingsTable());
}

const QList<StateObject::SettingDefinition>& ModelSelection::settingsTable()
{
    static const QList<SettingDefinition> table = {
        row("selectedSTTModel", Settings::selectedSTTModel, &ModelSelection::selectedSTTModelChanged),
        row("selectedTTSModel", Settings::selectedTTSModel, &ModelSelection::selectedTTSModelChanged),
        row("selectedVoiceCloneModel", Settings::selectedVoiceCloneModel, &ModelSelection::selectedVoiceCloneModelChanged),
        row("selectedLLMModel", Settings::selectedLLMModel, &ModelSelection::selectedLLMModelChanged),
    };
    return table;
}

void ModelSelection::setDownloadedModels(const QSet<QString>& value) { assign(m_downloadedModels, value, &ModelSelection::downloadedModelsChanged); }
void ModelSelection::setActiveDownloads(const QMap<QString, DownloadProgress>& value) { assign(m_activeDownloads, value, &ModelSelection::activeDownloadsChanged); }
QString ModelSelection::selectedSTTModel() const { return m_settings.value(Settings::selectedSTTModel); }
void ModelSelection::setSelectedSTTModel(const QString& value) { m_settings.set(Settings::selectedSTTModel, value); }
QString ModelSelection::selectedTTSModel() const { return m_settings.value(Settings::selectedTTSModel); }
void ModelSelection::setSelectedTTSModel(const QString& value) { m_settings.set(Settings::selectedTTSModel, value); }
QString ModelSelection::selectedVoiceCloneModel() const { return m_settings.value(Settings::selectedVoiceCloneModel); }
void ModelSelection::setSelectedVoiceCloneModel(const QString& value) { m_settings.set(Settings::selectedVoiceCloneModel, value); }
QString ModelSelection::selectedLLMModel() const { return m_settings.value(Settings::selectedLLMModel); }
void ModelSelection::setSelectedLLMModel(const QString& value) { m_settings.set(Settings::selectedLLMModel, value); }

#include "moc_ModelSelection.cpp"
