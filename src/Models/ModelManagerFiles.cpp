// The model manager's files: where each model's folder is, whether its files are all there, the
// download log, what a stopped download leaves behind, and the sizes shown.

#include "Models/ModelManager.h"
#include "Models/ModelManagerRun.h"

#include "Platform/Clock.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <future>

#include "Models/ModelDownloadDelegate.h"
#include "Platform/AppPaths.h"
#include "Platform/LogText.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "Platform/StdoutLog.h"
#include "Platform/WorkPool.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

using namespace ModelManagerText;

// ---- folders -----------------------------------------------------------------------------------

QString ModelManager::mlxModelsRootDirectory()
{
    const QString root = AppPaths::dataSubfolder(QStringLiteral("MLXModels"));
    (void)AppPaths::ensureFolder(root); // a failure only means nothing is found there
    return root;
}

QString ModelManager::speechToolkitModelsRoot()
{
    return parentOf(AppPaths::dataFolder()) + QStringLiteral("/SpeechToolkit/Models");
}

QStringList ModelManager::speechToolkitDirectories(const QString& modelId)
{
    if (modelId == QLatin1String("parakeet-tdt-v3"))
        return {QStringLiteral("parakeet-tdt-0.6b-v3"), QStringLiteral("parakeet-tdt-0.6b-v3-coreml")};
    if (modelId == QLatin1String("parakeet-tdt-v2"))
        return {QStringLiteral("parakeet-tdt-0.6b-v2"), QStringLiteral("parakeet-tdt-0.6b-v2-coreml")};
    if (modelId == QLatin1String("nemotron-streaming-en-560"))
        return {QStringLiteral("nemotron-streaming/560ms"), QStringLiteral("nemotron-streaming/1120ms")};
    // The 1120 ms model has a folder of its own, so once downloaded it is found.
    if (modelId == QLatin1String("nemotron-streaming-en-1120"))
        return {QStringLiteral("nemotron-streaming/1120ms")};
    if (modelId == QLatin1String("nemotron-streaming-ml-2240"))
        return {QStringLiteral("Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML")};
    return {};
}

std::optional<ModelDefinition> ModelManager::entry(const QString& modelId) const
{
    return ModelDefinition::find(modelId, &m_settings);
}

QString ModelManager::modelFolder(const QString& modelId) const
{
    const QStringList dirs = speechToolkitDirectories(modelId);
    if (!dirs.isEmpty())
        return speechToolkitModelsRoot() + QLatin1Char('/') + dirs.first();
    return m_modelsDirectory + QLatin1Char('/') + modelId;
}

QString ModelManager::mlxModelFolder(const ModelDefinition& e) const
{
    QString repo = e.mlxModelId.value_or(QString());
    repo.replace(QStringLiteral("mlx-community/"), QString());
    return m_mlxCacheDirectory + QLatin1Char('/') + repo;
}

std::optional<QString> ModelManager::installedModelFolder(const QString& modelId) const
{
    const auto e = entry(modelId);
    if (!e)
        return std::nullopt;
    const QStringList dirs = speechToolkitDirectories(modelId);
    if (!dirs.isEmpty()) {
        for (const QString& dir : dirs) {
            const QString path = speechToolkitModelsRoot() + QLatin1Char('/') + dir;
            if (QFileInfo::exists(path) && (e->requiredFiles.isEmpty() || requiredFilesPresent(path, e->requiredFiles, false)))
                return path;
        }
        return std::nullopt;
    }
    if (e->mlxModelId)
        return isModelDownloaded(modelId) ? std::optional<QString>(mlxModelFolder(*e)) : std::nullopt;
    if (!e->requiredFiles.isEmpty() && requiredFilesPresent(modelFolder(modelId), e->requiredFiles, false))
        return modelFolder(modelId);
    return std::nullopt;
}

// ---- presence ----------------------------------------------------------------------------------

bool ModelManager::requiredFilesPresent(const QString& folder, const QStringList& files, bool print) const
{
    for (const QString& file : files) {
        const bool exists = QFileInfo::exists(folder + QLatin1Char('/') + file);
        if (print)
            say(QStringLiteral("  - ") + file + QStringLiteral(": ") + (exists ? "EXISTS" : "MISSING"));
        if (!exists)
            return false;
    }
    return true;
}

bool ModelManager::isModelDownloaded(const QString& modelId) const
{
    const auto e = entry(modelId);
    if (!speechToolkitDirectories(modelId).isEmpty()) {
        // Speech models count as present like any other kind: their files are in their folder
        // (the 1120 ms Nemotron, outside the catalogue, too).
        const bool present = speechToolkitModelExists(modelId);
        say(QStringLiteral("Speech model ") + modelId + QStringLiteral(" in ") + LogText::place(speechToolkitModelsRoot()) + QStringLiteral(": ")
            + (present ? "EXISTS" : "NOT FOUND"));
        return present;
    }
    if (!e) {
        say(QStringLiteral("modelExists: Unknown model ID ") + modelId);
        return false;
    }
    if (e->mlxModelId) {
        const QString folder = mlxModelFolder(*e);
        const QFileInfo weights(folder + QStringLiteral("/model.safetensors"));
        const bool config = QFileInfo::exists(folder + QStringLiteral("/config.json"));
        say(QStringLiteral("LLM model ") + modelId + QStringLiteral(" at: ") + LogText::place(folder));
        say(QStringLiteral("  - model.safetensors: ") + (weights.exists() ? "EXISTS" : "MISSING"));
        say(QStringLiteral("  - config.json: ") + (config ? "EXISTS" : "MISSING"));
        if (!weights.exists())
            return false;
        const qint64 size = weights.size();
        if (size <= 99999999) {
            say(QStringLiteral("  - model.safetensors size: %1 bytes (INCOMPLETE)").arg(size));
            return false;
        }
        say(QStringLiteral("  - model.safetensors size: %1 bytes (complete)").arg(size));
        if (config)
            say(QStringLiteral("LLM model ") + modelId + QStringLiteral(" is complete"));
        return config;
    }
    if (!e->requiredFiles.isEmpty()) {
        const QString folder = modelFolder(modelId);
        say(QStringLiteral("Checking model ") + modelId + QStringLiteral(" at: ") + LogText::place(folder));
        if (!requiredFilesPresent(folder, e->requiredFiles, true))
            return false;
        say(QStringLiteral("Model ") + modelId + QStringLiteral(" is complete"));
        return true;
    }
    if (e->category == ModelCategory::voiceClone) {
        const bool present = isVoiceCloneModelDownloaded(modelId);
        say(QStringLiteral("Voice clone model ") + modelId + QStringLiteral(" in HuggingFace cache: ") + (present ? "EXISTS" : "NOT FOUND"));
        return present;
    }
    say(QStringLiteral("Model ") + modelId + QStringLiteral(" has no required files (externally managed)"));
    return false;
}

bool ModelManager::isVoiceCloneModelDownloaded(const QString& modelId) const
{
    QString folder;
    if (modelId == QLatin1String("chatterbox-turbo"))
        folder = QStringLiteral("Chatterbox-Turbo-TTS-4bit");
    else if (modelId == QLatin1String("chatterbox-full"))
        folder = QStringLiteral("chatterbox-fp16");
    else {
        say(QStringLiteral("Unknown voice clone model: ") + modelId);
        return false;
    }
    const QString file = m_huggingFaceCacheDirectory + QStringLiteral("/mlx-community/") + folder + QStringLiteral("/model.safetensors");
    say(QStringLiteral("Checking voice clone model ") + modelId + QStringLiteral(" at: ") + file);
    const QFileInfo info(file);
    if (!info.exists()) {
        say(QStringLiteral("Voice clone model file not found: ") + file);
        return false;
    }
    say(QStringLiteral("Voice clone model file size: ") + byteCountFileStyle(info.size()));
    if (info.size() >= 50000001) {
        say(QStringLiteral("Found valid voice clone model ") + modelId);
        return true;
    }
    say(QStringLiteral("Voice clone model file too small (incomplete download?)"));
    return false;
}

bool ModelManager::speechToolkitModelExists(const QString& modelId) const
{
    const QStringList dirs = speechToolkitDirectories(modelId);
    if (dirs.isEmpty())
        return false;
    const auto e = entry(modelId);
    const QStringList files = e ? e->requiredFiles : QStringList();
    for (const QString& dir : dirs) {
        const QString path = speechToolkitModelsRoot() + QLatin1Char('/') + dir;
        if (!QFileInfo::exists(path))
            continue;
        // A folder holding only part of the files (a download in progress) is not the model.
        if (files.isEmpty() || requiredFilesPresent(path, files, false))
            return true;
    }
    return false;
}

void ModelManager::updateDownloadedModels()
{
    QSet<QString> found;
    for (const ModelDefinition& d : ModelDefinition::allModels(&m_settings))
        if (isModelDownloaded(d.id))
            found.insert(d.id);
    if (found != m_downloadedModels) {
        m_downloadedModels = found;
        emit downloadedModelsChanged();
    }
}

void ModelManager::rescanDownloadedModels()
{
    say(QStringLiteral("Rescanning downloaded models..."));
    updateDownloadedModels();
    say(QStringLiteral("Rescan complete. Found %1 models: ").arg(m_downloadedModels.size()) + bracketed(m_downloadedModels));
}

void ModelManager::setDownloaded(const QString& modelId, bool present)
{
    const bool changed = present ? !m_downloadedModels.contains(modelId) : m_downloadedModels.contains(modelId);
    if (!changed)
        return;
    if (present)
        m_downloadedModels.insert(modelId);
    else
        m_downloadedModels.remove(modelId);
    emit downloadedModelsChanged();
}

// ---- log and partial files -----------------------------------------------------------------------

void ModelManager::appendDownloadLog(const QString& modelId, DownloadLogEntry::Level level, const QString& message)
{
    DownloadLogEntry e{QUuid::createUuid(), m_clock.now(), level, message};
    QList<DownloadLogEntry>& list = m_downloadLogs[modelId];
    list.append(e);
    while (list.size() > maxLogEntries)
        list.removeFirst();
    emit downloadLogsChanged(modelId);
    say(QStringLiteral("[") + modelId + QStringLiteral("] [") + DownloadLogEntry::rawValue(level) + QStringLiteral("] ") + message);
}

void ModelManager::purgePartialDownload(const QString& modelId)
{
    const auto e = entry(modelId);
    if (!e)
        return;
    if (!e->mlxModelId) {
        // Unfinished ".part" files of this model's folder; whole files are kept.
        const QString folder = modelFolder(modelId);
        int removed = 0;
        if (QFileInfo(folder).isDir()) {
            QDirIterator it(folder, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                if (QFile::remove(it.next()))
                    ++removed;
        }
        if (removed > 0)
            say(QStringLiteral("purgePartialDownload(%1) — removed %2 partial file(s)").arg(modelId).arg(removed));
        return;
    }
    const QString modelDir = mlxModelFolder(*e);
    const QString partial = modelDir + QStringLiteral("/.cache/huggingface/download");
    if (!QFileInfo::exists(partial)) {
        say(QStringLiteral("purgePartialDownload(") + modelId + QStringLiteral(") — nothing partial to clean"));
        return;
    }
    const QString trashName = QStringLiteral(".cache-trash-%1").arg(m_clock.now().toSecsSinceEpoch());
    const QString trash = modelDir + QLatin1Char('/') + trashName;
    if (!QFileInfo::exists(trash) && QDir().rename(partial, trash)) {
        say(QStringLiteral("purgePartialDownload(") + modelId + QStringLiteral(") — renamed partial dir to ") + trashName);
        (void)QtConcurrent::run(WorkPool::instance(), [trash, trashName] {
            if (!QDir(trash).removeRecursively())
                say(QStringLiteral("purgePartialDownload background delete failed: could not remove all files — ") + trashName
                    + QStringLiteral(" will be cleaned on next attempt"));
        });
    } else {
        say(QStringLiteral("purgePartialDownload(") + modelId
            + QStringLiteral(") — could not rename partial dir: the trash folder already exists — falling back to in-place delete"));
        (void)QtConcurrent::run(WorkPool::instance(), [partial] { QDir(partial).removeRecursively(); });
    }
}

QString ModelManager::formattedSize(qint64 bytes)
{
    const double g = double(bytes) / 1000000000.0;
    if (g >= 1.0)
        return QString::asprintf("%.2f GB", g);
    return QString::asprintf("%.0f MB", double(bytes) / 1000000.0);
}

qint64 ModelManager::directorySize(const QString& folder)
{
    qint64 total = 0;
    const QDir dir(folder);
    if (!dir.exists())
        return 0;
    for (const QFileInfo& item : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (item.isDir())
            total += directorySize(item.filePath());
        else
            total += item.size();
    }
    return total;
}
