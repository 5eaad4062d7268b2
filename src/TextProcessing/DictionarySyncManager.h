#pragma once
// Syncs the personal dictionary through the cloud key-value store under "SyncedDictionary_v1"
// (the list as JSON text) and "DeletedDictionaryIDs_v1" (tombstones). See ListSyncManager.

#include "TextProcessing/DictionaryEntry.h"
#include "TextProcessing/ListSyncManager.h"

class DictionaryManager;

struct DictionarySyncTraits {
    using Owner = DictionaryManager;
    using Record = DictionaryEntry;
    using Syncable = SyncableDictionaryEntry;
    static QString listKey() { return QStringLiteral("SyncedDictionary_v1"); }
    static QString tombstoneKey() { return QStringLiteral("DeletedDictionaryIDs_v1"); }
    static const QList<DictionaryEntry>& records(const DictionaryManager& owner);
    static void replaceAndWrite(DictionaryManager& owner, const QList<DictionaryEntry>& merged);
    static QUuid idOf(const DictionaryEntry& entry) { return entry.id; }
    static QUuid idOf(const SyncableDictionaryEntry& record) { return record.record.id; }
};

class DictionarySyncManager : public ListSyncManager<DictionarySyncTraits> {
public:
    using ListSyncManager::ListSyncManager;
};
