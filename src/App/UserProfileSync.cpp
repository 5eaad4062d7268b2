#include "App/UserProfileSync.h"

#include "Platform/Clock.h"
#include "Base/DebugConsole.h"
#include "Platform/CloudKeyValueStore.h"
#include "Platform/SettingsStore.h"
#include "TextProcessing/SettingsTable.h"
#include "App/SettingsTable.h"
#include "Platform/SharedRegistry.h"

#include <QJsonArray>

namespace {
// Keys of the cloud store and the settings they mirror.
struct TextPair {
    const char* cloudKey;
    const Setting<QString>* local;
};
const TextPair kTextPairs[] = {
    {"userName", &Settings::userName},
    {"userContext", &Settings::globalUserContext},
    {"aiCustomInstructions", &Settings::aiCustomInstructions},
};
const QString kListCloudKey = QStringLiteral("primaryUseCases");
const QString kCategory = QStringLiteral("ProfileSync");

std::optional<QStringList> textList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const auto& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        list << item.toString();
    }
    return list;
}
}

UserProfileSyncManager::UserProfileSyncManager(CloudKeyValueStore* store, SettingsStore& defaults, Clock& clock,
                                               DebugConsole& debug, QObject* parent)
    : QObject(parent), m_store(store), m_defaults(defaults), m_clock(clock), m_debug(debug)
{
    pull();
    if (m_store)
        connect(m_store, &CloudKeyValueStore::externallyChanged, this, [this] { pull(); });
    connect(&m_defaults, &SettingsStore::changed, this, [this] {
        if (!m_applyingPull)
            schedulePush();
    });
    if (m_store)
        m_store->synchronize();
}

UserProfileSyncManager::~UserProfileSyncManager()
{
    if (m_pushDebounce)
        m_clock.cancel(m_pushDebounce);
}

UserProfileSyncManager& UserProfileSyncManager::shared()
{
    return SharedRegistry::get<UserProfileSyncManager>([] {
        return std::make_unique<UserProfileSyncManager>(CloudKeyValueStore::defaultStore(), SettingsStore::shared(),
                                                        Clock::shared(), DebugConsole::shared());
    });
}

template <class T>
bool UserProfileSyncManager::applyPulled(const QString& cloudKey, const Setting<T>& local, const std::optional<T>& cloud,
                                         const QJsonValue& synced)
{
    if (!cloud)
        return false;
    m_lastSynced.insert(cloudKey, synced);
    if (m_defaults.value(local) == *cloud)
        return false;
    m_applyingPull = true;
    m_defaults.set(local, *cloud);
    m_applyingPull = false;
    return true;
}

bool UserProfileSyncManager::pullText(const QString& cloudKey, const Setting<QString>& local)
{
    const auto cloud = m_store->string(cloudKey);
    return applyPulled(cloudKey, local, cloud, cloud ? QJsonValue(*cloud) : QJsonValue());
}

bool UserProfileSyncManager::pullList(const QString& cloudKey, const Setting<QStringList>& local)
{
    const auto cloud = textList(m_store->value(cloudKey));
    return applyPulled(cloudKey, local, cloud, cloud ? QJsonValue(QJsonArray::fromStringList(*cloud)) : QJsonValue());
}

bool UserProfileSyncManager::pull()
{
    if (!m_store)
        return false;
    bool wrote = false;
    for (const auto& pair : kTextPairs)
        wrote = pullText(QString::fromLatin1(pair.cloudKey), *pair.local) || wrote;
    wrote = pullList(kListCloudKey, Settings::primaryUseCases) || wrote;
    if (wrote)
        m_debug.log(QStringLiteral("Pulled user profile from iCloud"), DebugConsole::LogLevel::info, kCategory);
    return wrote;
}

void UserProfileSyncManager::schedulePush()
{
    if (m_pushDebounce)
        m_clock.cancel(m_pushDebounce);
    m_pushDebounce = m_clock.singleShot(pushDelay, [this] {
        m_pushDebounce = 0;
        push();
    });
}

bool UserProfileSyncManager::pushValue(const QString& cloudKey, const QJsonValue& local)
{
    // Unchanged since the value last pulled or pushed: the cloud may hold a newer value from
    // another computer that this one has not pulled yet, so leave it.
    const auto last = m_lastSynced.constFind(cloudKey);
    if (last != m_lastSynced.constEnd() && *last == local)
        return false;
    m_lastSynced.insert(cloudKey, local);
    if (m_store->value(cloudKey) == local)
        return false;
    m_store->setValue(cloudKey, local);
    return true;
}

bool UserProfileSyncManager::push()
{
    if (!m_store)
        return false;
    bool wrote = false;
    for (const auto& pair : kTextPairs) {
        const auto local = m_defaults.lookup(*pair.local);
        if (local) // an absent local value never overwrites a synced one
            wrote = pushValue(QString::fromLatin1(pair.cloudKey), *local) || wrote;
    }
    if (const auto list = m_defaults.lookup(Settings::primaryUseCases))
        wrote = pushValue(kListCloudKey, QJsonArray::fromStringList(*list)) || wrote;
    if (wrote) {
        m_store->synchronize();
        m_debug.log(QStringLiteral("Pushed user profile to iCloud"), DebugConsole::LogLevel::info, kCategory);
    }
    return wrote;
}

#include "moc_UserProfileSync.cpp"
