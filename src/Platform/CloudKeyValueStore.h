#pragma once
// The stand-in for a cloud key-value store shared by the user's computers: a JSON object in one
// file (setting "cloudKeyValueStorePath", default `<data folder>/CloudKV/store.json`), read and
// written whole. Point two app instances (or two computers, through any folder-syncing tool) at
// one file and they behave like two machines on one account.
//
// Every change is written at once: under a lock ("<file>.lock", 0600, kept in place; flock, so
// it ends with its holder), the file is read again (so another process's keys are kept), the
// change applied and the file replaced atomically. When another
// process rewrites the file, `externallyChanged(keys)` names the keys whose values differ from
// what this instance held (always delivered from the event loop, never inside a setter).
//
// Whether the app uses the store at all is the setting "cloudKeyValueStoreAvailable" (Bool,
// default true), read once per process; without it `defaultStore()` is null and every user of
// the store works locally only.
//
// A file that cannot be read is kept aside as "<file>.unreadable-<seconds>" and never replaced
// by an empty state.

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QStringList>
#include <optional>

class QFileSystemWatcher;
class SettingsStore;

class CloudKeyValueStore : public QObject {
    Q_OBJECT
public:
    explicit CloudKeyValueStore(QString filePath, QObject* parent = nullptr);
    ~CloudKeyValueStore() override;

    /// The app's store, or null when the store is switched off (read once per process).
    static CloudKeyValueStore* defaultStore();
    static QString defaultFilePath();
    /// What the settings ask for now: whether the app syncs, and through which file. The app's
    /// store took them when it was made; a change is used from the next start.
    static bool isEnabled(const SettingsStore& settings);
    static QString configuredFilePath(const SettingsStore& settings);

    QString filePath() const { return m_path; }

    QJsonValue value(const QString& key) const; ///< undefined when absent
    std::optional<QString> string(const QString& key) const;
    std::optional<QJsonArray> array(const QString& key) const;
    QJsonObject dictionaryRepresentation() const { return m_values; }

    void setValue(const QString& key, const QJsonValue& value);
    void setString(const QString& key, const QString& value) { setValue(key, value); }
    void setArray(const QString& key, const QJsonArray& value) { setValue(key, value); }
    void remove(const QString& key);
    /// Sets several keys in one write.
    void setValues(const QJsonObject& values);

    /// Reads the file again now (changes by others are announced as `externallyChanged`).
    /// False when the file could not be read.
    bool synchronize();
    /// The error text of the last failed write, empty after a good one.
    QString lastWriteError() const { return m_writeError; }

signals:
    void externallyChanged(const QStringList& keys);
    /// A write of ours ended; `error` is empty when the file was replaced.
    void writeFinished(const QString& error);
    /// Another process changed the file and it could not be read.
    void readFailed(const QString& error);

private:
    enum class ReadResult { Missing, Read, Unreadable };
    ReadResult readFile(QJsonObject& into);
    /// Takes in the file's values; returns the keys that changed.
    QStringList absorb(const QJsonObject& fromFile);
    void announce(const QStringList& keys);
    void change(const std::function<void(QJsonObject&)>& edit);
    void watch();
    void fileMayHaveChanged();

    QString m_path;
    QJsonObject m_values;
    QString m_writeError;
    QFileSystemWatcher* m_watcher = nullptr;
};
