#include "Models/ModelDownloadCoordinator.h"

#include "Models/ModelDefinition.h"
#include "Models/ModelManager.h"
#include "Platform/StdoutLog.h"

namespace {
void sayState(const QString& message) { StdoutLog::line(QStringLiteral("AppState"), message); }
}

ModelDownloadCoordinator::ModelDownloadCoordinator(ModelManager* modelManager, QObject* parent)
    : QObject(parent)
    , m_modelManager(modelManager)
{
}

void ModelDownloadCoordinator::setModelManager(ModelManager* manager)
{
    m_modelManager = manager;
}

ModelManager* ModelDownloadCoordinator::modelManager() const
{
    return m_modelManager;
}

void ModelDownloadCoordinator::setDownloadedModels(const QSet<QString>& ids)
{
    if (ids == m_downloadedModels)
        return;
    m_downloadedModels = ids;
    emit downloadedModelsChanged();
}

void ModelDownloadCoordinator::removeActiveDownload(const QString& modelId)
{
    if (m_activeDownloads.remove(modelId) > 0)
        emit activeDownloadsChanged();
}

void ModelDownloadCoordinator::cancelDownload(const QString& modelId)
{
    if (m_modelManager)
        m_modelManager->cancelDownload(modelId);
    removeActiveDownload(modelId);
}

void ModelDownloadCoordinator::downloadModelWithDependencies(const QString& modelId, std::function<void()> done)
{
    if (m_activeDownloads.contains(modelId)) {
        sayState(QStringLiteral("Download already in progress for ") + modelId);
        if (done)
            done();
        return;
    }
    QStringList dependencies;
    if (dependenciesOf)
        dependencies = dependenciesOf(modelId);
    else if (const auto entry = ModelDefinition::find(modelId))
        dependencies = entry->dependencies;
    downloadDependencies(modelId, dependencies, std::move(done));
}

void ModelDownloadCoordinator::downloadDependencies(const QString& modelId, QStringList pending, std::function<void()> done)
{
    while (!pending.isEmpty()) {
        const QString dependency = pending.takeFirst();
        if (m_downloadedModels.contains(dependency) || m_activeDownloads.contains(dependency))
            continue;
        sayState(QStringLiteral("Auto-downloading dependency: ") + dependency + QStringLiteral(" for ") + modelId);
        QPointer<ModelDownloadCoordinator> self(this);
        // Each dependency is awaited to its end, whether it succeeded or failed.
        downloadModel(dependency, [self, modelId, pending, done] {
            if (self)
                self->downloadDependencies(modelId, pending, done);
        });
        return;
    }
    downloadModel(modelId, std::move(done));
}

void ModelDownloadCoordinator::downloadModel(const QString& modelId, std::function<void()> done)
{
    if (m_activeDownloads.contains(modelId)) {
        sayState(QStringLiteral("Download already in progress for ") + modelId);
        if (done)
            done();
        return;
    }
    m_activeDownloads.insert(modelId, DownloadProgress{modelId, 0, 1, false, std::nullopt});
    emit activeDownloadsChanged();
    if (!m_modelManager) {
        if (done)
            done();
        return;
    }
    QPointer<ModelDownloadCoordinator> self(this);
    m_modelManager->downloadModel(
        modelId,
        [self, modelId](const DownloadProgress& p) {
            if (self)
                self->applyDownloadProgress(modelId, p);
        },
        [done] {
            if (done)
                done();
        });
}

void ModelDownloadCoordinator::applyDownloadProgress(const QString& modelId, const DownloadProgress& report)
{
    // Every report is applied on this object's thread, in order. The running ones come up to about
    // 30 times a second, and those that pile up before the main loop turns again are one change
    // of the screens: the latest; the end of a download (done or failed) always comes.
    QPointer<ModelDownloadCoordinator> self(this);
    if (!report.failureMessage && !report.isComplete) {
        if (!m_reports.put(modelId, report))
            return;
        QMetaObject::invokeMethod(this, [self, modelId] {
            if (!self)
                return;
            if (const std::optional<DownloadProgress> latest = self->m_reports.take(modelId))
                self->apply(modelId, *latest);
        }, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(this, [self, modelId, report] {
        if (self)
            self->apply(modelId, report);
    }, Qt::QueuedConnection);
}

void ModelDownloadCoordinator::apply(const QString& modelId, const DownloadProgress& progress)
{
    if (progress.failureMessage) {
        m_activeDownloads.insert(modelId, progress);
        emit activeDownloadsChanged();
        const auto entry = ModelDefinition::find(modelId);
        const QString name = entry ? entry->name : modelId;
        if (showErrorToast)
            showErrorToast(QStringLiteral("Couldn’t download ") + name + QStringLiteral(": ") + *progress.failureMessage, errorToastSeconds);
    } else if (progress.isComplete) {
        m_activeDownloads.remove(modelId);
        emit activeDownloadsChanged();
        if (!m_downloadedModels.contains(modelId)) {
            m_downloadedModels.insert(modelId);
            emit downloadedModelsChanged();
        }
        if (clearSurfacedErrorKeys)
            clearSurfacedErrorKeys();
        emit modelDownloaded(modelId);
    } else {
        m_activeDownloads.insert(modelId, progress);
        emit activeDownloadsChanged();
    }
}

#include "moc_ModelDownloadCoordinator.cpp"
