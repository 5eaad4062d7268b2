#pragma once
// Watches the sync of the shared key-value file (dictionary, snippets and profile): when another
// process rewrote the file the app received changes ("import"), when a write of ours ended the
// app sent them ("export"). The times of the last good import and export survive restarts
// ("cloudSyncLastImport", "cloudSyncLastExport", seconds since 1970); a failed one leaves its
// time alone and shows its error. `checkSyncNow` reads the sync file and says what it holds.
// Notes stay in the local store: there is no cloud account on this system.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <optional>

class Clock;
class CloudKeyValueStore;
class SettingsStore;

class CloudSyncMonitor : public QObject {
    Q_OBJECT
public:
    /// `store` null: the sync is off and nothing is watched.
    CloudSyncMonitor(SettingsStore& settings, Clock& clock, CloudKeyValueStore* store, QObject* parent = nullptr);
    /// The app's monitor, made on first use (the Storage tab's first showing).
    static CloudSyncMonitor& shared();

    /// The sync file's path (shown as the container), empty when the sync is off.
    QString containerID() const;
    std::optional<QDateTime> lastImportDate() const { return m_lastImport; }
    std::optional<QDateTime> lastExportDate() const { return m_lastExport; }
    std::optional<QString> lastEventError() const { return m_lastError; }
    bool isChecking() const { return m_checking; }
    std::optional<QString> probeResult() const { return m_probeResult; }
    bool probeOK() const { return m_probeOK; }

    void checkSyncNow();
    /// The keys of this app in the sync file.
    static const QStringList& appKeys();

signals:
    void changed();

private:
    void finished(bool isImport, const QString& error);

    SettingsStore& m_settings;
    Clock& m_clock;
    QPointer<CloudKeyValueStore> m_store;
    std::optional<QDateTime> m_lastImport;
    std::optional<QDateTime> m_lastExport;
    std::optional<QString> m_lastError;
    bool m_checking = false;
    std::optional<QString> m_probeResult;
    bool m_probeOK = false;
};
