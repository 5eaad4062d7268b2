#include "Models/ModelManager.h"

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

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {
void say(const QString& message) { StdoutLog::line(QStringLiteral("ModelManager"), message); }

QString bracketed(const QStringList& items)
{
    QStringList quoted;
    for (const QString& s : items)
        quoted << QLatin1Char('"') + s + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString bracketed(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return bracketed(list);
}

QString parentOf(const QString& folder) { return QFileInfo(folder).path(); }

QString byteCountFileStyle(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// A model id that may name a folder directly inside the models folder: one plain path component.
bool isPlainFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

const QString kDefaultIncomplete = QStringLiteral(
    "Download incomplete — some files could not be saved. Check your connection and try again.");
const QString kMissingOnDisk = QStringLiteral("Download finished but model files are missing on disk. Try Restart Download.");
const QString kMlxUnsupported = QStringLiteral("MLX models are not supported on Linux.");
}

// ---- run state of one download -----------------------------------------------------------------

struct ModelManager::Run {
    QString modelId;
    ModelDefinition entry;
    QString folder;
    QList<ProgressHandler> handlers;
    QList<std::function<void()>> finished;
    QStringList files;
    QStringList urls; ///< per file, for a model outside the catalogue; empty: the entry's download URL + file
    int index = 0;
    qint64 finishedBytes = 0;
    qint64 expectedTotal = 0;
    std::optional<QString> firstFailure;
    bool cancelled = false;
    bool stopped = false;
    int lastPrintedPercent = -1;
    QPointer<ModelDownloadDelegate> current;

    void report(qint64 bytes, qint64 total, bool complete, std::optional<QString> failure = std::nullopt) const
    {
        const DownloadProgress p{modelId, bytes, total, complete, std::move(failure)};
        const auto copy = handlers;
        for (const ProgressHandler& h : copy)
            if (h)
                h(p);
    }
};

// ---- log entries -------------------------------------------------------------------------------

QString ModelManager::DownloadLogEntry::rawValue(Level level)
{
    switch (level) {
    case Level::info: return QStringLiteral("info");
    case Level::warning: return QStringLiteral("warning");
    case Level::error: return QStringLiteral("error");
    }
    return {};
}

std::optional<ModelManager::DownloadLogEntry::Level> ModelManager::DownloadLogEntry::levelFromRawValue(const QString& raw)
{
    for (Level l : {Level::info, Level::warning, Level::error})
        if (rawValue(l) == raw)
            return l;
    return std::nullopt;
}

// ---- creation ----------------------------------------------------------------------------------

QString ModelManager::defaultModelsDirectory() { return AppPaths::dataSubfolder(QStringLiteral("Models")); }

ModelManager::ModelManager(SettingsStore& settings, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock)
{
    m_modelsDirectory = defaultModelsDirectory();
    m_mlxCacheDirectory = mlxModelsRootDirectory() + QStringLiteral("/models/mlx-community");
    m_huggingFaceCacheDirectory = parentOf(AppPaths::cacheFolder()) + QStringLiteral("/huggingface/models");

    say(QStringLiteral("Initializing..."));
    say(QStringLiteral("Application Support: ") + LogText::place(parentOf(AppPaths::dataFolder())));
    say(QStringLiteral("Models directory: ") + LogText::place(m_modelsDirectory));
    say(QStringLiteral("MLX cache directory: ") + LogText::place(m_mlxCacheDirectory));
    say(QStringLiteral("HuggingFace cache directory: ") + LogText::place(m_huggingFaceCacheDirectory));

    // Trash folders left by earlier purges (second level of the MLX cache only).
    const QString mlxCache = m_mlxCacheDirectory;
    (void)QtConcurrent::run([mlxCache] {
        const QDir root(mlxCache);
        for (const QString& model : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            QDir modelDir(root.filePath(model));
            for (const QFileInfo& item : modelDir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
                if (!item.fileName().startsWith(QLatin1String(".cache-trash-")))
                    continue;
                if (item.isDir())
                    QDir(item.filePath()).removeRecursively();
                else
                    QFile::remove(item.filePath());
            }
        }
    });

    say(QStringLiteral("Models directory exists: ") + (QFileInfo(m_modelsDirectory).isDir() ? "true" : "false"));
    if (auto made = AppPaths::ensureFolder(m_modelsDirectory); made)
        say(QStringLiteral("Models directory created/verified"));
    else
        say(QStringLiteral("ERROR creating models directory: ") + made.error());
    if (QFileInfo(m_modelsDirectory).isDir())
        say(QStringLiteral("Directory contents: ") + bracketed(QDir(m_modelsDirectory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)));
    updateDownloadedModels();
    say(QStringLiteral("Found %1 downloaded models: ").arg(m_downloadedModels.size()) + bracketed(m_downloadedModels));
}

ModelManager::~ModelManager()
{
    for (Clock::TimerId id : std::as_const(m_stuckDetectionTimers))
        m_clock.cancel(id);
    const auto runs = m_runs;
    for (const auto& run : runs) {
        run->cancelled = true;
        run->handlers.clear();
        run->finished.clear();
        if (run->current) {
            run->current->onComplete = nullptr;
            run->current->onProgress = nullptr;
            delete run->current;
        }
    }
}

ModelManager& ModelManager::shared()
{
    return SharedRegistry::get<ModelManager>([] { return std::make_unique<ModelManager>(SettingsStore::shared()); });
}

void ModelManager::setModelLoadingState(const QString& modelId, const ModelLoadingState& state)
{
    m_modelLoadingStates.insert(modelId, state);
    emit modelLoadingStatesChanged();
}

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
        (void)QtConcurrent::run([trash, trashName] {
            if (!QDir(trash).removeRecursively())
                say(QStringLiteral("purgePartialDownload background delete failed: could not remove all files — ") + trashName
                    + QStringLiteral(" will be cleaned on next attempt"));
        });
    } else {
        say(QStringLiteral("purgePartialDownload(") + modelId
            + QStringLiteral(") — could not rename partial dir: the trash folder already exists — falling back to in-place delete"));
        (void)QtConcurrent::run([partial] { QDir(partial).removeRecursively(); });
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

// ---- the download engine -----------------------------------------------------------------------

QString ModelManager::notAvailableText() { return QStringLiteral("This model is not available for download on this system."); }

bool ModelManager::isCancelled(const QString& modelId) const
{
    const auto run = m_runs.value(modelId);
    return run && run->cancelled;
}

void ModelManager::downloadModel(const QString& modelId, ProgressHandler handler, std::function<void()> finished)
{
    if (auto existing = m_runs.value(modelId); existing && !existing->cancelled) {
        // One run per model: a second request joins the one that is running.
        say(QStringLiteral("Download of ") + modelId + QStringLiteral(" already running; following it"));
        existing->handlers << std::move(handler);
        if (finished)
            existing->finished << std::move(finished);
        return;
    }
    auto run = std::make_shared<Run>();
    run->modelId = modelId;
    run->handlers << std::move(handler);
    if (finished)
        run->finished << std::move(finished);
    m_runs.insert(modelId, run);
    say(QStringLiteral("Starting download for model: ") + modelId);

    const auto e = entry(modelId);
    if (!e) {
        say(QStringLiteral("ERROR: Unknown model ID ") + modelId);
        run->report(0, 0, false, QStringLiteral("Unknown model."));
        stopRun(run);
        return;
    }
    run->entry = *e;
    run->expectedTotal = e->size;
    if (e->mlxModelId) {
        say(QStringLiteral("Handing ") + modelId + QStringLiteral(" to the language-model runtime"));
        failAtOnce(run, kMlxUnsupported);
        return;
    }
    if (!e->isAvailableForDownload()) {
        failAtOnce(run, notAvailableText());
        return;
    }
    if (!speechToolkitDirectories(modelId).isEmpty())
        say(QStringLiteral("Downloading speech model ") + modelId + QStringLiteral(" for its engine"));
    runFileBranch(run);
}

void ModelManager::failAtOnce(const std::shared_ptr<Run>& run, const QString& text)
{
    appendDownloadLog(run->modelId, DownloadLogEntry::Level::error, QStringLiteral("Download failed: ") + text);
    run->report(0, run->entry.size, false, text);
    stopRun(run);
}

void ModelManager::runFileBranch(const std::shared_ptr<Run>& run)
{
    run->folder = modelFolder(run->modelId);
    run->files = run->entry.requiredFiles;
    say(QStringLiteral("Download directory: ") + run->folder);
    if (auto made = AppPaths::ensureFolder(run->folder); made)
        say(QStringLiteral("Created model directory"));
    else
        say(QStringLiteral("ERROR creating model directory: ") + made.error());
    run->report(0, run->entry.size, false);
    say(QStringLiteral("Downloading %1 files for %2").arg(run->files.size()).arg(run->modelId));
    nextFile(run);
}

void ModelManager::nextFile(const std::shared_ptr<Run>& run)
{
    while (true) {
        if (run->stopped)
            return;
        if (run->cancelled) {
            say(QStringLiteral("Download cancelled for ") + run->modelId);
            cleanupDownloadState(run->modelId, run);
            stopRun(run);
            return;
        }
        if (run->index >= run->files.size()) {
            finishRun(run);
            return;
        }
        const QString rel = run->files.at(run->index);
        const QString source = run->urls.isEmpty() ? run->entry.downloadURL + rel : run->urls.at(run->index);
        ++run->index;
        const QUrl url(source, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
            say(QStringLiteral("ERROR: Invalid URL for file ") + rel + QStringLiteral(": ") + source);
            if (!run->urls.isEmpty() && !run->firstFailure)
                run->firstFailure = QStringLiteral("Invalid address for ") + rel;
            continue;
        }
        const QString destination = run->folder + QLatin1Char('/') + rel;
        say(QStringLiteral("Downloading: ") + url.toString());
        say(QStringLiteral("Destination: ") + destination);
        const QString parent = parentOf(destination);
        if (!QFileInfo(parent).isDir()) {
            if (auto made = AppPaths::ensureFolder(parent); made)
                say(QStringLiteral("Created subdirectory: ") + QFileInfo(parent).fileName());
            else
                say(QStringLiteral("ERROR creating subdirectory: ") + made.error());
        }
        const QFileInfo existing(destination);
        if (existing.exists()) {
            if (existing.isFile() && existing.size() >= 1) {
                say(QStringLiteral("File already exists, size: %1 bytes").arg(existing.size()));
                run->finishedBytes += existing.size();
                continue;
            }
            say(QStringLiteral("Existing file is empty, re-downloading: ") + existing.fileName());
            QFile::remove(destination);
        }
        say(QStringLiteral("Starting download for ") + rel + QStringLiteral("..."));
        auto* delegate = new ModelDownloadDelegate(m_network, url, destination, this, m_clock);
        run->current = delegate;
        run->lastPrintedPercent = -1;
        std::weak_ptr<Run> weakRun = run;
        delegate->onProgress = [this, weakRun, rel](qint64 written, qint64 expected) {
            auto r = weakRun.lock();
            if (!r || r->cancelled)
                return;
            const qint64 current = r->finishedBytes + written;
            // The catalogue's size is an estimate (the Linux exports differ in size); once the
            // last file announces its length, the total is known.
            const bool lastFile = r->index >= r->files.size();
            if (expected > 0 && (lastFile || r->expectedTotal < r->finishedBytes + expected))
                r->expectedTotal = r->finishedBytes + expected;
            if (r->expectedTotal < current)
                r->expectedTotal = current;
            const int percent = expected > 0 ? int(written * 100 / expected) : 0;
            if (percent != r->lastPrintedPercent) {
                r->lastPrintedPercent = percent;
                say(QStringLiteral("Downloading %1: %2% (%3)").arg(rel).arg(percent).arg(byteCountFileStyle(written)));
            }
            r->report(current, r->expectedTotal, false);
        };
        delegate->onComplete = [this, weakRun, rel, delegate](const ModelDownloadDelegate::Result& result) {
            delegate->deleteLater();
            auto r = weakRun.lock();
            if (!r)
                return;
            r->current = nullptr;
            if (r->cancelled || (!result && result.error().cancelled)) {
                r->cancelled = true;
                say(QStringLiteral("Download cancelled for ") + r->modelId);
                cleanupDownloadState(r->modelId, r);
                stopRun(r);
                return;
            }
            if (result) {
                say(QStringLiteral("Download complete, moving file..."));
                r->finishedBytes += *result;
                if (r->expectedTotal < r->finishedBytes)
                    r->expectedTotal = r->finishedBytes;
                say(QStringLiteral("✅ File saved: ") + rel + QStringLiteral(" (") + byteCountFileStyle(*result) + QLatin1Char(')'));
                r->report(r->finishedBytes, r->expectedTotal, false);
            } else {
                say(QStringLiteral("❌ ERROR downloading ") + rel + QStringLiteral(": ") + result.error().message);
                if (!r->firstFailure)
                    r->firstFailure = result.error().message;
            }
            // Go on from the event loop, not from inside the transfer's own signal.
            QMetaObject::invokeMethod(this, [this, r] { nextFile(r); }, Qt::QueuedConnection);
        };
        delegate->start();
        return;
    }
}

void ModelManager::finishRun(const std::shared_ptr<Run>& run)
{
    cleanupDownloadState(run->modelId, run);
    if (!run->urls.isEmpty()) {
        // A model outside the catalogue: whole when each of its files is there.
        const bool whole = requiredFilesPresent(run->folder, run->files, true);
        const qint64 total = std::max(run->expectedTotal, run->finishedBytes);
        if (whole) {
            run->report(total, total, true);
        } else {
            const QString text = run->firstFailure.value_or(kDefaultIncomplete);
            appendDownloadLog(run->modelId, DownloadLogEntry::Level::error, QStringLiteral("Download failed: ") + text);
            run->report(run->finishedBytes, total, false, text);
        }
        stopRun(run);
        return;
    }
    const bool present = isModelDownloaded(run->modelId);
    const qint64 final = std::max(run->expectedTotal, run->finishedBytes);
    say(QStringLiteral("Download finished. Model exists: ") + (present ? "true" : "false"));
    if (present) {
        say(QStringLiteral("Model ") + run->modelId + QStringLiteral(" marked as downloaded"));
        setDownloaded(run->modelId, true);
        run->report(final, final, true);
    } else {
        const QString text = run->firstFailure.value_or(kDefaultIncomplete);
        say(QStringLiteral("WARNING: Model ") + run->modelId + QStringLiteral(" download incomplete — ") + text);
        appendDownloadLog(run->modelId, DownloadLogEntry::Level::error, QStringLiteral("Download failed: ") + text);
        run->report(run->finishedBytes, final, false, text);
    }
    stopRun(run);
}

void ModelManager::cleanupDownloadState(const QString&, const std::shared_ptr<Run>& run)
{
    if (run->current) {
        run->current->onComplete = nullptr;
        run->current->onProgress = nullptr;
        run->current->cancel();
        run->current->deleteLater();
        run->current = nullptr;
    }
}

void ModelManager::stopRun(const std::shared_ptr<Run>& run)
{
    if (run->stopped)
        return;
    run->stopped = true;
    if (m_runs.value(run->modelId) == run)
        m_runs.remove(run->modelId);
    const auto callbacks = run->finished;
    run->finished.clear();
    run->handlers.clear();
    for (const auto& f : callbacks)
        f();
}

void ModelManager::ensureToolkitFiles(const QString& runId, const QString& folder, const QList<ToolkitFile>& files, ProgressHandler progress,
                                      std::function<void(const std::expected<QString, QString>&)> done)
{
    const auto firstMissing = [folder, files]() -> std::optional<QString> {
        for (const ToolkitFile& f : files) {
            const QFileInfo info(folder + QLatin1Char('/') + f.name);
            if (!info.isFile() || info.size() < 1)
                return f.name;
        }
        return std::nullopt;
    };
    if (!firstMissing()) {
        done(folder);
        return;
    }
    for (const ToolkitFile& f : files)
        if (!isPlainFolderName(f.name)) {
            done(std::unexpected(QStringLiteral("Refusing the model file name ") + f.name));
            return;
        }
    auto lastFailure = std::make_shared<std::optional<QString>>();
    ProgressHandler handler = [progress, lastFailure](const DownloadProgress& p) {
        if (p.failureMessage)
            *lastFailure = p.failureMessage;
        if (progress)
            progress(p);
    };
    std::function<void()> finished = [folder, firstMissing, lastFailure, done] {
        const auto missing = firstMissing();
        if (!missing) {
            done(folder);
            return;
        }
        done(std::unexpected(QStringLiteral("The model file %1 is missing from %2: %3")
                                 .arg(*missing, folder, lastFailure->value_or(QStringLiteral("the download was cancelled")))));
    };
    if (auto existing = m_runs.value(runId); existing && !existing->cancelled) {
        existing->handlers << std::move(handler);
        existing->finished << std::move(finished);
        return;
    }
    auto run = std::make_shared<Run>();
    run->modelId = runId;
    run->folder = folder;
    run->handlers << std::move(handler);
    run->finished << std::move(finished);
    for (const ToolkitFile& f : files) {
        run->files << f.name;
        run->urls << f.url;
    }
    m_runs.insert(runId, run);
    say(QStringLiteral("Starting download for model: ") + runId);
    if (auto made = AppPaths::ensureFolder(folder); !made)
        say(QStringLiteral("ERROR creating model directory: ") + made.error());
    run->report(0, 0, false);
    nextFile(run);
}

void ModelManager::ensureModelFiles(const QString& modelId, ProgressHandler progress,
                                    std::function<void(const std::expected<QString, QString>&)> done)
{
    if (auto folder = installedModelFolder(modelId)) {
        done(*folder);
        return;
    }
    auto lastFailure = std::make_shared<std::optional<QString>>();
    downloadModel(
        modelId,
        [progress, lastFailure](const DownloadProgress& p) {
            if (p.failureMessage)
                *lastFailure = p.failureMessage;
            if (progress)
                progress(p);
        },
        [this, modelId, lastFailure, done] {
            if (auto folder = installedModelFolder(modelId))
                done(*folder);
            else
                done(std::unexpected(lastFailure->value_or(QStringLiteral("The download of the model was cancelled."))));
        });
}

// ---- lifecycle -----------------------------------------------------------------------------------

void ModelManager::startDownload(const QString& modelId, bool restart)
{
    const auto e = entry(modelId);
    if (!e)
        return;
    // The earlier run of this model fetches nothing more and reports nothing more.
    m_startedGenerations.remove(modelId);
    if (auto old = m_runs.value(modelId)) {
        old->cancelled = true;
        old->handlers.clear();
        if (old->current)
            old->current->cancel();
        else
            stopRun(old);
    }
    stopStuckDetection(modelId);
    m_downloadLogs[modelId].clear();
    emit downloadLogsChanged(modelId);
    if (restart) {
        appendDownloadLog(modelId, DownloadLogEntry::Level::info, QStringLiteral("Wiping partial download artefacts before restart"));
        purgePartialDownload(modelId);
    }
    m_activeDownloads.insert(modelId, DownloadTask{modelId, modelId, 0, e->size, DownloadTask::DownloadStatus::downloading, std::nullopt});
    emit activeDownloadsChanged();
    appendDownloadLog(modelId, DownloadLogEntry::Level::info, QStringLiteral("Starting download (") + formattedSize(e->size) + QStringLiteral(")…"));
    startStuckDetection(modelId);
    m_lastProgressTime.insert(modelId, m_clock.now());

    const quint64 generation = m_nextGeneration++;
    m_startedGenerations.insert(modelId, generation);
    QPointer<ModelManager> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, modelId, generation] {
            if (!self || self->m_startedGenerations.value(modelId) != generation)
                return;
            ProgressHandler handler = [self, generation](const DownloadProgress& p) {
                if (!self)
                    return;
                QMetaObject::invokeMethod(
                    self.data(), [self, p, generation] { if (self) self->applyProgress(p, generation); }, Qt::QueuedConnection);
            };
            if (self->m_downloadRunner)
                self->m_downloadRunner(modelId, handler);
            else
                self->downloadModel(modelId, handler);
        },
        Qt::QueuedConnection);
}

void ModelManager::handleDownloadProgress(const DownloadProgress& progress)
{
    const quint64 generation = m_startedGenerations.value(progress.modelId);
    QPointer<ModelManager> self(this);
    QMetaObject::invokeMethod(
        this, [self, progress, generation] { if (self) self->applyProgress(progress, generation); }, Qt::QueuedConnection);
}

void ModelManager::applyProgress(const DownloadProgress& p, quint64 generation)
{
    const QString& id = p.modelId;
    if (generation == 0 || m_startedGenerations.value(id) != generation || isCancelled(id))
        return;
    using Status = DownloadTask::DownloadStatus;
    if (p.isComplete) {
        stopStuckDetection(id);
        m_startedGenerations.remove(id);
        if (isModelDownloaded(id)) {
            m_activeDownloads.remove(id);
            emit activeDownloadsChanged();
            setDownloaded(id, true);
            appendDownloadLog(id, DownloadLogEntry::Level::info, QStringLiteral("Download complete ✓"));
        } else {
            if (m_activeDownloads.contains(id)) {
                DownloadTask& t = m_activeDownloads[id];
                t.status = Status::failed;
                t.error = DownloadError{1, kMissingOnDisk};
                emit activeDownloadsChanged();
            }
            appendDownloadLog(id, DownloadLogEntry::Level::error, QStringLiteral("Reported complete but files missing — possible upstream failure"));
        }
        return;
    }
    DownloadTask task = m_activeDownloads.value(id, DownloadTask{id, id, 0, 0, Status::downloading, std::nullopt});
    const qint64 oldBytes = task.bytesDownloaded;
    task.bytesDownloaded = p.bytesDownloaded;
    task.totalBytes = p.totalBytes;
    if (p.failureMessage) {
        // A failure ends the download: it shows its text and is no longer watched for stalls.
        task.status = Status::failed;
        task.error = DownloadError{-1, *p.failureMessage};
        m_activeDownloads.insert(id, task);
        emit activeDownloadsChanged();
        stopStuckDetection(id);
        m_startedGenerations.remove(id);
        return;
    }
    m_activeDownloads.insert(id, task);
    emit activeDownloadsChanged();
    if (oldBytes < p.bytesDownloaded) {
        m_lastProgressTime.insert(id, m_clock.now());
        if (p.totalBytes >= 1) {
            const qint64 newPercent = qint64(double(p.bytesDownloaded) * 100.0 / double(p.totalBytes));
            const qint64 oldPercent = qint64(double(oldBytes) * 100.0 / double(p.totalBytes));
            if (oldPercent / 10 < newPercent / 10)
                appendDownloadLog(id, DownloadLogEntry::Level::info,
                                  QStringLiteral("Progress %1% — ").arg(newPercent) + formattedSize(p.bytesDownloaded));
        }
    }
}

void ModelManager::startStuckDetection(const QString& modelId)
{
    if (auto existing = m_stuckDetectionTimers.value(modelId))
        m_clock.cancel(existing);
    QPointer<ModelManager> self(this);
    const Clock::TimerId timer = m_clock.repeating(std::chrono::milliseconds(stuckCheckIntervalMs), [self, modelId] {
        if (self)
            self->checkForStuckDownload(modelId);
    });
    m_stuckDetectionTimers.insert(modelId, timer);
}

void ModelManager::stopStuckDetection(const QString& modelId)
{
    if (auto timer = m_stuckDetectionTimers.take(modelId))
        m_clock.cancel(timer);
    m_lastProgressTime.remove(modelId);
}

std::optional<QDateTime> ModelManager::lastProgressTime(const QString& modelId) const
{
    if (!m_lastProgressTime.contains(modelId))
        return std::nullopt;
    return m_lastProgressTime.value(modelId);
}

void ModelManager::checkForStuckDownload(const QString& modelId)
{
    if (!m_activeDownloads.contains(modelId)) {
        stopStuckDetection(modelId);
        return;
    }
    qint64 elapsedSeconds = std::numeric_limits<qint32>::max();
    if (m_lastProgressTime.contains(modelId))
        elapsedSeconds = m_lastProgressTime.value(modelId).msecsTo(m_clock.now()) / 1000;
    if (elapsedSeconds < stuckThresholdSeconds)
        return;
    const auto& log = m_downloadLogs.value(modelId);
    if (!log.isEmpty() && log.last().message.contains(QStringLiteral("stuck — no progress")))
        return;
    appendDownloadLog(modelId, DownloadLogEntry::Level::warning,
                      QStringLiteral("Download appears stuck — no progress for %1s. Click Restart Download to clean up and retry.")
                          .arg(elapsedSeconds));
}

void ModelManager::cancelDownload(const QString& modelId)
{
    say(QStringLiteral("Cancelling download for ") + modelId);
    m_startedGenerations.remove(modelId);
    if (auto run = m_runs.value(modelId)) {
        run->cancelled = true;
        if (run->current)
            run->current->cancel(); // the run stops from the transfer's completion, synchronously
    }
    stopStuckDetection(modelId);
    appendDownloadLog(modelId, DownloadLogEntry::Level::info,
                      QStringLiteral("Download cancelled by user — clearing partial files so next attempt starts fresh"));
    purgePartialDownload(modelId);
    if (m_activeDownloads.remove(modelId) > 0)
        emit activeDownloadsChanged();
}

void ModelManager::restartDownload(const QString& modelId)
{
    cancelDownload(modelId);
    startDownload(modelId, true);
}

bool ModelManager::removePath(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    if (info.exists() || info.isSymLink())
        return QFile::remove(path);
    return true;
}

bool ModelManager::deleteSpeechToolkitModel(const QString& modelId)
{
    const QStringList dirs = speechToolkitDirectories(modelId);
    bool existed = false;
    for (const QString& dir : dirs) {
        const QString path = speechToolkitModelsRoot() + QLatin1Char('/') + dir;
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            continue;
        existed = true;
        (m_pathRemover ? m_pathRemover : removePath)(path);
    }
    return existed;
}

std::expected<void, QString> ModelManager::deleteModel(const QString& modelId)
{
    const auto e = entry(modelId);
    if (!e) {
        // Only a folder directly inside the models folder may be named by an id outside the catalogue.
        const QString candidate = m_modelsDirectory + QLatin1Char('/') + modelId;
        const QFileInfo info(candidate);
        if (!isPlainFolderName(modelId) || !info.isDir() || info.isSymLink()
            || QFileInfo(info.absolutePath()).canonicalFilePath() != QFileInfo(m_modelsDirectory).canonicalFilePath()) {
            say(QStringLiteral("Refusing to delete \"") + modelId
                + QStringLiteral("\": not a catalogue model or a folder of the models directory"));
            return std::unexpected(QStringLiteral("This is not a model of the app."));
        }
    }
    const PathRemover remove = m_pathRemover ? m_pathRemover : removePath;
    // What is on disk afterwards decides: a model whose files stayed is still listed.
    auto settle = [this, &modelId, &e](const QString& place) -> std::expected<void, QString> {
        const bool stillThere = !speechToolkitDirectories(modelId).isEmpty() ? speechToolkitModelExists(modelId)
                                : e                                          ? isModelDownloaded(modelId)
                                                                             : QFileInfo::exists(place);
        setDownloaded(modelId, stillThere && e.has_value());
        if (stillThere) {
            StdoutLog::line(QStringLiteral("ModelManager"), QStringLiteral("Failed to delete model: could not remove ") + place);
            return std::unexpected(QStringLiteral("Its files could not be removed from ") + place + QStringLiteral("."));
        }
        if (m_modelLoadingStates.remove(modelId) > 0)
            emit modelLoadingStatesChanged();
        emit modelDeleted(modelId);
        return {};
    };
    if (!speechToolkitDirectories(modelId).isEmpty()) {
        const bool existed = deleteSpeechToolkitModel(modelId);
        auto result = settle(speechToolkitModelsRoot());
        if (result)
            say(existed ? QStringLiteral("Deleted speech model ") + modelId
                        : QStringLiteral("Speech model ") + modelId + QStringLiteral(" had nothing on disk to delete"));
        return result;
    }
    if (e && e->mlxModelId) {
        const QString folder = mlxModelFolder(*e);
        say(QStringLiteral("Deleting LLM model from MLX cache: ") + LogText::place(folder));
        remove(folder);
        auto result = settle(folder);
        if (result)
            say(QStringLiteral("Successfully deleted LLM model: ") + modelId);
        return result;
    }
    const QString folder = m_modelsDirectory + QLatin1Char('/') + modelId;
    remove(folder);
    return settle(folder);
}

QString ModelManager::folderToDelete(const QString& modelId) const
{
    const auto e = entry(modelId);
    if (e && e->mlxModelId)
        return mlxModelFolder(*e);
    if (!speechToolkitDirectories(modelId).isEmpty())
        return installedModelFolder(modelId).value_or(modelFolder(modelId));
    return m_modelsDirectory + QLatin1Char('/') + modelId;
}

qint64 ModelManager::totalDiskUsage() const
{
    qint64 total = 0;
    for (const QString& id : m_downloadedModels)
        total += directorySize(folderToDelete(id));
    return total;
}

std::expected<QString, QString> ModelManager::awaitFromWorker(std::function<void(FilesDone)> start)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return std::unexpected(QStringLiteral("The model downloads are not running."));
    if (QThread::currentThread() == app->thread())
        return std::unexpected(QStringLiteral("A model download cannot be awaited on the main thread."));
    using Outcome = std::expected<QString, QString>;
    auto promise = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> answer = promise->get_future();
    QMetaObject::invokeMethod(app, [start = std::move(start), promise] { start([promise](const Outcome& done) { promise->set_value(done); }); },
                              Qt::QueuedConnection);
    while (answer.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready)
        if (QCoreApplication::closingDown())
            return std::unexpected(QStringLiteral("The app is quitting."));
    return answer.get();
}

#include "moc_ModelManager.cpp"
