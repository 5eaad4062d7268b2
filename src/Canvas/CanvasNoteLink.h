#pragma once
// A note found by its text id among every stored note, those in the trash included, and
// followed live: `changed` after any change of the notes in the store, and each write reads the
// note again by its id and saves only the fields it changes, so an open canvas never writes an
// older copy of the note over newer edits made elsewhere.

#include "Store/Meeting.h"

#include <QObject>
#include <functional>
#include <optional>

class NoteStore;

class CanvasNoteLink : public QObject {
    Q_OBJECT
public:
    /// `store` must outlive the link.
    CanvasNoteLink(NoteStore& store, QString noteID, QObject* parent = nullptr);

    const QString& noteID() const { return m_noteID; }
    /// The first stored note, in the store's order, whose id is the link's (exact text); none
    /// when no note has it (an empty id included).
    std::optional<Meeting> note() const;
    /// Reads the note again, applies `change` and saves the fields it changed. False when the
    /// note is gone (nothing written).
    bool update(const std::function<void(Meeting&)>& change);
    NoteStore& store() { return m_store; }

signals:
    /// After notes were inserted, changed or deleted.
    void changed();

private:
    NoteStore& m_store;
    QString m_noteID;
};
