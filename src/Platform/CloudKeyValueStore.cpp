#include "Platform/CloudKeyValueStore.h"

#include "Platform/AppPaths.h"
#include "Platform/LogText.h"
#include "Platform/PrivateFile.h"
#include "Platform/SettingsStore.h"
#include "Platform/SettingsTable.h"
#include "Platform/SharedRegistry.h"
#include "Platform/StdoutLog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QThread>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct DefaultStoreHolder {
    std::unique_ptr<CloudKeyValueStore> store;
    DefaultStoreHolder()
    {
        SettingsStore& settings = SettingsStore::shared();
        if (CloudKeyValueStore::isEnabled(settings))
            store = std::make_unique<CloudKeyValueStore>(CloudKeyValueStore::configuredFilePath(settings));
    }
};

void log(const QString& message) { StdoutLog::line(QStringLiteral("CloudKeyValueStore"), message); }

/// What processes writing the same store wait for: a lock file of its own beside it, readable by
/// its owner only and kept in place, locked with flock, which the system lets go of when the
/// holder ends (even by a crash), so no lock is ever left stale.
class SyncLock {
public:
    SyncLock(const QString& path, int waitMs)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            return;
        ::fchmod(m_fd, 0600); // also when an earlier version left it readable by others
        QElapsedTimer waited;
        waited.start();
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited.elapsed() >= waitMs)
                return;
            QThread::msleep(5);
        }
        m_locked = true;
    }
    ~SyncLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // lets go of the lock
    }
    bool locked() const { return m_locked; }

private:
    int m_fd = -1;
    bool m_locked = false;
};
}

CloudKeyValueStore::CloudKeyValueStore(QString filePath, QObject* parent) : QObject(parent), m_path(std::move(filePath))
{
    QJsonObject fromFile;
    if (readFile(fromFile) == ReadResult::Read)
        m_values = fromFile;
    watch();
}

CloudKeyValueStore::~CloudKeyValueStore() = default;

CloudKeyValueStore* CloudKeyValueStore::defaultStore() { return SharedRegistry::get<DefaultStoreHolder>().store.get(); }

QString CloudKeyValueStore::defaultFilePath() { return AppPaths::dataSubfolder(QStringLiteral("CloudKV")) + QStringLiteral("/store.json"); }

bool CloudKeyValueStore::isEnabled(const SettingsStore& settings) { return settings.value(Settings::cloudKeyValueStoreAvailable); }

QString CloudKeyValueStore::configuredFilePath(const SettingsStore& settings)
{
    const QString path = settings.value(Settings::cloudKeyValueStorePath).trimmed();
    return path.isEmpty() ? defaultFilePath() : path;
}

QJsonValue CloudKeyValueStore::value(const QString& key) const { return m_values.value(key); }

std::optional<QString> CloudKeyValueStore::string(const QString& key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<QJsonArray> CloudKeyValueStore::array(const QString& key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isArray())
        return std::nullopt;
    return v.toArray();
}

CloudKeyValueStore::ReadResult CloudKeyValueStore::readFile(QJsonObject& into)
{
    QFile file(m_path);
    if (!file.exists())
        return ReadResult::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("Could not open %1: %2").arg(m_path, file.errorString()));
        return ReadResult::Unreadable; // left in place: it may be readable again later
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString aside = m_path + QStringLiteral(".unreadable-") + QString::number(QDateTime::currentSecsSinceEpoch());
        QFile::rename(m_path, aside);
        log(QStringLiteral("%1 is not a key-value file; kept it as %2").arg(m_path, aside));
        return ReadResult::Unreadable;
    }
    into = doc.object();
    return ReadResult::Read;
}

QStringList CloudKeyValueStore::absorb(const QJsonObject& fromFile)
{
    QStringList changed;
    QSet<QString> keys;
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        keys.insert(it.key());
    for (auto it = fromFile.begin(); it != fromFile.end(); ++it)
        keys.insert(it.key());
    for (const QString& key : keys)
        if (m_values.value(key) != fromFile.value(key))
            changed << key;
    m_values = fromFile;
    changed.sort();
    return changed;
}

void CloudKeyValueStore::announce(const QStringList& keys)
{
    if (keys.isEmpty())
        return;
    QMetaObject::invokeMethod(this, [this, keys] { emit externallyChanged(keys); }, Qt::QueuedConnection);
}

void CloudKeyValueStore::change(const std::function<void(QJsonObject&)>& edit)
{
    if (auto folder = AppPaths::ensureFolder(QFileInfo(m_path).absolutePath()); !folder) {
        m_writeError = folder.error();
        edit(m_values);
        log(m_writeError);
        emit writeFinished(m_writeError);
        return;
    }
    std::optional<SyncLock> lock(std::in_place, m_path + QStringLiteral(".lock"), 3000);
    const bool locked = lock->locked();
    if (!locked)
        log(QStringLiteral("Could not lock %1; writing without the lock").arg(LogText::path(m_path)));

    // Take in what others wrote since we last looked, so their keys survive our write.
    QJsonObject fromFile;
    if (readFile(fromFile) == ReadResult::Read)
        announce(absorb(fromFile));
    edit(m_values);

    const QByteArray bytes = QJsonDocument(m_values).toJson(QJsonDocument::Compact);
    if (auto written = PrivateFile::write(m_path, bytes); !written) {
        m_writeError = written.error();
        log(m_writeError);
    } else {
        m_writeError.clear();
    }
    lock.reset();
    watch();
    emit writeFinished(m_writeError);
}

void CloudKeyValueStore::setValue(const QString& key, const QJsonValue& value)
{
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    change([&](QJsonObject& values) { values.insert(key, value); });
}

void CloudKeyValueStore::setValues(const QJsonObject& values)
{
    change([&](QJsonObject& current) {
        for (auto it = values.begin(); it != values.end(); ++it)
            current.insert(it.key(), it.value());
    });
}

void CloudKeyValueStore::remove(const QString& key)
{
    change([&](QJsonObject& values) { values.remove(key); });
}

bool CloudKeyValueStore::synchronize()
{
    QJsonObject fromFile;
    switch (readFile(fromFile)) {
    case ReadResult::Read: announce(absorb(fromFile)); return true;
    case ReadResult::Missing: return true;
    case ReadResult::Unreadable: return false;
    }
    return false;
}

void CloudKeyValueStore::watch()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    (void)AppPaths::ensureFolder(folder); // so another process's first write is seen
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { fileMayHaveChanged(); });
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { fileMayHaveChanged(); });
    }
    // The file is replaced by rename on every write, so the folder is watched as well and the
    // file is added again whenever it (re)appears.
    if (QFileInfo(folder).isDir() && !m_watcher->directories().contains(folder))
        m_watcher->addPath(folder);
    if (QFileInfo::exists(m_path) && !m_watcher->files().contains(m_path))
        m_watcher->addPath(m_path);
}

void CloudKeyValueStore::fileMayHaveChanged()
{
    watch();
    QJsonObject fromFile;
    const ReadResult read = readFile(fromFile);
    if (read == ReadResult::Unreadable)
        emit readFailed(QStringLiteral("The sync file %1 could not be read").arg(m_path));
    if (read != ReadResult::Read)
        return;
    const QStringList keys = absorb(fromFile);
    if (!keys.isEmpty())
        emit externallyChanged(keys);
}

#include "moc_CloudKeyValueStore.cpp"
