#include "UI/Settings/CloudSyncMonitor.h"

#include "Platform/Clock.h"
#include "Platform/CloudKeyValueStore.h"
#include "Platform/SettingsStore.h"
#include "Platform/SharedRegistry.h"
#include "UI/Kit/SettingsTable.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::optional<QDateTime> storedTime(const SettingsStore& settings, const Setting<double>& key)
{
    const auto seconds = settings.lookup(key);
    if (!seconds)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(*seconds * 1000.0), Qt::UTC);
}
}

CloudSyncMonitor::CloudSyncMonitor(SettingsStore& settings, Clock& clock, CloudKeyValueStore* store, QObject* parent)
    : QObject(parent), m_settings(settings), m_clock(clock), m_store(store)
{
    m_lastImport = storedTime(settings, Settings::cloudSyncLastImport);
    m_lastExport = storedTime(settings, Settings::cloudSyncLastExport);
    if (!store)
        return;
    connect(store, &CloudKeyValueStore::externallyChanged, this, [this] { finished(true, QString()); });
    connect(store, &CloudKeyValueStore::readFailed, this, [this](const QString& error) { finished(true, error); });
    connect(store, &CloudKeyValueStore::writeFinished, this, [this](const QString& error) { finished(false, error); });
}

CloudSyncMonitor& CloudSyncMonitor::shared()
{
    return SharedRegistry::get<CloudSyncMonitor>(
        []() -> std::unique_ptr<CloudSyncMonitor> { return std::make_unique<CloudSyncMonitor>(SettingsStore::shared(), Clock::shared(), CloudKeyValueStore::defaultStore()); });
}

const QStringList& CloudSyncMonitor::appKeys()
{
    static const QStringList keys{QStringLiteral("SyncedDictionary_v1"), QStringLiteral("DeletedDictionaryIDs_v1"),
                                  QStringLiteral("SyncedSnippets_v1"),   QStringLiteral("DeletedSnippetIDs_v1"),
                                  QStringLiteral("userName"),            QStringLiteral("userContext"),
                                  QStringLiteral("aiCustomInstructions"), QStringLiteral("primaryUseCases")};
    return keys;
}

QString CloudSyncMonitor::containerID() const { return m_store ? m_store->filePath() : QString(); }

void CloudSyncMonitor::finished(bool isImport, const QString& error)
{
    // Only a good import or export moves its time; a failed one shows its error.
    if (error.isEmpty()) {
        const QDateTime now = m_clock.now();
        (isImport ? m_lastImport : m_lastExport) = now;
        m_settings.set(isImport ? Settings::cloudSyncLastImport : Settings::cloudSyncLastExport, now.toMSecsSinceEpoch() / 1000.0);
        m_lastError.reset();
    } else {
        m_lastError = error;
    }
    emit changed();
}

void CloudSyncMonitor::checkSyncNow()
{
    m_checking = true;
    m_probeResult.reset();
    m_probeOK = false;
    emit changed();
    const QString path = containerID();
    if (path.isEmpty()) {
        m_probeResult = QStringLiteral("Sync is switched off in this build's settings (\"cloudKeyValueStoreAvailable\").");
    } else if (!QFileInfo::exists(path)) {
        m_probeResult = QStringLiteral("No sync file yet at %1. Nothing has been written from any computer.").arg(path);
    } else {
        QFile file(path);
        QJsonParseError parse{};
        const QJsonDocument doc = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &parse) : QJsonDocument();
        if (!file.isOpen()) {
            m_probeResult = QStringLiteral("The sync file can't be read: %1").arg(file.errorString());
        } else if (!doc.isObject()) {
            m_probeResult = QStringLiteral("The sync file is not a key-value file: %1").arg(parse.errorString());
        } else {
            const QJsonObject values = doc.object();
            int ours = 0;
            for (const QString& key : appKeys())
                ours += values.contains(key) ? 1 : 0;
            if (ours == 0) {
                m_probeResult = QStringLiteral("The sync file holds %1 key(s), but no Quorvel data (dictionary, snippets or profile) yet.")
                                    .arg(values.size());
            } else {
                m_probeOK = true;
                m_probeResult = QStringLiteral("Connected: the sync file holds Quorvel's data (%1 of its %2 keys). Changes from other "
                                               "computers are taken in as soon as the file changes.")
                                    .arg(ours)
                                    .arg(appKeys().size());
            }
        }
    }
    m_checking = false;
    emit changed();
}

#include "moc_CloudSyncMonitor.cpp"
