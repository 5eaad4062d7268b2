#pragma once
// The app state's model downloads: fetch a catalogue model after the models it depends on, keep
// each download's latest report in `activeDownloads`, and turn reports into the downloaded set
// or an error toast. AppState owns one and exposes its tables; the model screens and onboarding
// call `downloadModelWithDependencies`. Main thread only.

#include "Base/AppStateTypes.h"
#include "Models/LatestReports.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

class ModelManager;

class ModelDownloadCoordinator : public QObject {
    Q_OBJECT
public:
    explicit ModelDownloadCoordinator(ModelManager* modelManager = nullptr, QObject* parent = nullptr);

    void setModelManager(ModelManager* manager);
    ModelManager* modelManager() const;

    /// Fetches the missing dependencies one after the other, then the model. `done` runs when
    /// the model's own download has ended (or was turned away).
    void downloadModelWithDependencies(const QString& modelId, std::function<void()> done = {});
    /// One download through the model manager; `done` runs when the manager has finished with it.
    void downloadModel(const QString& modelId, std::function<void()> done = {});
    /// The progress handler given to the model manager, bound to `modelId`. Applies the report
    /// in a main-thread task of its own; may be called from any thread. Running reports that
    /// arrive before that task runs are applied as one, the latest.
    void applyDownloadProgress(const QString& modelId, const DownloadProgress& progress);

    QMap<QString, DownloadProgress> activeDownloads() const { return m_activeDownloads; }
    QSet<QString> downloadedModels() const { return m_downloadedModels; }
    void setDownloadedModels(const QSet<QString>& ids);
    /// The screens remove a failed entry before they ask for the download again.
    void removeActiveDownload(const QString& modelId);
    /// Stops the model's download in the model manager and forgets its entry.
    void cancelDownload(const QString& modelId);

    /// How failures reach the user: (message, seconds). AppState passes its showErrorToast.
    std::function<void(const QString& message, double seconds)> showErrorToast;
    /// Called when a model arrived: errors shown once may be shown again.
    std::function<void()> clearSurfacedErrorKeys;

    /// The ids a model depends on, in order (the catalogue's `dependencies` unless replaced).
    std::function<QStringList(const QString& modelId)> dependenciesOf;

    static constexpr double errorToastSeconds = 6.0;

signals:
    void activeDownloadsChanged();
    void downloadedModelsChanged();
    /// `modelId`'s download completed (after `downloadedModelsChanged`).
    void modelDownloaded(const QString& modelId);

private:
    void downloadDependencies(const QString& modelId, QStringList pending, std::function<void()> done);
    void apply(const QString& modelId, const DownloadProgress& progress);

    QPointer<ModelManager> m_modelManager;
    QMap<QString, DownloadProgress> m_activeDownloads;
    LatestReports<DownloadProgress> m_reports; ///< reports not applied yet, the latest per model
    QSet<QString> m_downloadedModels;
};
