#pragma once
// Syncs the snippets through the cloud key-value store under "SyncedSnippets_v1" (the list as
// JSON text) and "DeletedSnippetIDs_v1" (tombstones). See ListSyncManager.

#include "TextProcessing/ListSyncManager.h"
#include "TextProcessing/Snippet.h"

class SnippetManager;

struct SnippetSyncTraits {
    using Owner = SnippetManager;
    using Record = Snippet;
    using Syncable = SyncableSnippet;
    static QString listKey() { return QStringLiteral("SyncedSnippets_v1"); }
    static QString tombstoneKey() { return QStringLiteral("DeletedSnippetIDs_v1"); }
    static const QList<Snippet>& records(const SnippetManager& owner);
    static void replaceAndWrite(SnippetManager& owner, const QList<Snippet>& merged);
    static QUuid idOf(const Snippet& snippet) { return snippet.id; }
    static QUuid idOf(const SyncableSnippet& record) { return record.record.id; }
};

class SnippetSyncManager : public ListSyncManager<SnippetSyncTraits> {
public:
    using ListSyncManager::ListSyncManager;
};
