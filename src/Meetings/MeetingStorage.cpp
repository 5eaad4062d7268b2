#include "Meetings/MeetingStorage.h"

#include "Platform/Clock.h"
#include "Base/DebugConsole.h"
#include "Meetings/MeetingFiles.h"
#include "Meetings/StrictJson.h"
#include "Platform/AppPaths.h"
#include "Platform/LogText.h"
#include "Platform/PrivateFile.h"
#include "Platform/SaveFileLeftovers.h"
#include "Platform/SharedRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QThreadPool>
#include <algorithm>
#include <atomic>

namespace {

using Level = DebugConsole::LogLevel;

void storageLog(const QString& message, Level level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("Meetings"));
}

// Titles and speaker names are the user's text: logs name meetings by id.
QString ref(const MeetingRecording& m)
{
    return StrictJson::uuidText(m.id);
}

QByteArray encodeMeetings(const QList<MeetingRecording>& meetings)
{
    QJsonArray array;
    for (const MeetingRecording& m : meetings)
        array.append(m.toJson());
    // Object keys come out sorted: QJsonObject keeps them in order.
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

}

/// One writer thread with a one-place mailbox: a list handed in while a write runs replaces
/// the one still waiting, so writes never queue up behind each other and the file always
/// catches up with the latest list. Audio files of deleted meetings go only after a write
/// that no longer names them has landed.
class MeetingStorage::Writer {
public:
    explicit Writer(QString path) : m_path(std::move(path)) { m_thread.setMaxThreadCount(1); }
    ~Writer() { m_thread.waitForDone(); }

    void submit(QList<MeetingRecording> meetings, QStringList removeAfter)
    {
        QMutexLocker lock(&m_mutex);
        m_next = std::move(meetings);
        m_removals += removeAfter;
        if (m_draining)
            return;
        m_draining = true;
        m_thread.start([this] { drain(); });
    }
    void waitForDone() { m_thread.waitForDone(); }
    int written() const { return m_written.load(); }

private:
    void drain()
    {
        for (;;) {
            QList<MeetingRecording> meetings;
            QStringList removals;
            {
                QMutexLocker lock(&m_mutex);
                if (!m_next) {
                    m_draining = false;
                    return;
                }
                meetings = std::move(*m_next);
                m_next.reset();
                removals = std::exchange(m_removals, {});
            }
            const auto written = MeetingFiles::writeWhole(m_path, encodeMeetings(meetings));
            if (!written) {
                storageLog(QStringLiteral("Failed to save meetings: ") + written.error(), Level::error);
                // The records may still be in the file: their audio waits for a good write.
                QMutexLocker lock(&m_mutex);
                m_removals = removals + m_removals;
                continue;
            }
            ++m_written;
            storageLog(QStringLiteral("Meetings saved"), Level::debug);
            removeAudio(meetings, removals);
        }
    }

    static void removeAudio(const QList<MeetingRecording>& written, const QStringList& removals)
    {
        for (const QString& path : removals) {
            // A record added again with the same audio keeps it.
            const bool stillNamed = std::any_of(written.begin(), written.end(), [&](const MeetingRecording& m) {
                return m.audioURL && m.audioURL->toLocalFile() == path;
            });
            if (!stillNamed)
                QFile::remove(path);
        }
    }

    const QString m_path;
    QThreadPool m_thread;
    QMutex m_mutex;
    std::optional<QList<MeetingRecording>> m_next;
    QStringList m_removals;
    bool m_draining = false;
    std::atomic<int> m_written{0};
};

QString MeetingStorage::recordingsFolder() { return QDir(AppPaths::documentsFolder()).filePath(QStringLiteral("Quorvel/Meetings")); }

QString MeetingStorage::legacyRecordingsFolder() { return QDir(AppPaths::documentsFolder()).filePath(QStringLiteral("Halcyra/Meetings")); }

namespace {
/// Moves every file of the earlier recordings folder into the current one (a name taken there
/// gets a number), and points the meetings at their moved audio. A file that cannot be moved
/// stays where it is, and so does its meeting's link. Removes the old folders once empty.
bool moveLegacyRecordings(QList<MeetingRecording>& meetings)
{
    const QDir legacy(MeetingStorage::legacyRecordingsFolder());
    if (!legacy.exists())
        return false;
    const QString target = MeetingStorage::recordingsFolder();
    if (!QDir().mkpath(target))
        return false;
    QHash<QString, QString> moved; // canonical old path -> new path
    for (const QFileInfo& file : legacy.entryInfoList(QDir::Files | QDir::Hidden)) {
        QString destination = QDir(target).filePath(file.fileName());
        for (int n = 2; QFileInfo::exists(destination); ++n)
            destination = QDir(target).filePath(QStringLiteral("%1 %2.%3").arg(file.completeBaseName()).arg(n).arg(file.suffix()));
        const QString from = file.canonicalFilePath();
        if (QFile::rename(file.absoluteFilePath(), destination)) {
            moved.insert(from, destination);
            moved.insert(QDir::cleanPath(file.absoluteFilePath()), destination);
        }
        else
            storageLog(QStringLiteral("A recording could not be moved into the Quorvel folder; it stays in the earlier one"), Level::warning);
    }
    bool changed = false;
    for (MeetingRecording& m : meetings) {
        if (!m.audioURL || !m.audioURL->isLocalFile())
            continue;
        // The file is gone from its old place: its folder, which is still there, names it.
        const QFileInfo old(m.audioURL->toLocalFile());
        QString to = moved.value(QDir::cleanPath(old.absoluteFilePath()));
        if (to.isEmpty())
            to = moved.value(QDir(old.absolutePath()).canonicalPath() + QLatin1Char('/') + old.fileName());
        if (!to.isEmpty()) {
            m.audioURL = QUrl::fromLocalFile(to);
            m.audioMissing = false;
            changed = true;
        }
    }
    if (!moved.isEmpty())
        storageLog(QStringLiteral("Moved the earlier recordings into the Quorvel folder"), Level::info);
    QDir().rmdir(legacy.absolutePath());
    QDir().rmdir(QFileInfo(legacy.absolutePath()).absolutePath());
    return changed;
}
}

MeetingStorage::MeetingStorage(QString dataFolder, Clock* clock, QObject* parent)
    : QObject(parent), m_dataFolder(dataFolder.isEmpty() ? AppPaths::dataFolder() : dataFolder),
      m_clock(clock ? *clock : Clock::shared())
{
    m_storagePath = QDir(m_dataFolder).filePath(QStringLiteral("meetings.json"));
    m_writer = std::make_unique<Writer>(m_storagePath);
    m_meetingsDirectory = QDir(m_dataFolder).filePath(QStringLiteral("Meetings"));
    AppPaths::ensurePrivateFolder(m_dataFolder);
    AppPaths::ensurePrivateFolder(m_meetingsDirectory);
    SaveFileLeftovers::removeFor(m_storagePath);
    loadMeetings();
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            m_quitting = true;
            writePendingAndWait();
        });
}

MeetingStorage::~MeetingStorage()
{
    writePendingAndWait();
}

void MeetingStorage::writePendingAndWait()
{
    if (m_saveDeadline != 0 && m_clock.isPending(m_saveDeadline)) {
        m_clock.cancel(m_saveDeadline);
        m_saveDeadline = 0;
        submitWrite();
    }
    m_writer->waitForDone();
}

MeetingStorage& MeetingStorage::shared()
{
    return SharedRegistry::get<MeetingStorage>();
}

void MeetingStorage::loadMeetings()
{
    m_isLoading = true;
    const auto stored = MeetingFiles::readJsonArray(m_storagePath);
    if (!stored) {
        storageLog(QStringLiteral("No existing meetings data found"), Level::info);
        QList<MeetingRecording> none;
        moveLegacyRecordings(none);
        m_isLoading = false;
        return;
    }
    QString problem;
    QList<MeetingRecording> decoded;
    if (!*stored) {
        problem = stored->error();
    } else if (auto all = StrictJson::decodeAll<MeetingRecording>(**stored)) {
        decoded = *all;
    } else {
        problem = all.error();
    }
    if (!problem.isEmpty()) {
        storageLog(QStringLiteral("Failed to load meetings: ") + problem, Level::error);
        const auto aside = MeetingFiles::setAside(m_storagePath, m_clock.now());
        if (aside) {
            m_keptAside = *aside;
            storageLog(QStringLiteral("The unreadable meetings file was kept as ") + QFileInfo(*aside).fileName(), Level::warning);
        } else {
            // Never write over a file we could neither read nor move out of the way.
            m_savesBlocked = true;
            storageLog(QStringLiteral("Meetings will not be saved: ") + aside.error(), Level::error);
        }
        m_isLoading = false;
        return;
    }
    // The moved recordings' new places are written at once: the old ones no longer exist.
    const bool moved = moveLegacyRecordings(decoded);
    bool repaired = false;
    int missingAudio = 0;
    for (MeetingRecording& m : decoded) {
        if (m.audioURL && m.audioURL->isLocalFile() && !QFileInfo::exists(m.audioURL->toLocalFile())) {
            m.audioMissing = true;
            ++missingAudio;
        }
        const bool unfinished = m.processingState == MeetingRecording::ProcessingState::idle
            || m.processingState == MeetingRecording::ProcessingState::processing;
        if (unfinished && m.transcript) {
            m.processingState = MeetingRecording::ProcessingState::completed;
            storageLog(QStringLiteral("Fixed stuck processing state for: ") + ref(m), Level::info);
            repaired = true;
        }
    }
    m_meetings = decoded;
    storageLog(QStringLiteral("Loaded %1 meetings").arg(m_meetings.size()), Level::success);
    if (missingAudio > 0)
        storageLog(QStringLiteral("%1 meetings name an audio file that is missing").arg(missingAudio), Level::warning);
    if (moved || repaired)
        scheduleSave(moved);
    m_isLoading = false;
}

void MeetingStorage::setMeetings(const QList<MeetingRecording>& meetings)
{
    m_meetings = meetings;
    emit meetingsChanged();
}

void MeetingStorage::scheduleSave(bool immediate)
{
    if (immediate || m_quitting) {
        if (m_saveDeadline != 0)
            m_clock.cancel(m_saveDeadline);
        m_saveDeadline = 0;
        submitWrite();
        if (m_quitting)
            m_writer->waitForDone();
        return;
    }
    // The first unsaved change sets the deadline; later ones ride along with it.
    if (m_saveDeadline != 0 && m_clock.isPending(m_saveDeadline))
        return;
    m_saveDeadline = m_clock.singleShot(kSaveDebounce, [this] {
        m_saveDeadline = 0;
        submitWrite();
    });
}

void MeetingStorage::submitWrite()
{
    if (m_savesBlocked) {
        storageLog(QStringLiteral("Failed to save meetings: the unreadable meetings file is still in place"), Level::error);
        return;
    }
    m_writer->submit(m_meetings, std::exchange(m_audioToRemove, {}));
}

void MeetingStorage::waitForSaves()
{
    m_writer->waitForDone();
}

int MeetingStorage::savesWritten() const
{
    return m_writer->written();
}

void MeetingStorage::addMeeting(const MeetingRecording& meeting)
{
    m_meetings.prepend(meeting);
    emit meetingsChanged();
    scheduleSave(true);
    storageLog(QStringLiteral("Meeting added: ") + ref(meeting), Level::info);
}

void MeetingStorage::updateMeeting(const MeetingRecording& meeting)
{
    for (MeetingRecording& stored : m_meetings) {
        if (stored.id == meeting.id) {
            stored = meeting;
            emit meetingsChanged();
            scheduleSave(false);
            storageLog(QStringLiteral("Meeting updated: %1 - state: %2").arg(ref(meeting), MeetingRecording::rawText(meeting.processingState)),
                Level::debug);
            return;
        }
    }
}

void MeetingStorage::updateProgress(const QUuid& id, double progress, const QString& status)
{
    for (MeetingRecording& stored : m_meetings) {
        if (stored.id == id) {
            stored.processingProgress = progress;
            stored.processingStatus = status;
            emit meetingsChanged();
            scheduleSave(false);
            return;
        }
    }
}

bool MeetingStorage::ownsAudioFile(const QString& path) const
{
    // Recordings and imports live in the app's meetings folders; a record pointing anywhere
    // else (an edited or damaged file) never makes a delete reach outside them.
    const QString folder = QFileInfo(path).absoluteDir().canonicalPath();
    for (const QString& owned : {m_meetingsDirectory, recordingsFolder(), legacyRecordingsFolder()}) {
        const QString canonical = QDir(owned).canonicalPath();
        if (!canonical.isEmpty() && folder == canonical)
            return true;
    }
    return false;
}

void MeetingStorage::deleteMeeting(const MeetingRecording& meeting)
{
    // The record leaves the file first; its audio goes once that write has landed.
    if (meeting.audioURL && meeting.audioURL->isLocalFile()) {
        const QString audio = meeting.audioURL->toLocalFile();
        if (ownsAudioFile(audio))
            m_audioToRemove.append(audio);
        else
            storageLog(QStringLiteral("Kept the audio of deleted meeting %1: it lies outside the meetings folders").arg(ref(meeting)),
                Level::warning);
    }
    m_meetings.removeIf([&](const MeetingRecording& m) { return m.id == meeting.id; });
    emit meetingsChanged();
    scheduleSave(true);
    storageLog(QStringLiteral("Meeting deleted: ") + ref(meeting), Level::info);
}

std::optional<MeetingRecording> MeetingStorage::meeting(const QUuid& id) const
{
    for (const MeetingRecording& m : m_meetings) {
        if (m.id == id)
            return m;
    }
    return std::nullopt;
}

QList<MeetingRecording> MeetingStorage::searchMeetings(const QString& query) const
{
    if (query.isEmpty())
        return m_meetings;
    const QString q = query.toLower();
    QList<MeetingRecording> out;
    for (const MeetingRecording& m : m_meetings) {
        const bool found = m.title.toLower().contains(q)
            || (m.transcript && m.transcript->plainText().toLower().contains(q))
            || (m.summary && m.summary->overview.toLower().contains(q))
            || std::any_of(m.tags.begin(), m.tags.end(), [&](const QString& tag) { return tag.toLower().contains(q); });
        if (found)
            out.append(m);
    }
    return out;
}

void MeetingStorage::renameSpeaker(const QUuid& meetingId, const QString& speakerId, const QString& newName)
{
    for (MeetingRecording& m : m_meetings) {
        if (m.id != meetingId)
            continue;
        if (!m.transcript)
            return;
        DiarizedTranscript copy = *m.transcript;
        copy.renameSpeaker(speakerId, newName);
        m.transcript = copy;
        m.transcriptEditedSinceLastSummary = true;
        emit meetingsChanged();
        scheduleSave(true);
        storageLog(QStringLiteral("Speaker renamed in meeting: %1 (%2 characters)").arg(ref(m)).arg(newName.size()), Level::debug);
        return;
    }
}

void MeetingStorage::toggleActionItem(const QUuid& meetingId, const QUuid& actionItemId)
{
    for (MeetingRecording& m : m_meetings) {
        if (m.id != meetingId)
            continue;
        if (!m.summary)
            return;
        for (MeetingSummary::ActionItem& item : m.summary->actionItems) {
            if (item.id == actionItemId) {
                item.isCompleted = !item.isCompleted;
                emit meetingsChanged();
                scheduleSave(false);
                return;
            }
        }
        return;
    }
}

QString MeetingStorage::newRecordingURL(const QString& extension) const
{
    const QString stamp = m_clock.now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    return QDir(m_meetingsDirectory).filePath(QStringLiteral("meeting_%1.%2").arg(stamp, extension));
}

std::expected<QString, QString> MeetingStorage::importAudioFile(const QString& sourcePath)
{
    const auto target = reserveImportTarget(sourcePath);
    if (!target)
        return target;
    const auto copied = copyWhole(sourcePath, *target);
    releaseImportTarget(*target);
    if (!copied)
        return std::unexpected(copied.error());
    return target;
}

std::expected<QString, QString> MeetingStorage::reserveImportTarget(const QString& sourcePath)
{
    static const QStringList kept = {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                     QStringLiteral("aiff"), QStringLiteral("caf"), QStringLiteral("flac")};
    QString extension = QFileInfo(sourcePath).suffix().toLower();
    if (!kept.contains(extension))
        extension = QStringLiteral("m4a");
    const QString target = newRecordingURL(extension);
    AppPaths::ensurePrivateFolder(m_meetingsDirectory);
    if (!QFileInfo::exists(sourcePath))
        return std::unexpected(QStringLiteral("The file %1 does not exist").arg(QFileInfo(sourcePath).fileName()));
    if (QFile::exists(target) || m_importTargets.contains(target))
        return std::unexpected(QStringLiteral("A recording named %1 already exists").arg(QFileInfo(target).fileName()));
    m_importTargets.insert(target);
    return target;
}

void MeetingStorage::releaseImportTarget(const QString& target)
{
    m_importTargets.remove(target);
}

std::expected<void, QString> MeetingStorage::copyWhole(const QString& sourcePath, const QString& target, std::stop_token stop)
{
    const auto failed = [](const QString& why) { return std::unexpected(QStringLiteral("Could not copy the audio file: ") + why); };
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return failed(source.errorString());
    auto copy = PrivateFile::Stream::open(target);
    if (!copy)
        return failed(copy.error());
    // A block at a time: an hour of video is never held whole. A stream dropped before its
    // commit removes its temporary file.
    std::vector<char> block(size_t(1) << 20);
    for (;;) {
        if (stop.stop_requested())
            return failed(QStringLiteral("the copy was stopped"));
        const qint64 n = source.read(block.data(), qint64(block.size()));
        if (n < 0)
            return failed(source.errorString());
        if (n == 0)
            break;
        if (!copy->append(block.data(), n))
            break; // the commit says why
    }
    if (auto committed = copy->commit(); !committed)
        return failed(committed.error());
    return {};
}

QString MeetingStorage::exportFolderName(const QString& title)
{
    QString name = title;
    for (QChar c : QStringLiteral(":/\\?%*|\"<>"))
        name.replace(c, QLatin1Char('_'));
    name.replace(QChar(0), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("Meeting");
    return name;
}

std::expected<QString, QString> MeetingStorage::exportMeeting(const MeetingRecording& meeting, const QString& destination)
{
    const QString folder = QDir(destination).filePath(exportFolderName(meeting.title));
    if (auto made = AppPaths::ensureFolder(folder); !made)
        return std::unexpected(made.error());
    const QDir dir(folder);
    if (meeting.audioURL) {
        const QString source = meeting.audioURL->toLocalFile();
        const QString target = dir.filePath(QStringLiteral("audio.m4a"));
        if (QFile::exists(target))
            return std::unexpected(QStringLiteral("\"audio.m4a\" already exists in %1").arg(folder));
        QFile file(source);
        if (!file.copy(target))
            return std::unexpected(QStringLiteral("Could not copy the meeting audio: ") + file.errorString());
    }
    const auto writeText = [&dir](const QString& name, const QString& text) -> std::expected<void, QString> {
        return MeetingFiles::writeWhole(dir.filePath(name), text.toUtf8());
    };
    if (meeting.transcript) {
        if (auto w = writeText(QStringLiteral("transcript.txt"), meeting.transcript->speakerLabeledText()); !w)
            return std::unexpected(w.error());
        if (auto w = writeText(QStringLiteral("transcript.srt"), meeting.transcript->srtText()); !w)
            return std::unexpected(w.error());
    }
    if (meeting.summary) {
        if (auto w = writeText(QStringLiteral("summary.md"), meeting.summary->markdown()); !w)
            return std::unexpected(w.error());
    }
    const QByteArray metadata = QJsonDocument(meeting.toJson()).toJson(QJsonDocument::Indented);
    if (auto w = MeetingFiles::writeWhole(dir.filePath(QStringLiteral("metadata.json")), metadata); !w)
        return std::unexpected(w.error());
    storageLog(QStringLiteral("Meeting exported to: %1 (meeting %2)").arg(LogText::path(folder), ref(meeting)), Level::success);
    return folder;
}

#include "moc_MeetingStorage.cpp"
