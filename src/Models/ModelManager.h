#pragma once
// The model store and its download engine: where every kind of model lives on disk, whether a
// catalogue model is completely present, the per-model download logs, and the downloads
// themselves (start, progress, stall warning, cancel, restart, delete, disk usage).
//
// On disk (AppPaths::dataFolder() is ".../Halcyra"):
//   modelsDirectory            <data>/Models/<model id>/<required files>
//   speechToolkitModelsRoot    <data>/../SpeechToolkit/Models/<folder by id>/<required files>
//                              (Parakeet and Nemotron: the speech engines read them there)
//   mlxCacheDirectory          <data>/MLXModels/models/mlx-community (no MLX runtime on Linux)
//   huggingFaceCacheDirectory  <cache>/../huggingface/models (read only: voice-clone models)
//
// Files arrive as "<name>.part" and are renamed when whole. The store runs on the main thread;
// each file's transfer runs on the download thread (Models/ModelDownloadDelegate.h). Trace lines
// go to standard output with the "[ModelManager]" prefix; the download log is what the model
// screens show.
//
// For the speech engines: `ensureModelFiles(id, progress, done)` fetches whatever files of a
// catalogue model are missing (or answers at once when all are there) and hands back the folder
// that holds them; `installedModelFolder(id)` answers without fetching.

#include "Base/AppStateTypes.h"
#include "Models/LatestReports.h"
#include "Models/ModelDefinition.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "Platform/ClockFwd.h"

class SettingsStore;
class ModelDownloadDelegate;

class ModelManager : public QObject {
    Q_OBJECT
public:
    struct DownloadLogEntry {
        enum class Level { info, warning, error };
        QUuid id;
        QDateTime timestamp;
        Level level = Level::info;
        QString message;
        static QString rawValue(Level level);
        static std::optional<Level> levelFromRawValue(const QString& raw);
    };

    struct ModelLoadingState {
        enum class Kind { notLoaded, loading, loaded, error };
        Kind kind = Kind::notLoaded;
        QString message; ///< for `error`
        bool operator==(const ModelLoadingState&) const = default;
    };

    /// An error of the domain "ModelManager".
    struct DownloadError {
        int code = 0;
        QString description;
        bool operator==(const DownloadError&) const = default;
    };

    struct DownloadTask {
        enum class DownloadStatus { downloading, paused, completed, failed };
        QString id;
        QString modelId;
        qint64 bytesDownloaded = 0;
        qint64 totalBytes = 0;
        DownloadStatus status = DownloadStatus::downloading;
        std::optional<DownloadError> error; ///< set with `failed`
    };

    using ProgressHandler = std::function<void(const DownloadProgress&)>;

    explicit ModelManager(SettingsStore& settings, Clock& clock = sharedClock(), QObject* parent = nullptr);
    ~ModelManager() override;
    static ModelManager& shared();

    // ---- published state ----
    QSet<QString> downloadedModels() const { return m_downloadedModels; }
    QMap<QString, DownloadTask> activeDownloads() const { return m_activeDownloads; }
    QMap<QString, ModelLoadingState> modelLoadingStates() const { return m_modelLoadingStates; }
    QMap<QString, QList<DownloadLogEntry>> downloadLogs() const { return m_downloadLogs; }
    QList<DownloadLogEntry> downloadLog(const QString& modelId) const { return m_downloadLogs.value(modelId); }
    void setModelLoadingState(const QString& modelId, const ModelLoadingState& state);

    // ---- folders ----
    QString modelsDirectory() const { return m_modelsDirectory; }
    /// The folder of the models kept under their id (Whisper, Kokoro, GGUF): `<data>/Models`.
    static QString defaultModelsDirectory();
    QString mlxCacheDirectory() const { return m_mlxCacheDirectory; }
    QString huggingFaceCacheDirectory() const { return m_huggingFaceCacheDirectory; }
    static QString mlxModelsRootDirectory();
    static QString speechToolkitModelsRoot();
    static QStringList speechToolkitDirectories(const QString& modelId);
    /// Where the files of `modelId` are fetched to: the first speech-toolkit folder for Parakeet
    /// and Nemotron ids, else `modelsDirectory/<id>`.
    QString modelFolder(const QString& modelId) const;
    /// The folder that holds a complete copy of the model, if any (no fetching).
    std::optional<QString> installedModelFolder(const QString& modelId) const;

    // ---- presence ----
    bool isModelDownloaded(const QString& modelId) const;
    bool isVoiceCloneModelDownloaded(const QString& modelId) const;
    bool speechToolkitModelExists(const QString& modelId) const;
    void rescanDownloadedModels();
    void updateDownloadedModels();

    // ---- logs and partial files ----
    void appendDownloadLog(const QString& modelId, DownloadLogEntry::Level level, const QString& message);
    /// Throws away unfinished files: the ".part" files of the model's folder (whole files stay)
    /// and, for MLX entries, the hub client's partial folder (renamed aside, deleted in the background).
    void purgePartialDownload(const QString& modelId);

    static QString formattedSize(qint64 bytes);
    static qint64 directorySize(const QString& folder);

    // ---- downloads ----
    /// Runs one download to its end. `handler` gets every report; `finished` runs once when the
    /// run has stopped (after its final report, or without one when it was cancelled).
    void downloadModel(const QString& modelId, ProgressHandler handler, std::function<void()> finished = {});
    /// For the engines: makes sure every file of `modelId` is present, fetching what is missing,
    /// then gives the folder that holds them (or the failure text).
    void ensureModelFiles(const QString& modelId, ProgressHandler progress,
                          std::function<void(const std::expected<QString, QString>&)> done);
    /// A file of a model kept outside the catalogue (the diarization models of the speech
    /// toolkit): the address it comes from and its name in the model's folder (a plain name).
    struct ToolkitFile {
        QString name;
        QString url;
    };
    /// The same for such a model: every missing file of `files` is fetched into `folder` (the
    /// run, its progress and its log go under `runId`); `done` gets the folder when each file is
    /// there, else the failure text naming the first missing file.
    void ensureToolkitFiles(const QString& runId, const QString& folder, const QList<ToolkitFile>& files, ProgressHandler progress,
                            std::function<void(const std::expected<QString, QString>&)> done);
    using FilesDone = std::function<void(const std::expected<QString, QString>&)>;
    /// From a worker thread: runs `start` on the main thread (where the downloads live) and
    /// waits for what it reports to its completion; a failure on the main thread itself, before
    /// the app runs, or while it quits.
    static std::expected<QString, QString> awaitFromWorker(std::function<void(FilesDone)> start);
    bool isCancelled(const QString& modelId) const;
    bool isRunning(const QString& modelId) const { return m_runs.contains(modelId); }

    void startDownload(const QString& modelId, bool restart = false);
    void handleDownloadProgress(const DownloadProgress& progress);
    void cancelDownload(const QString& modelId);
    void restartDownload(const QString& modelId);
    /// Deletes a catalogue model, or a folder directly inside the models folder named by `modelId`.
    /// Other ids (paths, "..", unknown names) are refused with a printed line. The model's place
    /// in the downloaded set is taken from the disk afterwards, so files that could not be removed
    /// keep it listed; the answer is the failure text then.
    std::expected<void, QString> deleteModel(const QString& modelId);
    bool deleteSpeechToolkitModel(const QString& modelId);
    /// Removes one file or folder (recursively); false when anything stayed. Tests put a
    /// failing one here.
    using PathRemover = std::function<bool(const QString& path)>;
    void setPathRemover(PathRemover remover) { m_pathRemover = std::move(remover); }
    static bool removePath(const QString& path);
    qint64 totalDiskUsage() const;

    void startStuckDetection(const QString& modelId);
    void stopStuckDetection(const QString& modelId);
    void checkForStuckDownload(const QString& modelId);
    bool hasStuckDetection(const QString& modelId) const { return m_stuckDetectionTimers.contains(modelId); }
    std::optional<QDateTime> lastProgressTime(const QString& modelId) const;

    static QString notAvailableText();
    static constexpr int maxLogEntries = 20;
    static constexpr int stuckThresholdSeconds = 30;
    static constexpr int stuckCheckIntervalMs = 5000;

    /// What `startDownload` runs for a model; `downloadModel` unless a test puts a stand-in here.
    using DownloadRunner = std::function<void(const QString& modelId, ProgressHandler handler)>;
    void setDownloadRunner(DownloadRunner runner) { m_downloadRunner = std::move(runner); }
    SettingsStore& settings() const { return m_settings; }

signals:
    void downloadedModelsChanged();
    void activeDownloadsChanged();
    void modelLoadingStatesChanged();
    void downloadLogsChanged(const QString& modelId);
    /// A model's files were removed; engines holding it should unload it.
    void modelDeleted(const QString& modelId);

private:
    struct Run;
    void setDownloaded(const QString& modelId, bool present);
    void runFileBranch(const std::shared_ptr<Run>& run);
    void nextFile(const std::shared_ptr<Run>& run);
    void finishRun(const std::shared_ptr<Run>& run);
    void stopRun(const std::shared_ptr<Run>& run);
    void failAtOnce(const std::shared_ptr<Run>& run, const QString& text);
    void cleanupDownloadState(const QString& modelId, const std::shared_ptr<Run>& run);
    /// Any thread: `progress` applied on this object's thread (running reports coalesced).
    void queueProgress(const DownloadProgress& progress, quint64 generation);
    void applyProgress(const DownloadProgress& progress, quint64 generation);
    QString folderToDelete(const QString& modelId) const;
    QString mlxModelFolder(const ModelDefinition& entry) const;
    bool requiredFilesPresent(const QString& folder, const QStringList& files, bool print) const;
    std::optional<ModelDefinition> entry(const QString& modelId) const;

    SettingsStore& m_settings;
    Clock& m_clock;

    QString m_modelsDirectory;
    QString m_mlxCacheDirectory;
    QString m_huggingFaceCacheDirectory;

    QSet<QString> m_downloadedModels;
    QMap<QString, DownloadTask> m_activeDownloads;
    QMap<QString, ModelLoadingState> m_modelLoadingStates;
    QMap<QString, QList<DownloadLogEntry>> m_downloadLogs;

    QHash<QString, std::shared_ptr<Run>> m_runs;             ///< the run of each model now downloading
    QHash<QString, quint64> m_startedGenerations;            ///< startDownload's current run per model
    LatestReports<std::pair<DownloadProgress, quint64>> m_progressReports; ///< running reports not applied yet
    QHash<QString, QDateTime> m_lastProgressTime;
    QHash<QString, ClockTimerId> m_stuckDetectionTimers;
    quint64 m_nextGeneration = 1;
    DownloadRunner m_downloadRunner;
    PathRemover m_pathRemover;
};
