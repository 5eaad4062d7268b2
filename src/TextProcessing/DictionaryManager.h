#pragma once
// The personal dictionary: corrections applied to every dictation, kept in "dictionary.json" in
// the data folder and synced to the user's other computers (`syncManager`). Main thread only.
//
// The file is written whole (temporary file, then rename) after every change. Reading skips
// records that do not decode instead of dropping the whole list; the original file is then kept
// aside, and a file that is not a JSON array at all is moved aside, so no entry is ever lost by
// writing the list back.

#include <QObject>
#include <memory>

class Clock;
#include "TextProcessing/DictionaryEntry.h"
#include "TextProcessing/PersonalRecordList.h"

class CloudKeyValueStore;
class DebugConsole;
class DictionarySyncManager;

class DictionaryManager : public QObject {
    Q_OBJECT
public:
    /// `store` null: no sync. The sync manager is created (and its first merge run) here.
    DictionaryManager(QString storagePath, CloudKeyValueStore* store, Clock& clock, DebugConsole& debug, QObject* parent = nullptr);
    ~DictionaryManager() override;
    /// `<data folder>/dictionary.json` over the default key-value store.
    static DictionaryManager& shared();

    const QList<DictionaryEntry>& entries() const { return m_list.records(); }
    QString storageURL() const { return m_list.path(); }
    DictionarySyncManager& syncManager() { return *m_sync; }

    /// Appends a copy stamped now (no check for an existing id), writes, pushes.
    void addEntry(const DictionaryEntry& entry);
    /// Replaces the first entry with the same id by a copy stamped now, writes, pushes; nothing
    /// when the id is not in the list.
    void updateEntry(const DictionaryEntry& entry);
    /// Removes every entry with the entry's id, records the deletion for sync (also when nothing
    /// was removed), writes, pushes.
    void deleteEntry(const DictionaryEntry& entry);

    /// Applies the enabled entries in list order; each sees the output of the ones before.
    QString applyCorrections(const QString& text) const;

    /// The list a sync merge produced: replaces `entries` and writes the file.
    void replaceEntries(const QList<DictionaryEntry>& entries);

signals:
    void entriesChanged();

private:
    PersonalRecordList<DictionaryEntry> m_list;
    std::unique_ptr<DictionarySyncManager> m_sync;
};
