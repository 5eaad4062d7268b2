#pragma once
// Watches the record store's cloud import activity during the launch wait: the time of the
// last import event and whether an import has finished. A mirroring engine reports its import
// events through `CloudKitImportTracker::events()`; Linux has none, so no event ever arrives
// and the wait (which only runs with a cloud-mirrored store) would simply time out.

#include <QDateTime>
#include <QMutex>
#include <QObject>

class CloudKitImportEvents : public QObject {
    Q_OBJECT
signals:
    /// An import started (`finished` false) or ended, successfully or not (`finished` true).
    void importEvent(bool finished);
};

class CloudKitImportTracker {
public:
    /// The process-wide source of import events.
    static CloudKitImportEvents& events();

    void record(bool finished, double nowSeconds);
    bool sawFinishedImport() const;
    double lastActivity() const; ///< monotonic seconds of the last event; -inf before any

private:
    mutable QMutex m_lock;
    bool m_sawFinishedImport = false;
    double m_lastActivity = -1e300;
};
