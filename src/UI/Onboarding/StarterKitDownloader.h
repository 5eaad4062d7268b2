#pragma once
// Downloads the starter kit's models one after the other, after the setup has moved on. It is
// owned by the app state, not by the setup's view, so it keeps going when the view is gone.

#include <QObject>
#include <QStringList>

class AppState;

class StarterKitDownloader : public QObject {
    Q_OBJECT
public:
    /// Starts (or queues behind a running list) the downloads of `ids`, in order.
    static StarterKitDownloader* start(AppState& state, const QStringList& ids);
    bool isRunning() const { return !m_queue.isEmpty() || m_busy; }

signals:
    void finished();

private:
    explicit StarterKitDownloader(AppState& state);
    void next();
    AppState& m_state;
    QStringList m_queue;
    bool m_busy = false;
};
