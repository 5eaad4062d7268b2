#pragma once
// Downloads the starter kit's models one after the other, after the setup has moved on. It is
// owned by the app state's download coordinator, not by the setup's view, so it keeps going when
// the view is gone.

#include <QObject>
#include <QStringList>

class ModelDownloadCoordinator;

class StarterKitDownloader : public QObject {
    Q_OBJECT
public:
    /// Starts (or queues behind a running list) the downloads of `ids`, in order.
    static StarterKitDownloader* start(ModelDownloadCoordinator& downloads, const QStringList& ids);
    bool isRunning() const { return !m_queue.isEmpty() || m_busy; }

signals:
    void finished();

private:
    explicit StarterKitDownloader(ModelDownloadCoordinator& downloads);
    void next();
    ModelDownloadCoordinator& m_downloads;
    QStringList m_queue;
    bool m_busy = false;
};
