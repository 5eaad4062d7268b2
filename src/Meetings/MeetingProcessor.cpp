#include "Meetings/MeetingProcessor.h"

#include "Platform/Clock.h"
#include "Base/DebugConsole.h"
#include "Meetings/DiarizationEngine.h"
#include "Meetings/MeetingStorage.h"
#include "Meetings/SpeakerDatabase.h"
#include "Meetings/StretchReader.h"
#include "Platform/SharedRegistry.h"

#include <QUrl>

namespace {
void log(const QString& message)
{
    DebugConsole::shared().log(message, DebugConsole::LogLevel::info, QStringLiteral("Meetings"));
}
}

QString MeetingProcessor::description(ProcessorError error, const QString& detail)
{
    switch (error) {
    case ProcessorError::processingFailed: return QStringLiteral("Processing failed: ") + detail;
    case ProcessorError::noActiveMeeting: return QStringLiteral("No active meeting");
    case ProcessorError::noAudioFile: return StretchReader::noAudioText();
    case ProcessorError::noTranscript: return QStringLiteral("No transcript available for summary generation");
    }
    return {};
}

QString MeetingProcessor::description(const Failure& failure)
{
    if (const auto* recorder = std::get_if<MeetingRecorder::Error>(&failure))
        return MeetingRecorder::description(*recorder);
    if (const auto* step = std::get_if<StepFailure>(&failure))
        return step->description;
    return description(std::get<ProcessorError>(failure));
}

MeetingProcessor::MeetingProcessor(MeetingRecorder& recorder, MeetingStorage& storage, QObject* parent)
    : QObject(parent), m_recorder(recorder), m_storage(storage)
{
    // A recording whose sound could not be opened never was a meeting: its entry goes.
    connect(&m_recorder, &MeetingRecorder::startFailed, this, [this](MeetingRecorder::Error error) {
        const auto recording = std::exchange(m_recording, std::nullopt);
        if (!recording)
            return;
        if (const auto stored = m_storage.meeting(*recording))
            m_storage.deleteMeeting(*stored);
        if (m_currentMeeting && m_currentMeeting->id == *recording) {
            m_currentMeeting.reset();
            emit currentMeetingChanged();
        }
        log(QStringLiteral("Meeting recording could not start: ") + MeetingRecorder::description(error));
        emit meetingStartFailed(*recording, Failure(error));
    });
}

MeetingProcessor& MeetingProcessor::shared()
{
    return SharedRegistry::get<MeetingProcessor>(
        [] { return std::make_unique<MeetingProcessor>(MeetingRecorder::shared(), MeetingStorage::shared()); });
}

std::expected<void, MeetingProcessor::Failure> MeetingProcessor::startMeeting(const std::optional<QString>& title)
{
    // The voices met in earlier meetings are known to the live diarizer from the start.
    if (diarization().isStreamingLoaded()) {
        QList<DiarizationEngine::KnownSpeaker> known;
        for (const auto& seed : speakers().knownSpeakersForStreaming())
            known << DiarizationEngine::KnownSpeaker{seed.id, seed.displayName, std::vector<float>(seed.embedding.begin(), seed.embedding.end())};
        if (!known.isEmpty())
            diarization().initializeStreamingWithKnownSpeakers(known);
    }
    const auto started = m_recorder.startRecording();
    if (!started) {
        // A file that cannot be made goes with the writer's reason (a library that is not
        // installed names the package to install), as the recorder words it.
        if (started.error() == MeetingRecorder::Error::fileCreationFailed && m_recorder.errorMessage())
            return std::unexpected(Failure(StepFailure{*m_recorder.errorMessage()}));
        return std::unexpected(Failure(started.error()));
    }
    MeetingRecording meeting;
    meeting.title = title.value_or(MeetingRecording::defaultTitle());
    meeting.processingState = MeetingRecording::ProcessingState::recording;
    meeting.meetingApp = m_recorder.detectedMeetingApp();
    m_storage.addMeeting(meeting);
    m_recording = meeting.id;
    m_currentMeeting = meeting;
    emit currentMeetingChanged();
    // The title may be the user's own words: the log names the meeting by its id.
    log(QStringLiteral("Started meeting: ") + meeting.id.toString(QUuid::WithoutBraces));
    return {};
}

std::expected<MeetingRecording, MeetingProcessor::Failure> MeetingProcessor::stopMeeting()
{
    // The meeting being recorded, as it is stored now (its title may have been edited meanwhile);
    // a processing run shown meanwhile as the current meeting is never the one stopped.
    if (!m_recording)
        return std::unexpected(Failure(ProcessorError::noActiveMeeting));
    const auto stopped = m_recorder.stopRecording();
    if (!stopped)
        return std::unexpected(Failure(stopped.error()));
    const QUuid id = *std::exchange(m_recording, std::nullopt);
    if (const auto stored = m_storage.meeting(id))
        m_currentMeeting = *stored;
    else if (!m_currentMeeting || m_currentMeeting->id != id)
        return std::unexpected(Failure(ProcessorError::noActiveMeeting));
    MeetingRecording& meeting = *m_currentMeeting;
    meeting.audioURL = QUrl::fromLocalFile(*stopped);
    meeting.duration = m_recorder.recordingDuration();
    meeting.processingState = MeetingRecording::ProcessingState::idle;
    if (!m_recorder.speakerSegments().isEmpty()) {
        meeting.streamingSpeakerSegments = m_recorder.speakerSegments();
        log(QStringLiteral("Captured %1 streaming speaker segments").arg(m_recorder.speakerSegments().size()));
    }
    m_storage.updateMeeting(meeting);
    rememberLiveVoices(meeting);
    log(QStringLiteral("Stopped meeting recording: %1").arg(meeting.duration));
    emit currentMeetingChanged();
    return meeting;
}

void MeetingProcessor::cancelRecording()
{
    m_recorder.cancelRecording();
    if (const auto recording = std::exchange(m_recording, std::nullopt)) {
        // The meeting being recorded goes; a meeting processed meanwhile stays.
        if (const auto stored = m_storage.meeting(*recording))
            m_storage.deleteMeeting(*stored);
        if (m_currentMeeting && m_currentMeeting->id == *recording) {
            m_currentMeeting.reset();
            emit currentMeetingChanged();
        }
    } else if (m_currentMeeting) {
        using State = MeetingRecording::ProcessingState;
        // Only a meeting still being recorded, or stopped and never processed, is discarded.
        if (m_currentMeeting->processingState == State::recording || m_currentMeeting->processingState == State::idle) {
            if (m_justStopped && *m_justStopped == m_currentMeeting->id) {
                m_justStopped.reset();
                m_justStoppedVoices.clear();
            }
            m_storage.deleteMeeting(*m_currentMeeting);
        }
        m_currentMeeting.reset();
        emit currentMeetingChanged();
    }
    log(QStringLiteral("Meeting recording cancelled"));
}

#include "moc_MeetingProcessor.cpp"
