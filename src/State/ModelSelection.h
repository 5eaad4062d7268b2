#pragma once
// Model selection: the selected speech-recognition, speech, voice-clone and language models, and
// the models on disk and being downloaded (mirrored from the model manager and the download
// coordinator).

#include "Base/AppStateTypes.h"
#include "State/StateObject.h"

#include <QMap>
#include <QSet>

class ModelSelection : public StateObject {
    Q_OBJECT
public:
    /// The Kokoro speech model, which the Kokoro voices need.
    static constexpr const char* kokoroModelId = "kokoro-mlx";

    explicit ModelSelection(SettingsStore& settings, QObject* parent = nullptr);
    static const QList<SettingDefinition>& settingsTable();

    const QSet<QString>& downloadedModels() const { return m_downloadedModels; }
    const QMap<QString, DownloadProgress>& activeDownloads() const { return m_activeDownloads; }
    QString selectedSTTModel() const;
    QString selectedTTSModel() const;
    QString selectedVoiceCloneModel() const;
    QString selectedLLMModel() const;

    void setDownloadedModels(const QSet<QString>& value);
    void setActiveDownloads(const QMap<QString, DownloadProgress>& value);
    void setSelectedSTTModel(const QString& value);
    void setSelectedTTSModel(const QString& value);
    void setSelectedVoiceCloneModel(const QString& value);
    void setSelectedLLMModel(const QString& value);

signals:
    void downloadedModelsChanged();
    void activeDownloadsChanged();
    void selectedSTTModelChanged();
    void selectedTTSModelChanged();
    void selectedVoiceCloneModelChanged();
    void selectedLLMModelChanged();

private:
    QSet<QString> m_downloadedModels;
    QMap<QString, DownloadProgress> m_activeDownloads;
};
