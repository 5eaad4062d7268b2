#include "Server/ExtensionsManager.h"

#include "Platform/LogText.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/BackgroundWork.h"
#include "Platform/Clock.h"
#include "Platform/PrivateFile.h"
#include "Platform/SettingsStore.h"
#include "Server/SettingsTable.h"
#include "Platform/SharedRegistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>

using Level = DebugConsole::LogLevel;

namespace {
constexpr auto kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr auto kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;

bool writeWhole(const QString& path, const QByteArray& bytes, QFile::Permissions permissions, QString* error)
{
    auto written = PrivateFile::write(path, bytes, permissions);
    if (!written)
        *error = written.error();
    return written.has_value();
}
}

QString ExtensionError::description() const
{
    switch (kind) {
    case Kind::notInCatalog: return QStringLiteral("Unknown extension: %1").arg(subject);
    case Kind::notInstalled: return QStringLiteral("The extension %1 is not installed.").arg(subject);
    case Kind::unavailable: return detail;
    case Kind::toolMissing:
        return QStringLiteral("%1 was not found on this system. Install the Debian package \"%2\" (sudo apt install %2), then try again.")
            .arg(subject, detail);
    case Kind::downloadFailed: return QStringLiteral("The download of %1 failed: %2").arg(subject, detail);
    case Kind::checksumMismatch:
        return QStringLiteral("The download of %1 did not match its pinned SHA-256 checksum; nothing was installed.").arg(subject);
    case Kind::writeFailed: return QStringLiteral("Could not write the files of %1: %2").arg(subject, detail);
    case Kind::updateScriptChanged:
        return QStringLiteral("The update script of %1 is not the one this app installed; it was not run. Reinstall the extension.").arg(subject);
    case Kind::updateFailed: return QStringLiteral("Update failed") + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
    }
    return {};
}

ExtensionsManager::ExtensionsManager() : ExtensionsManager(Dependencies{}) {}

ExtensionsManager::ExtensionsManager(Dependencies c, QObject* parent)
    : QObject(parent), m_folder(c.folder.isEmpty() ? AppPaths::dataSubfolder(QStringLiteral("Extensions")) : c.folder),
      m_toolFolders(c.toolFolders), m_which(c.which), m_catalogue(std::move(c.catalogue)),
      m_settings(c.settings ? *c.settings : SettingsStore::shared()), m_clock(c.clock ? *c.clock : Clock::shared())
{
    if (m_toolFolders.isEmpty())
        m_toolFolders = {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"),
                         QStringLiteral("/opt/local/bin"), QDir::home().filePath(QStringLiteral(".local/bin"))};
    if (!m_catalogue)
        m_catalogue = [](const QString& id) { return ExtensionManifest::find(id); };
}

ExtensionsManager& ExtensionsManager::shared()
{
    return SharedRegistry::get<ExtensionsManager>([] {
        auto manager = std::make_unique<ExtensionsManager>();
        ExtensionsManager* raw = manager.get();
        QMetaObject::invokeMethod(raw, [raw] { raw->prepare(); }, Qt::QueuedConnection);
        return manager;
    });
}

void ExtensionsManager::log(const QString& message, int level) const
{
    DebugConsole::shared().log(message, Level(level), QStringLiteral("Extensions"));
}

QStringList ExtensionsManager::installedIds() const
{
    QStringList ids;
    for (const Extension& e : m_installed)
        ids << e.id;
    return ids;
}

std::optional<ExtensionManifest> ExtensionsManager::catalogueEntry(const QString& id) const { return m_catalogue(id); }

void ExtensionsManager::setState(const QString& id, ExtensionInstallState state)
{
    m_states.insert(id, std::move(state));
    emit installStatesChanged();
}

void ExtensionsManager::prepare()
{
    if (QDir().mkpath(m_folder))
        QFile::setPermissions(m_folder, kOwnerOnlyFolder);
    scanExtensions();
    const auto last = m_settings.lookup(Settings::extensionLastUpdateCheck);
    const QDateTime now = m_clock.now();
    if (!last || last->secsTo(now) >= updateCheckInterval.count()) {
        log(QStringLiteral("Running weekly extension update check"), int(Level::info));
        m_settings.set(Settings::extensionLastUpdateCheck, now);
    }
}

void ExtensionsManager::scanExtensions()
{
    m_isScanning = true;
    QList<Extension> found;
    QDir dir(m_folder);
    if (!dir.exists() || !dir.isReadable()) {
        log(QStringLiteral("Could not read extensions directory"), int(Level::warning));
    } else {
        // Hidden entries are skipped; the order is the folder names'.
        for (const QFileInfo& info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            QFile file(QDir(info.filePath()).filePath(QStringLiteral("manifest.json")));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
            auto extension = doc.isObject() ? Extension::fromJson(doc.object()) : std::unexpected(error.errorString());
            if (!extension || extension->id != info.fileName()) {
                log(QStringLiteral("Skipped extension folder %1: its manifest is not valid").arg(info.fileName()), int(Level::warning));
                continue;
            }
            extension->folder = info.filePath();
            found << *extension;
        }
    }
    m_installed = found;
    for (const Extension& e : m_installed)
        if (!m_states.contains(e.id) || m_states[e.id].phase != ExtensionInstallState::Phase::installed)
            m_states.insert(e.id, {ExtensionInstallState::Phase::installed, 1.0, {}});
    m_lastScanDate = m_clock.now();
    m_isScanning = false;
    log(QStringLiteral("Scan complete. Found %1 extension(s)").arg(m_installed.size()), int(Level::info));
    emit installedExtensionsChanged();
    emit installStatesChanged();
}

std::optional<QString> ExtensionsManager::findSystemTool(const QString& name) const { return systemToolFinder()(name); }

ExtensionsManager::ToolFinder ExtensionsManager::systemToolFinder() const
{
    return [folders = m_toolFolders, which = m_which](const QString& name) -> std::optional<QString> {
        const auto log = [](const QString& message) { DebugConsole::shared().log(message, Level::info, QStringLiteral("Extensions")); };
        if (name.isEmpty() || name.contains(QLatin1Char('/')))
            return std::nullopt;
        for (const QString& folder : folders) {
            const QFileInfo info(QDir(folder).filePath(name));
            if (info.isFile() && info.isExecutable()) {
                log(QStringLiteral("Found system-installed %1 at %2").arg(name, LogText::place(info.filePath())));
                return info.filePath();
            }
        }
        QProcess lookup;
        lookup.setStandardErrorFile(QProcess::nullDevice());
        lookup.start(which, {name});
        if (!lookup.waitForFinished(10000) || lookup.exitStatus() != QProcess::NormalExit || lookup.exitCode() != 0)
            return std::nullopt;
        const QString path = QString::fromUtf8(lookup.readAllStandardOutput()).trimmed();
        if (path.isEmpty())
            return std::nullopt;
        log(QStringLiteral("Found system-installed %1 via which: %2").arg(name, path));
        return path;
    };
}

std::expected<void, ExtensionError> ExtensionsManager::writeExtension(const ExtensionManifest& entry, const QString& executable)
{
    const QString folder = QDir(m_folder).filePath(entry.id);
    QString error;
    if (!QDir().mkpath(folder))
        return std::unexpected(ExtensionError{ExtensionError::Kind::writeFailed, entry.name, QStringLiteral("could not create the folder")});
    QFile::setPermissions(folder, kOwnerOnlyFolder);
    Extension extension;
    static_cast<ExtensionManifest&>(extension) = entry;
    extension.executable = executable;
    if (!entry.updateScript.isEmpty()
        && !writeWhole(QDir(folder).filePath(QStringLiteral("update.sh")), entry.updateScript.toUtf8(), kOwnerOnlyFile, &error))
        return std::unexpected(ExtensionError{ExtensionError::Kind::writeFailed, entry.name, error});
    if (!writeWhole(QDir(folder).filePath(QStringLiteral("manifest.json")), QJsonDocument(extension.toJson()).toJson(), kOwnerOnlyFile, &error))
        return std::unexpected(ExtensionError{ExtensionError::Kind::writeFailed, entry.name, error});
    return {};
}

void ExtensionsManager::installExtension(const QString& id, Done done)
{
    const auto entry = catalogueEntry(id);
    if (!entry) {
        done(std::unexpected(ExtensionError{ExtensionError::Kind::notInCatalog, id, {}}));
        return;
    }
    log(QStringLiteral("Installing extension: ") + entry->name, int(Level::info));
    setState(id, {ExtensionInstallState::Phase::downloading, 0, {}});
    if (entry->unavailableReason) {
        finishInstall(*entry, std::unexpected(ExtensionError{ExtensionError::Kind::unavailable, entry->name, *entry->unavailableReason}), done);
        return;
    }
    // The tool is looked for on the work pool: `which` is a process of its own, waited for up
    // to 10 s, and the main thread never waits for it. The entry shows it is installing meanwhile.
    BackgroundWork::run<std::optional<QString>>(this, [find = systemToolFinder(), name = entry->systemTool] { return find(name); },
                                                [this, entry = *entry, done](std::optional<QString> tool) {
        if (tool) {
            finishInstall(entry, writeExtension(entry, *tool), done);
            return;
        }
        if (!entry.downloadUrl.isEmpty() && !entry.downloadSha256.isEmpty()) {
            download(entry, 1, done);
            return;
        }
        finishInstall(entry, std::unexpected(ExtensionError{ExtensionError::Kind::toolMissing, entry.systemTool, entry.debianPackage}), done);
    });
}

void ExtensionsManager::download(const ExtensionManifest& entry, int attempt, Done done)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(entry.downloadUrl)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, entry, attempt, done] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError) {
            if (attempt < downloadAttempts) {
                download(entry, attempt + 1, done);
                return;
            }
            finishInstall(entry, std::unexpected(ExtensionError{ExtensionError::Kind::downloadFailed, entry.name, reply->errorString()}), done);
            return;
        }
        const QByteArray bytes = reply->readAll();
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        if (digest.compare(entry.downloadSha256, Qt::CaseInsensitive) != 0) {
            log(QStringLiteral("Refused the download of %1: checksum mismatch").arg(entry.id), int(Level::error));
            finishInstall(entry, std::unexpected(ExtensionError{ExtensionError::Kind::checksumMismatch, entry.name, {}}), done);
            return;
        }
        const QString folder = QDir(m_folder).filePath(entry.id);
        const QString binary = QDir(folder).filePath(QStringLiteral("bin/") + QFileInfo(QUrl(entry.downloadUrl).path()).fileName());
        QString error;
        if (!QDir().mkpath(QFileInfo(binary).path()) || !writeWhole(binary, bytes, kOwnerOnlyFile | QFile::ExeOwner, &error)) {
            QDir(folder).removeRecursively();
            finishInstall(entry, std::unexpected(ExtensionError{ExtensionError::Kind::writeFailed, entry.name, error}), done);
            return;
        }
        auto written = writeExtension(entry, binary);
        if (!written)
            QDir(folder).removeRecursively();
        finishInstall(entry, written, done);
    });
}

void ExtensionsManager::finishInstall(const ExtensionManifest& entry, std::expected<void, ExtensionError> outcome, const Done& done)
{
    if (outcome) {
        setState(entry.id, {ExtensionInstallState::Phase::installed, 1.0, {}});
        scanExtensions();
        log(QStringLiteral("Extension installed successfully: ") + entry.name, int(Level::success));
    } else {
        setState(entry.id, {ExtensionInstallState::Phase::failed, 0, outcome.error().description()});
        log(QStringLiteral("Failed to install extension %1").arg(entry.id), int(Level::error));
    }
    done(outcome);
}

void ExtensionsManager::updateExtension(const QString& id, UpdateDone done)
{
    const auto installed = std::find_if(m_installed.cbegin(), m_installed.cend(), [&](const Extension& e) { return e.id == id; });
    if (installed == m_installed.cend()) {
        done(std::unexpected(ExtensionError{ExtensionError::Kind::notInstalled, id, {}}));
        return;
    }
    const Extension extension = *installed;
    log(QStringLiteral("Updating extension: ") + extension.name, int(Level::info));
    setState(id, {ExtensionInstallState::Phase::updating, 0.5, {}});
    QPointer<ExtensionsManager> self(this);
    auto fail = [self, id, done](ExtensionError error) {
        if (self)
            self->setState(id, {ExtensionInstallState::Phase::failed, 0, QStringLiteral("Update failed")});
        done(std::unexpected(error));
    };
    // Only the catalogue's own script runs: the file in the folder is user-writable.
    const QString script = QDir(extension.folder).filePath(QStringLiteral("update.sh"));
    QFile file(script);
    const auto entry = catalogueEntry(id);
    if (!entry || entry->updateScript.isEmpty() || !file.open(QIODevice::ReadOnly) || file.readAll() != entry->updateScript.toUtf8()) {
        log(QStringLiteral("Refused the update script of %1: it is not the catalogue's").arg(id), int(Level::error));
        fail({ExtensionError::Kind::updateScriptChanged, extension.name, {}});
        return;
    }
    auto* process = new QProcess(this);
    process->setWorkingDirectory(extension.folder);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    struct Run {
        Clock::TimerId limit = 0;
        bool timedOut = false;
        bool ended = false;
    };
    auto run = std::make_shared<Run>();
    auto end = [self, process, run, extension, fail, done](std::optional<ExtensionError> failure) {
        if (run->ended)
            return;
        run->ended = true;
        process->deleteLater();
        if (!self)
            return;
        self->m_clock.cancel(run->limit);
        if (failure)
            return fail(*failure);
        self->setState(extension.id, {ExtensionInstallState::Phase::installed, 1.0, {}});
        self->scanExtensions();
        done(self->updateReport(extension));
    };
    connect(process, &QProcess::finished, this, [end, run, extension](int code, QProcess::ExitStatus status) {
        if (run->timedOut)
            return end(ExtensionError{ExtensionError::Kind::updateFailed, extension.name, QStringLiteral("the update took too long")});
        if (status != QProcess::NormalExit || code != 0)
            return end(ExtensionError{ExtensionError::Kind::updateFailed, extension.name, {}});
        end(std::nullopt);
    });
    connect(process, &QProcess::errorOccurred, this, [end, extension](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end(ExtensionError{ExtensionError::Kind::updateFailed, extension.name, QStringLiteral("the update could not start")});
    });
    // The clock outlives this manager, and the process goes with the manager: the limit holds
    // the process weakly, so a manager destroyed during an update leaves nothing to kill.
    run->limit = m_clock.singleShot(scriptTimeLimit, [process = QPointer<QProcess>(process), run] {
        if (run->ended || !process)
            return;
        run->timedOut = true;
        process->kill();
    });
    process->start(QStringLiteral("/bin/bash"), {script, extension.executable});
}

QString ExtensionsManager::updateReport(const Extension& extension) const
{
    const bool fromPackages = !extension.debianPackage.isEmpty() && !extension.executable.startsWith(m_folder + QLatin1Char('/'));
    if (fromPackages)
        return QStringLiteral("%1 comes from your system's packages, so your package manager updates it (package \u201C%2\u201D). "
                              "It is still installed at %3.")
            .arg(extension.name, extension.debianPackage, extension.executable);
    return QStringLiteral("%1 is still installed at %2. There is no newer version to fetch.").arg(extension.name, extension.executable);
}

void ExtensionsManager::uninstallExtension(const QString& id)
{
    const QString folder = QDir(m_folder).filePath(id);
    QString error;
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
        error = QStringLiteral("not an extension id");
    else if (!QFileInfo(folder).isDir())
        error = QStringLiteral("no such folder");
    else if (!QDir(folder).removeRecursively())
        error = QStringLiteral("the folder could not be removed");
    if (!error.isEmpty()) {
        log(QStringLiteral("Failed to uninstall extension %1: %2").arg(id, error), int(Level::error));
        return;
    }
    m_installed.removeIf([&](const Extension& e) { return e.id == id; });
    m_states.remove(id);
    log(QStringLiteral("Removed extension: ") + id, int(Level::info));
    emit installedExtensionsChanged();
    emit installStatesChanged();
}

QString ExtensionsManager::totalExtensionsSize() const
{
    qint64 total = 0;
    QDirIterator it(m_folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return QLocale().formattedDataSize(total);
}

#include "moc_ExtensionsManager.cpp"
