#pragma once
// What the notes screens work with: the notes, the shared recording, transcription and summary
// services, the app's pending in-app dictation, and the desktop's dialogs. `shared()` gives the
// app's own; tests replace single members.

#include "Notes/NotePlayer.h"

#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <memory>

class NoteRecordingSession;
class NoteStore;
class NoteSummaryGenerator;
class NoteTranscriber;
class PendingDictation;
class QWidget;

struct NoteScreenServices {
    NoteStore* store = nullptr;
    NoteRecordingSession* recording = nullptr;
    NoteTranscriber* transcriber = nullptr;
    NoteSummaryGenerator* summaries = nullptr;
    /// The app's pending in-app dictation; none: dictation is not taken in.
    PendingDictation* dictation = nullptr;
    /// Where an export goes (a save dialog); empty: cancelled.
    std::function<QString(QWidget* parent, const QString& proposedName, const QString& extension)> chooseExportPath;
    /// A failure the user must see (an alert).
    std::function<void(QWidget* parent, const QString& message)> showError;
    /// A player for a recording.
    std::function<std::expected<std::unique_ptr<NotePlayer>, QString>(const QString& path)> openPlayer;
    /// Runs the continuation once the record store is ready for new records.
    std::function<void(std::function<void()>)> whenStoreReady;
    /// The tags offered when a note is tagged (the list of Settings → Tags); none: nothing offered.
    std::function<QStringList()> suggestedTags;
    /// The Study tab's content for a note; none: the tab says the study tools are not in this
    /// build (the shell hands in the study screens).
    std::function<QWidget*(qint64 persistentId, QWidget* parent)> makeStudyPanel;

    /// Starts a catalogue model's download through the app's downloads (its progress and Cancel
    /// show in the Models tab); none: no downloads from here.
    std::function<void(const QString& modelId)> downloadModel;

    /// The app's services with the desktop's dialogs.
    static NoteScreenServices shared(PendingDictation* dictation);
};
