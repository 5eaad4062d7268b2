#include "Notes/NoteRecordingSession.h"

#include "Platform/SharedRegistry.h"
#include "Platform/StdoutLog.h"

NoteRecordingSession::NoteRecordingSession(NoteRecorder& recorder, NoteStore& store, QObject* parent)
    : QObject(parent), m_recorder(recorder), m_store(store)
{
    // The microphone did not open after all: the note is as it was.
    connect(&m_recorder, &NoteRecorder::recordingFailed, this, [this](const QString& why) {
        if (const auto owner = std::exchange(m_owner, std::nullopt))
            giveBack(*owner);
        StdoutLog::line(QStringLiteral("NoteRecording"), QStringLiteral("Failed to start recording: ") + why);
    });
}

void NoteRecordingSession::giveBack(const Owner& owner)
{
    const QUrl file = QUrl::fromLocalFile(owner.path);
    m_store.update(owner.persistentId, [&](Meeting& note) {
        if (note.audioURL != std::optional<QUrl>(file))
            return; // changed since; leave it
        note.audioURL = owner.audioURL;
        note.processingStateRaw = owner.processingStateRaw;
        note.processingStatus = owner.processingStatus;
    });
}

NoteRecordingSession& NoteRecordingSession::shared()
{
    return SharedRegistry::get<NoteRecordingSession>(
        [] { return std::make_unique<NoteRecordingSession>(NoteRecorder::shared(), NoteStore::shared()); });
}

std::expected<QString, QString> NoteRecordingSession::start(qint64 persistentId)
{
    const bool wasRecording = m_recorder.isRecording();
    auto path = m_recorder.startRecording();
    if (!path || wasRecording)
        return path;
    Owner owner;
    owner.persistentId = persistentId;
    owner.path = *path;
    m_store.update(persistentId, [&](Meeting& note) {
        owner.audioURL = note.audioURL;
        owner.processingStateRaw = note.processingStateRaw;
        owner.processingStatus = note.processingStatus;
        note.audioURL = QUrl::fromLocalFile(*path);
        note.processingStateRaw = QStringLiteral("recording");
        note.processingStatus.clear();
    });
    m_owner = owner;
    return path;
}

std::optional<NoteRecordingSession::Stopped> NoteRecordingSession::stop(qint64 persistentId)
{
    const std::optional<QString> path = m_recorder.stopRecording();
    std::optional<Owner> owner = std::exchange(m_owner, std::nullopt);
    if (!path) {
        if (owner)
            giveBack(*owner); // stopped before the microphone opened
        return std::nullopt;
    }
    const QUrl file = QUrl::fromLocalFile(*path);
    if (owner && owner->persistentId != persistentId)
        giveBack(*owner);
    Stopped stopped{*path, m_recorder.recordingDuration()};
    m_store.update(persistentId, [&](Meeting& note) {
        note.audioURL = file;
        note.duration = stopped.duration;
        note.isRecordingSaved = true;
    });
    return stopped;
}

#include "moc_NoteRecordingSession.cpp"
