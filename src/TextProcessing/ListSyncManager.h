#pragma once
// The design shared by `DictionarySyncManager` and `SnippetSyncManager`: a list kept equal
// across computers through the cloud key-value store as one JSON text under a list key, with
// the ids of deleted records (tombstones) as an array of texts under a second key.
//
// Merge rules, per record id: a tombstone drops the record everywhere and for good; when both
// sides hold the record, the cloud copy wins only when its `lastModified` is strictly later
// (on equal times each side keeps its own copy); otherwise each side's records are all kept.
// A merge writes back to the store only when the cloud lacks something this side has. A cloud list that cannot be read (one record
// lacking a key or holding a wrong type) leaves the local list as it is; only the cloud's
// tombstones are taken over. Main thread only.
//
// Traits: Owner (a QObject), Record, Syncable, listKey(), tombstoneKey(),
// records(const Owner&), replaceAndWrite(Owner&, QList<Record>), idOf(const Record&),
// idOf(const Syncable&).

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QPointer>
#include <QSet>

#include "Platform/CloudKeyValueStore.h"
#include "Platform/JsonCodec.h"

template <class Traits>
class ListSyncManager {
public:
    using Owner = typename Traits::Owner;
    using Record = typename Traits::Record;
    using Syncable = typename Traits::Syncable;

    /// Loads the tombstones, follows the store's external changes, and runs the first merge.
    /// `store` null: sync is off and the list stays local.
    ListSyncManager(Owner& owner, CloudKeyValueStore* store) : m_owner(&owner), m_ownerAlive(&owner), m_store(store)
    {
        loadDeletedIDs();
        if (m_store) {
            QObject::connect(m_store, &CloudKeyValueStore::externallyChanged, &m_context, [this] { mergeFromCloud(); });
            m_store->synchronize();
        }
        mergeFromCloud();
    }
    virtual ~ListSyncManager() = default;

    CloudKeyValueStore* store() const { return m_store; }
    const QSet<QString>& deletedIDs() const { return m_deletedIDs; }

    /// Remembers a deleted id (upper-case UUID text) and writes the tombstones to the store.
    void recordDeletion(const QUuid& id)
    {
        m_deletedIDs.insert(JsonCodec::uuidText(id));
        if (m_store)
            m_store->setArray(Traits::tombstoneKey(), tombstones());
    }

    /// Writes the owner's whole list and the tombstones to the store.
    void pushToCloud()
    {
        if (!m_ownerAlive || !m_store)
            return;
        QJsonArray records;
        for (const Record& record : Traits::records(*m_owner))
            records.append(Syncable::from(record).toJson());
        const QString text = QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact));
        m_store->setValues(QJsonObject{{Traits::listKey(), text}, {Traits::tombstoneKey(), tombstones()}});
        m_store->synchronize();
    }

    void mergeFromCloud()
    {
        if (!m_ownerAlive)
            return;
        if (!m_store)
            return;
        const QStringList cloudTombstones = textArray(m_store->value(Traits::tombstoneKey()));
        for (const QString& id : cloudTombstones)
            m_deletedIDs.insert(id);
        const auto text = m_store->string(Traits::listKey());
        if (!text)
            return;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isArray())
            return;
        QList<Syncable> cloud;
        for (const QJsonValue& value : doc.array()) {
            auto record = Syncable::fromJson(value);
            if (!record)
                return; // one unreadable record makes the whole cloud list unreadable
            cloud << *record;
        }

        // The cloud's records in the cloud's order, then the records only this computer has (the
        // later of two with one id counts on each side), so computers converge on one order.
        QHash<QUuid, Record> local;
        QList<QUuid> localOrder;
        for (const Record& record : Traits::records(*m_owner)) {
            const QUuid id = Traits::idOf(record);
            if (!local.contains(id))
                localOrder << id;
            local.insert(id, record);
        }
        QHash<QUuid, Syncable> remote;
        QList<QUuid> order;
        for (const Syncable& record : cloud) {
            if (record.isDeleted)
                continue;
            const QUuid id = Traits::idOf(record);
            if (!remote.contains(id))
                order << id;
            remote.insert(id, record);
        }
        for (const QUuid& id : localOrder)
            if (!remote.contains(id))
                order << id;

        // The cloud needs this computer's copy only where it holds something the cloud lacks or
        // has older. Copies of equal time stay as they are on each side and are not pushed, so
        // two computers never take turns overwriting each other's copy.
        bool cloudBehind = QSet<QString>(cloudTombstones.begin(), cloudTombstones.end()) != m_deletedIDs;
        QList<Record> merged;
        for (const QUuid& id : order) {
            const auto mine = local.constFind(id);
            const auto theirs = remote.constFind(id);
            if (m_deletedIDs.contains(JsonCodec::uuidText(id))) {
                cloudBehind = cloudBehind || theirs != remote.constEnd();
                continue;
            }
            if (mine != local.constEnd() && theirs != remote.constEnd()) {
                const Record adopted = theirs->adopted();
                if (adopted.lastModified > mine->lastModified) {
                    merged << adopted;
                } else {
                    cloudBehind = cloudBehind || mine->lastModified > adopted.lastModified;
                    merged << *mine;
                }
            } else if (mine != local.constEnd()) {
                cloudBehind = true;
                merged << *mine;
            } else {
                merged << theirs->adopted();
            }
        }
        Traits::replaceAndWrite(*m_owner, merged);
        if (cloudBehind)
            pushToCloud(); // with the list it writes the merged tombstones
    }

    /// Replaces the tombstones by the store's array (all texts), else empties them.
    void loadDeletedIDs()
    {
        m_deletedIDs.clear();
        if (!m_store)
            return;
        const QJsonValue value = m_store->value(Traits::tombstoneKey());
        for (const QString& id : textArray(value))
            m_deletedIDs.insert(id);
    }

private:
    static QStringList textArray(const QJsonValue& value)
    {
        if (!value.isArray())
            return {};
        QStringList texts;
        for (const QJsonValue& item : value.toArray()) {
            if (!item.isString())
                return {};
            texts << item.toString();
        }
        return texts;
    }
    QJsonArray tombstones() const
    {
        QStringList ids(m_deletedIDs.begin(), m_deletedIDs.end());
        ids.sort();
        return QJsonArray::fromStringList(ids);
    }

    Owner* m_owner;
    QPointer<QObject> m_ownerAlive;
    CloudKeyValueStore* m_store;
    QSet<QString> m_deletedIDs;
    QObject m_context; // ends the store connection with this manager
};
