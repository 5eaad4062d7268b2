#pragma once
// Writing one study record into its note: the note is read again by its id, only its tool
// outputs change, and the store saves them. What the user must hear of it comes back as text.

#include "Notes/NoteStore.h"
#include "Study/Records/ToolID.h"

#include <optional>

namespace StudyRecordStore {

struct Outcome {
    bool stored = false;
    bool noteGone = false;
    /// What to tell the user: why it was not stored, or where unreadable earlier records went.
    QString message;
};

/// The message for a write that kept unreadable earlier records aside.
QString setAsideMessage(const QString& path);
QString noteGoneMessage();

template <class Record>
Outcome store(NoteStore& notes, qint64 persistentId, const Record& record, ToolID tool)
{
    std::optional<std::expected<Meeting::ToolOutputWrite, QString>> written;
    Outcome outcome;
    if (!notes.update(persistentId, [&](Meeting& note) { written = note.setToolOutput(record, tool); })) {
        outcome.noteGone = true;
        outcome.message = noteGoneMessage();
        return outcome;
    }
    if (!written || !*written) {
        outcome.message = written ? written->error() : QString();
        return outcome;
    }
    outcome.stored = true;
    if ((*written)->setAsidePath)
        outcome.message = setAsideMessage(*(*written)->setAsidePath);
    return outcome;
}

}
