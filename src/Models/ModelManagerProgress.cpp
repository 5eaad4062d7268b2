// The model manager's downloads as they run: starting one, its progress shown in the app state,
// and a download that stops moving found and said so.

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

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {
const QString kMissingOnDisk = QStringLiteral("Download finished but model files are missing on disk. Try Restart Download.");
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
                if (self)
                    self->queueProgress(p, generation);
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
    queueProgress(progress, m_startedGenerations.value(progress.modelId));
}

void ModelManager::queueProgress(const DownloadProgress& progress, quint64 generation)
{
    QPointer<ModelManager> self(this);
    // The running reports that pile up before the loop turns again are applied as one, the latest
    // (a file's transfer reports up to about 30 times a second); the end always comes.
    if (!progress.isComplete && !progress.failureMessage) {
        if (!m_progressReports.put(progress.modelId, {progress, generation}))
            return;
        QMetaObject::invokeMethod(this, [self, id = progress.modelId] {
            if (!self)
                return;
            if (const auto latest = self->m_progressReports.take(id))
                self->applyProgress(latest->first, latest->second);
        }, Qt::QueuedConnection);
        return;
    }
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
