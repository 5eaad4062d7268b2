#pragma once
// The shared recorder's recording as the notes see it. A recording started in one note may be
// stopped in another (the recorder belongs to no note): the note that stops it receives the
// file and its length, and the note it was started in gets back the recording and state it had
// before, rather than staying "recording" with the other note's file.

#include "Notes/NoteRecorder.h"
#include "Notes/NoteStore.h"

#include <QObject>
#include <QUrl>
#include <expected>
#include <optional>

class NoteRecordingSession : public QObject {
    Q_OBJECT
public:
    NoteRecordingSession(NoteRecorder& recorder, NoteStore& store, QObject* parent = nullptr);
    static NoteRecordingSession& shared();

    NoteRecorder& recorder() { return m_recorder; }

    /// Starts a recording for note `persistentId`: the note points at the new file and is
    /// "recording". The error is the recorder's.
    std::expected<QString, QString> start(qint64 persistentId);

    struct Stopped {
        QString path;
        double duration = 0;
    };
    /// Stops the recording into note `persistentId`; none when nothing was recording (a note
    /// whose recording never got its sound gets back what it had).
    std::optional<Stopped> stop(qint64 persistentId);

    /// The note the running recording was started in.
    std::optional<qint64> startedIn() const { return m_owner ? std::optional<qint64>(m_owner->persistentId) : std::nullopt; }

private:
    struct Owner {
        qint64 persistentId = 0;
        QString path;
        std::optional<QUrl> audioURL;
        QString processingStateRaw;
        QString processingStatus;
    };
    /// The note gets back what it had before the recording, unless it has changed since.
    void giveBack(const Owner& owner);

    NoteRecorder& m_recorder;
    NoteStore& m_store;
    std::optional<Owner> m_owner;
};
