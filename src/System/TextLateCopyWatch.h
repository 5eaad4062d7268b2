#pragma once
// What follows a copy key whose copy was given up on. The key may still reach the app after the
// wait (a busy desktop, a slow app, an app stopped for a moment): its copy then takes the place
// of the clipboard the user had, which was just put back. For a while after giving up, the
// clipboard's owners are followed (X11: Qt's own change signal, the new owner and its content
// asked on a worker; Wayland: data-control's announced changes, already read in this process)
// and each new content is judged:
// - from the app the key went to (X11: the clipboard's owner; Wayland: the app in front, the
//   only one that may take the clipboard) and carrying what the copy would have read: the late
//   copy. The user's clipboard is put back once more, and the watch ends.
// - anything else (another app, another kind of content): the user's own copy. It is kept, and
//   it is what a late copy coming after it gives way to.
// Content equal to the user's clipboard (a clipboard manager taking it over) is no change.
// At most one watch runs: a new copy key ends the one before. Main thread only; it never waits
// on another process. Lengths only go to the log.

#include "Platform/ClipboardSnapshot.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>

class QMimeData;

class TextLateCopyWatch : public QObject {
public:
    /// What a copy put on the clipboard, as one text ("" for nothing usable).
    using Reader = QString (*)(const QMimeData*);
    using Formats = QList<QPair<QString, QByteArray>>;
    /// How long after giving up a late copy is still answered.
    static constexpr std::chrono::milliseconds limit{10000};

    /// Starts following the clipboard just put back as `saved`, for a copy key sent to
    /// `targetPid`. Ends the watch before it. Does nothing for an empty clipboard (nothing to
    /// lose) or where the clipboard's owners can't be followed (Wayland without data-control).
    static void start(qint64 targetPid, const ClipboardSnapshot& saved, Reader reader);
    /// Ends the watch that runs, if any.
    static void cancel();
    /// Whether a watch runs now.
    static bool isWatching();

private:
    TextLateCopyWatch(qint64 targetPid, const ClipboardSnapshot& saved, Reader reader);
    ~TextLateCopyWatch() override;
    void finish();
    /// X11: the clipboard changed; someone else may own it now.
    void clipboardChanged();
    /// Wayland: waits for data-control to announce (and read) a new owner, or the watch's end.
    void awaitOwner();
    /// Wayland: a new owner announced and read (`inTime`), or the watch's time is up.
    void ownerChanged(bool inTime);
    /// Judges one new content of the clipboard.
    void judge(bool fromTarget, const Formats& formats);
    bool expired() const;

    qint64 m_targetPid;
    ClipboardSnapshot m_saved;
    Reader m_reader;
    QString m_savedRead;
    std::chrono::nanoseconds m_started{};
    quint64 m_generation = 0;   ///< X11: changes of the clipboard seen so far
    quint64 m_ownerChanges = 0; ///< Wayland: data-control's count last judged
    quint64 m_timer = 0;
    QMetaObject::Connection m_changes;
    bool m_finished = false;
    int m_asking = 0; ///< X11: changes whose owner is being asked
    static QPointer<TextLateCopyWatch> s_current;
};
