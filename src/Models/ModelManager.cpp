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

namespace ModelManagerText {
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
}

using namespace ModelManagerText;

namespace {
// A model id that may name a folder directly inside the models folder: one plain path component.
bool isPlainFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

const QString kDefaultIncomplete = QStringLiteral(
    "Download incomplete — some files could not be saved. Check your connection and try again.");
const QString kMlxUnsupported = QStringLiteral("MLX models are not supported on Linux.");
}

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
    say(QStringLiteral("Model hub downloads directory: ") + LogText::place(m_mlxCacheDirectory));
    say(QStringLiteral("HuggingFace cache directory: ") + LogText::place(m_huggingFaceCacheDirectory));

    // Trash folders left by earlier purges (second level of the MLX cache only).
    const QString mlxCache = m_mlxCacheDirectory;
    (void)QtConcurrent::run(WorkPool::instance(), [mlxCache] {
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
    if (QFileInfo(m_modelsDirectory).isDir()) {
        // Counts only: the folder may hold files the user put there and named.
        const QFileInfoList entries = QDir(m_modelsDirectory).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const auto folders = std::count_if(entries.begin(), entries.end(), [](const QFileInfo& e) { return e.isDir(); });
        say(QStringLiteral("Directory contents: %1 entries (%2 folders, %3 files)").arg(entries.size()).arg(folders).arg(entries.size() - folders));
    }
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
        auto* delegate = new ModelDownloadDelegate(url, destination, this, m_clock);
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
