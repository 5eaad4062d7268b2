// The Library's items that stores of their own keep: completed meetings, completed subtitle
// projects and notes whose recording exists.

#include "UI/MainWindow/Library/LibraryFile.h"

#include "Meetings/MeetingRecording.h"

namespace LibraryItems {

QList<LibraryFile> storedItems(const QList<MeetingRecording>& meetings, const QList<SubtitleProject>& subtitleProjects, const std::vector<Meeting>& notes)
{
    QList<LibraryFile> files;
    for (const MeetingRecording& meeting : meetings) {
        if (meeting.processingState != MeetingRecording::ProcessingState::completed)
            continue;
        LibraryFile file;
        file.id = meeting.id;
        file.url = meeting.audioURL && meeting.audioURL->isLocalFile() ? *meeting.audioURL : QUrl::fromLocalFile(QStringLiteral("/"));
        file.localPath = file.path();
        file.category = LibraryCategory::meetings;
        file.modifiedDate = meeting.createdAt.toUTC();
        file.meetingId = meeting.id;
        file.meetingTitle = meeting.title;
        file.meetingDuration = meeting.duration;
        if (meeting.summary)
            file.meetingSummaryPreview = LibraryFile::shortened(meeting.summary->overview.trimmed());
        files.append(std::move(file));
    }
    // A subtitle project has no file of its own: its source stays out of reach (the path "/").
    for (const SubtitleProject& project : subtitleProjects) {
        if (project.processingState != SubtitleProject::ProcessingState::completed)
            continue;
        LibraryFile file;
        file.id = project.id;
        file.url = QUrl::fromLocalFile(QStringLiteral("/"));
        file.localPath = QStringLiteral("/");
        file.category = LibraryCategory::subtitles;
        file.modifiedDate = project.createdAt.isValid() ? project.createdAt.toUTC() : LibraryFile::earliestDate();
        file.subtitleProjectId = project.id;
        file.meetingTitle = project.title;
        file.meetingDuration = project.sourceDuration;
        QStringList parts;
        for (const TranscriptionSegment& segment : project.segments)
            parts << segment.text.trimmed();
        parts.removeAll(QString());
        file.itemText = parts.join(QLatin1Char(' '));
        files.append(std::move(file));
    }
    for (const Meeting& note : notes) {
        const std::optional<QUrl> recording = note.resolvedAudioURL();
        if (!recording || !recording->isLocalFile())
            continue;
        LibraryFile file;
        const QUuid id = QUuid::fromString(note.id);
        file.id = id.isNull() ? LibraryFile::itemId(recording->toLocalFile()) : id;
        file.url = *recording;
        file.localPath = file.path();
        file.category = LibraryCategory::audio;
        file.modifiedDate = note.createdAt.isValid() ? note.createdAt.toUTC() : LibraryFile::earliestDate();
        file.noteId = note.persistentId;
        file.meetingTitle = note.title;
        file.meetingDuration = note.duration;
        file.itemText = note.transcriptText;
        files.append(std::move(file));
    }
    return files;
}

}
