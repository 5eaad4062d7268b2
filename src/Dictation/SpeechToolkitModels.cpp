#include "Dictation/SpeechToolkitModels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "Models/ModelDefinition.h"
#include "Models/ModelManager.h"
#include "Platform/SettingsStore.h"

namespace SpeechToolkitModels {

// The request runs on the main thread (where the download engine lives) while this worker
// waits for its answer.
std::expected<QString, QString> fetch(const QString& modelId, const std::function<void(double)>& progress)
{
    return ModelManager::awaitFromWorker([modelId, progress](ModelManager::FilesDone done) {
        // A toolkit model outside the catalogue (the 1120 ms Nemotron) has no source here.
        if (!ModelDefinition::find(modelId, &SettingsStore::shared())) {
            done(std::unexpected(ModelManager::notAvailableText()));
            return;
        }
        ModelManager::shared().ensureModelFiles(
            modelId,
            [progress](const DownloadProgress& p) {
                if (progress && p.totalBytes > 0)
                    progress(std::clamp(double(p.bytesDownloaded) / double(p.totalBytes), 0.0, 1.0));
            },
            std::move(done));
    });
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
