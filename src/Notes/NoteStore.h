#pragma once
// The notes of the record store: every `Meeting` that is neither in the trash nor archived,
// newest first. Screens hold a note by its persistent id and change it through `update`, which
// reads the stored record again, applies the change and writes back only the fields that
// changed, so work that finishes late never writes an older copy over newer edits.

#include "Store/Meeting.h"

#include <QObject>
#include <functional>
#include <optional>
#include <vector>

class RecordStore;

class NoteStore : public QObject {
    Q_OBJECT
public:
    /// `context` must outlive the store.
    explicit NoteStore(RecordStore& context, QObject* parent = nullptr);
    /// The notes of the app's record store (`ModelContainer::shared()`).
    static NoteStore& shared();

    /// Not trashed, not archived, by `createdAt` newest first.
    std::vector<Meeting> notes() const;
    /// The stored record, trashed or archived ones included; none once it is deleted.
    std::optional<Meeting> note(qint64 persistentId) const;
    bool exists(qint64 persistentId) const { return note(persistentId).has_value(); }

    /// Re-reads the record, applies `change` and writes the changed fields. False (and nothing
    /// written) when the record is gone; a failed write is logged and otherwise ignored.
    bool update(qint64 persistentId, const std::function<void(Meeting&)>& change);
    /// Inserts a new record; its persistent id, or none when the store refused it (logged).
    std::optional<qint64> insert(Meeting note);
    /// Deletes the record (not its recording).
    void remove(qint64 persistentId);

    RecordStore& context() { return m_context; }

signals:
    /// After any `Meeting` record was inserted, changed or deleted.
    void changed();

private:
    RecordStore& m_context;
};
