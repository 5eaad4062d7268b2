#pragma once
// Keeps four personal settings equal across the user's computers through the cloud key-value
// store: "userName" <-> userName, "userContext" <-> globalUserContext, "aiCustomInstructions"
// <-> aiCustomInstructions, "primaryUseCases" <-> primaryUseCases (a list of text).
//
// Pull (at creation and on every external change of the store): a cloud value that differs
// from the local one is written into the settings. Push (0.4 s after the last settings change):
// a local value goes to the cloud only when it exists and changed since the value last pulled
// or pushed for that key, so an absent local value never overwrites a synced one and a pulled
// value is never echoed back. Main thread only. The launch sequence creates the one instance
// with `UserProfileSyncManager::shared()` and keeps it for the life of the app.

#include <QHash>
#include <QJsonValue>
#include <QObject>

#include "Platform/ClockFwd.h"
#include "Platform/Setting.h"

class CloudKeyValueStore;
class DebugConsole;
class SettingsStore;

class UserProfileSyncManager : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pushDelay{400};

    /// `store` null: the key-value store is not available; nothing is pulled or pushed.
    UserProfileSyncManager(CloudKeyValueStore* store, SettingsStore& defaults, Clock& clock, DebugConsole& debug,
                           QObject* parent = nullptr);
    ~UserProfileSyncManager() override;
    /// The app's instance over `CloudKeyValueStore::defaultStore()` and the shared settings.
    static UserProfileSyncManager& shared();

    /// Copies differing cloud values into the settings. True when something was written.
    bool pull();
    /// Starts (or restarts) the 0.4 s wait before a push.
    void schedulePush();
    /// Copies changed local values to the cloud. True when something was written.
    bool push();
    bool hasPendingPush() const { return m_pushDebounce != 0; }

private:
    bool pullText(const QString& cloudKey, const Setting<QString>& local);
    bool pullList(const QString& cloudKey, const Setting<QStringList>& local);
    /// Keeps what the cloud holds as last synced, then writes it to `local` when it differs.
    template <class T>
    bool applyPulled(const QString& cloudKey, const Setting<T>& local, const std::optional<T>& cloud, const QJsonValue& synced);
    bool pushValue(const QString& cloudKey, const QJsonValue& local);

    CloudKeyValueStore* m_store;
    SettingsStore& m_defaults;
    Clock& m_clock;
    DebugConsole& m_debug;
    ClockTimerId m_pushDebounce = 0;
    bool m_applyingPull = false;
    QHash<QString, QJsonValue> m_lastSynced; ///< per cloud key: the value last pulled or pushed
};
