#pragma once
// The meeting pipeline's entry points: `startMeeting` starts the recorder and stores a new
// meeting in state recording as the current meeting; `stopMeeting` stops the recorder and
// stores the audio file, the duration and the live speaker segments in that meeting (state
// idle). Processing the stopped meeting (transcription, summary) is a separate step.
// Main thread only.

#include "Meetings/MeetingRecorder.h"
#include "Meetings/MeetingRecording.h"

#include <QObject>
#include <expected>
#include <optional>
#include <variant>

class MeetingStorage;

class MeetingProcessor : public QObject {
    Q_OBJECT
public:
    enum class ProcessorError { processingFailed, noActiveMeeting, noAudioFile, noTranscript };
    static QString description(ProcessorError error, const QString& detail = QString());
    /// A failure of the pipeline itself or of the recorder, unchanged.
    using Failure = std::variant<MeetingRecorder::Error, ProcessorError>;
    static QString description(const Failure& failure);

    MeetingProcessor(MeetingRecorder& recorder, MeetingStorage& storage, QObject* parent = nullptr);
    static MeetingProcessor& shared();

    /// Starts recording a meeting titled `title` (none: "Meeting - <date>").
    std::expected<void, Failure> startMeeting(const std::optional<QString>& title = std::nullopt);
    /// Stops the current meeting's recording and stores it; the stopped meeting.
    std::expected<MeetingRecording, Failure> stopMeeting();

    const std::optional<MeetingRecording>& currentMeeting() const { return m_currentMeeting; }
    MeetingRecorder& recorder() const { return m_recorder; }

signals:
    void currentMeetingChanged();

private:
    MeetingRecorder& m_recorder;
    MeetingStorage& m_storage;
    std::optional<MeetingRecording> m_currentMeeting;
};
