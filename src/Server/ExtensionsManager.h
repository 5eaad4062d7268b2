#pragma once
// Installs, scans, updates and removes the command-line extensions in
// "<data folder>/Extensions", one folder per extension named by its id with a "manifest.json"
// (and the catalogue's update script as "update.sh"). Main thread only.
//
// Nothing downloaded or written by others runs unchecked: a download is kept only when its
// SHA-256 equals the catalogue's pin, and an update script runs only when its bytes equal the
// catalogue's own for that id, as "/bin/bash FILE <executable>" with a time limit, as a process
// of its own that the main thread never waits for.

#include "Server/ExtensionManifest.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <chrono>
#include <expected>
#include <functional>

class Clock;
class QNetworkAccessManager;
class SettingsStore;

struct ExtensionError {
    enum class Kind { notInCatalog, notInstalled, unavailable, toolMissing, downloadFailed, checksumMismatch, writeFailed, updateScriptChanged, updateFailed };
    Kind kind;
    QString subject; ///< the id, name or tool it is about
    QString detail;
    QString description() const;
};

struct ExtensionInstallState {
    enum class Phase { downloading, updating, installed, failed };
    Phase phase = Phase::installed;
    double progress = 0;
    QString message;
};

class ExtensionsManager : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds updateCheckInterval{604800};
    static constexpr std::chrono::seconds scriptTimeLimit{120};
    static constexpr int downloadAttempts = 3;

    struct Dependencies {
        QString folder;          ///< default: the data folder's "Extensions"
        QStringList toolFolders; ///< default: the usual binary folders and ~/.local/bin
        QString which = QStringLiteral("/usr/bin/which");
        std::function<std::optional<ExtensionManifest>(const QString& id)> catalogue; ///< default: the built-in one
        SettingsStore* settings = nullptr;
        Clock* clock = nullptr;
    };
    explicit ExtensionsManager(Dependencies collaborators, QObject* parent = nullptr);
    ExtensionsManager();
    static ExtensionsManager& shared();

    QString extensionsFolder() const { return m_folder; }
    const QList<Extension>& installedExtensions() const { return m_installed; }
    QStringList installedIds() const;
    const QHash<QString, ExtensionInstallState>& installStates() const { return m_states; }
    bool isScanning() const { return m_isScanning; }
    const std::optional<QDateTime>& lastScanDate() const { return m_lastScanDate; }

    /// Makes the folder, scans it and runs the weekly check (what creation starts).
    void prepare();
    void scanExtensions();
    using Done = std::function<void(std::expected<void, ExtensionError>)>;
    void installExtension(const QString& id, Done done);
    /// What an update did, in the words the alert shows, or why it failed.
    using UpdateDone = std::function<void(std::expected<QString, ExtensionError>)>;
    /// Runs the catalogue's update script of an installed extension in the background (never
    /// on the main thread's time); `done` runs on the main thread.
    void updateExtension(const QString& id, UpdateDone done);
    /// What an update that succeeded did for `extension`: a tool of the system's packages is
    /// updated by the package manager, so the update only checks that it is still in place.
    QString updateReport(const Extension& extension) const;
    void uninstallExtension(const QString& id);
    /// The first executable named `name` in the tool folders, else what `which` finds (a
    /// process waited for up to 10 s: never on the main thread's time where it can be helped).
    std::optional<QString> findSystemTool(const QString& name) const;
    using ToolFinder = std::function<std::optional<QString>(const QString& name)>;
    /// `findSystemTool` for any thread, independent of this object's life.
    ToolFinder systemToolFinder() const;
    /// The size of everything below the extensions folder, as a file-size text.
    QString totalExtensionsSize() const;

signals:
    void installedExtensionsChanged();
    void installStatesChanged();

private:
    std::optional<ExtensionManifest> catalogueEntry(const QString& id) const;
    std::expected<void, ExtensionError> writeExtension(const ExtensionManifest& entry, const QString& executable);
    void download(const ExtensionManifest& entry, int attempt, Done done);
    void finishInstall(const ExtensionManifest& entry, std::expected<void, ExtensionError> outcome, const Done& done);
    void setState(const QString& id, ExtensionInstallState state);
    void log(const QString& message, int level) const;

    QString m_folder;
    QStringList m_toolFolders;
    QString m_which;
    std::function<std::optional<ExtensionManifest>(const QString&)> m_catalogue;
    SettingsStore& m_settings;
    Clock& m_clock;
    QNetworkAccessManager* m_network = nullptr;
    QList<Extension> m_installed;
    QHash<QString, ExtensionInstallState> m_states;
    bool m_isScanning = false;
    std::optional<QDateTime> m_lastScanDate;
};
