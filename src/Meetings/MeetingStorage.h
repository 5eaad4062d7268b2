#pragma once
// The one store of meeting records: "meetings.json" in the app's data folder, loaded once at
// creation (records stuck in idle/processing with a transcript are marked completed), written
// whole on a private writer thread: at once after add, delete and speaker renames, and at most
// 0.5 s after the first unsaved update (a deadline that later updates do not push back, so a
// steady stream of progress updates is written twice a second). Writes that queue up while one
// runs merge into one write of the latest list. When the application quits, an update still
// waiting for its deadline is written and every write is waited for (the shared store is never
// destroyed, so its destructor alone would not), and changes after that are written at once.
// Also search, action-item ticks,
// imported-audio copies into the "Meetings" folder and the export of one meeting into a folder
// of plain files.
//
// Deleting a meeting deletes its audio only inside the app's meetings folders, and only once a
// file without the record has been written: a crash in between leaves a stray audio file,
// never a record without its audio. A record whose audio file is gone at load says so
// (`audioMissing`). A meetings file that cannot be read or decoded is set aside as
// "meetings.json.unreadable-<seconds>" at load, so the next save never replaces it.

#include "Meetings/MeetingRecording.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>

#include "Platform/ClockFwd.h"

class MeetingStorage : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSaveDebounce{500};

    /// `dataFolder`: default AppPaths::dataFolder(); `clock`: default the shared clock.
    explicit MeetingStorage(QString dataFolder = QString(), Clock* clock = nullptr, QObject* parent = nullptr);
    /// Writes an update still waiting for its deadline, then waits for every write.
    ~MeetingStorage() override;
    static MeetingStorage& shared();

    const QList<MeetingRecording>& meetings() const { return m_meetings; }
    /// Replaces the list in memory without saving (the next saving operation writes it).
    void setMeetings(const QList<MeetingRecording>& meetings);
    bool isLoading() const { return m_isLoading; }
    QString storagePath() const { return m_storagePath; }
    QString meetingsDirectory() const { return m_meetingsDirectory; }
    /// Where recordings are written: "Quorvel/Meetings" in the user's Documents, beside the
    /// exports, so the user's files are in one folder.
    static QString recordingsFolder();
    /// Where earlier versions wrote them ("Halcyra/Meetings" in Documents); read once, at the
    /// first load, and moved into recordingsFolder().
    static QString legacyRecordingsFolder();
    /// Where an unreadable meetings file was moved at load, if one was.
    const std::optional<QString>& keptAsidePath() const { return m_keptAside; }

    void addMeeting(const MeetingRecording& meeting);
    void updateMeeting(const MeetingRecording& meeting);
    /// Sets only the progress and status of the stored record with this id (the processing
    /// pipeline's own fields), so edits made meanwhile stay; saved like an update, not logged.
    void updateProgress(const QUuid& id, double progress, const QString& status);
    void deleteMeeting(const MeetingRecording& meeting);
    std::optional<MeetingRecording> meeting(const QUuid& id) const;
    QList<MeetingRecording> searchMeetings(const QString& query) const;
    void renameSpeaker(const QUuid& meetingId, const QString& speakerId, const QString& newName);
    void toggleActionItem(const QUuid& meetingId, const QUuid& actionItemId);

    /// meetingsDirectory + "meeting_yyyy-MM-dd_HH-mm-ss.<extension>" (local time); creates nothing.
    QString newRecordingURL(const QString& extension) const;
    /// Copies an audio file into the meetings folder; returns the copy's path.
    std::expected<QString, QString> importAudioFile(const QString& sourcePath);
    /// An import in three steps, for a copy made on another thread: the name the copy of
    /// `sourcePath` takes ("meeting_<now>.<its extension>", or .m4a for an extension the
    /// folder does not keep), held until released, so no other import or copy takes it; the file
    /// must exist and nothing hold that name yet. Main thread.
    std::expected<QString, QString> reserveImportTarget(const QString& sourcePath);
    void releaseImportTarget(const QString& target);
    /// Copies `sourcePath` to `target` whole (a temporary file beside it, renamed once complete;
    /// nothing is left of a copy that fails or is stopped), readable by the user only. Any thread.
    static std::expected<void, QString> copyWhole(const QString& sourcePath, const QString& target, std::stop_token stop = {});
    /// Writes the export folder (audio.m4a, transcript.txt/.srt, summary.md, metadata.json)
    /// under `destination`; returns the folder's path.
    std::expected<QString, QString> exportMeeting(const MeetingRecording& meeting, const QString& destination);
    /// The export folder name for a title: unsafe characters become "_"; a name that would be
    /// empty, "." or ".." becomes "Meeting".
    static QString exportFolderName(const QString& title);

    /// Blocks until every submitted write has finished (shutdown, tests).
    void waitForSaves();
    /// Files written successfully since the store was made.
    int savesWritten() const;

signals:
    void meetingsChanged();

private:
    class Writer;
    void loadMeetings();
    void scheduleSave(bool immediate);
    /// Hands an update still waiting for its deadline to the writer, then waits for every write.
    void writePendingAndWait();
    /// Hands the current list (and the audio files waiting for it) to the writer.
    void submitWrite();
    bool ownsAudioFile(const QString& path) const;

    QList<MeetingRecording> m_meetings;
    bool m_isLoading = false;
    QString m_dataFolder;
    QString m_storagePath;
    QString m_meetingsDirectory;
    Clock& m_clock;
    std::unique_ptr<Writer> m_writer;
    /// The deadline of the first update not yet handed to the writer.
    ClockTimerId m_saveDeadline = 0;
    /// Audio of deleted meetings, removed after the next good write.
    QStringList m_audioToRemove;
    /// The names of imports whose copy is being made.
    QSet<QString> m_importTargets;
    std::optional<QString> m_keptAside;
    bool m_savesBlocked = false;
    /// The application is quitting: no timer fires any more, so every save is written at once.
    bool m_quitting = false;
};
