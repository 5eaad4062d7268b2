#include "Dictation/SpeechToolkitModels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <chrono>
#include <future>

#include "Models/ModelDefinition.h"
#include "Models/ModelManager.h"
#include "Platform/SettingsStore.h"

namespace SpeechToolkitModels {

// The request runs on the main thread (where the download engine lives) while this worker
// waits for its answer.
std::expected<QString, QString> fetch(const QString& modelId, const std::function<void(double)>& progress)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return std::unexpected(QStringLiteral("The model downloads are not running."));
    if (QThread::currentThread() == app->thread())
        return std::unexpected(QStringLiteral("A model download cannot be awaited on the main thread."));
    using Outcome = std::expected<QString, QString>;
    auto promise = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> answer = promise->get_future();
    QMetaObject::invokeMethod(app, [modelId, progress, promise] {
        // A toolkit model outside the catalogue (the 1120 ms Nemotron) has no source here.
        if (!ModelDefinition::find(modelId, &SettingsStore::shared())) {
            promise->set_value(std::unexpected(ModelManager::notAvailableText()));
            return;
        }
        ModelManager::shared().ensureModelFiles(
            modelId,
            [progress](const DownloadProgress& p) {
                if (progress && p.totalBytes > 0)
                    progress(std::clamp(double(p.bytesDownloaded) / double(p.totalBytes), 0.0, 1.0));
            },
            [promise](const Outcome& done) { promise->set_value(done); });
    }, Qt::QueuedConnection);
    while (answer.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready)
        if (QCoreApplication::closingDown())
            return std::unexpected(QStringLiteral("The app is quitting."));
    return answer.get();
}

QString root() { return ModelManager::speechToolkitModelsRoot(); }

QStringList folders(const QString& id) { return ModelManager::speechToolkitDirectories(id); }

QString existingFolder(const QString& id)
{
    for (const QString& f : folders(id)) {
        const QString path = QDir(root()).filePath(f);
        if (QFileInfo(path).isDir())
            return path;
    }
    return {};
}

QString primaryFolder(const QString& id)
{
    const QStringList f = folders(id);
    return f.isEmpty() ? QString() : QDir(root()).filePath(f.first());
}

bool exists(const QString& id) { return ModelManager::shared().speechToolkitModelExists(id); }

bool remove(const QString& id) { return ModelManager::shared().deleteSpeechToolkitModel(id); }

}
