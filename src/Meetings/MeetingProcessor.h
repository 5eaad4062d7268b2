#pragma once
// The meeting pipeline's entry points: `startMeeting` starts the recorder and stores a new
// meeting in state recording as the current meeting; `stopMeeting` stops the recorder and
// stores the audio file, the duration and the live speaker segments in that meeting (state
// idle). `processMeeting` then makes the transcript (the meeting's own live speaker segments
// transcribed one by one, or, without them, speech-only diarization with the whole file
// transcribed at the same time in timed segments, which then take the speakers found (so the
// audio is heard once; a whole-file text without times has each speaker's stretches
// transcribed instead), or the whole file's text as one
// speaker when nobody was told apart, or when the speakers could not be found: then the
// transcript has no speaker labels and a notice says why), cleans it, joins it into turns, saves it, teaches the speaker database the
// voices of a just-stopped recording (once), and adds the summary. The meeting being recorded
// is kept apart from the one being processed, so a recording started while another meeting is
// processed is the one its stop ends. `processAudioFile`
// imports a file as a new meeting and processes it.
// Main thread only.

#include "Meetings/MeetingRecorder.h"
#include "Meetings/MeetingRecording.h"
#include "Meetings/MeetingTranscription.h"
#include "Platform/ClockFwd.h"

#include <QObject>
#include <QSet>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class MeetingStorage;
class DiarizationEngine;
class SpeakerDatabase;

class MeetingProcessor : public QObject {
    Q_OBJECT
public:
    enum class ProcessorError { processingFailed, noActiveMeeting, noAudioFile, noTranscript };
    static QString description(ProcessorError error, const QString& detail = QString());
    /// A failure of a step of processing (diarization, recognition, summary), in its own words.
    struct StepFailure {
        QString description;
    };
    /// A failure of the pipeline itself or of the recorder, unchanged.
    using Failure = std::variant<MeetingRecorder::Error, ProcessorError, StepFailure>;
    static QString description(const Failure& failure);

    MeetingProcessor(MeetingRecorder& recorder, MeetingStorage& storage, QObject* parent = nullptr);
    ~MeetingProcessor() override;
    static MeetingProcessor& shared();

    /// Starts recording a meeting titled `title` (none: "Meeting - <date>").
    std::expected<void, Failure> startMeeting(const std::optional<QString>& title = std::nullopt);
    /// Stops the current meeting's recording and stores it; the stopped meeting.
    std::expected<MeetingRecording, Failure> stopMeeting();
    /// Discards the recording: the recorder stops and drops its file, and the current meeting's
    /// record goes while it is still recording or stopped unprocessed (a processed meeting shown
    /// last is never deleted by a discard). Never fails.
    void cancelRecording();
    /// Stops the running processing: the published state is reset at once, the current
    /// meeting is marked failed ("Processing cancelled by user"), and the run ends at its next
    /// step with the failure "Processing cancelled" (its diarization stops at the next model
    /// window, its remaining stretches are not recognized, a late summary is dropped).
    void cancelProcessing();
    static QString cancelledText() { return QStringLiteral("Processing cancelled"); }
    static QString cancelledByUserText() { return QStringLiteral("Processing cancelled by user"); }

    /// Moves the published progress from `from` towards `to` over 30 s, the status showing
    /// `label` and "..." (the one percentage shown is the progress's), every 0.15 s (the first
    /// at once), never back from where the work already is; with a
    /// meeting, each tick also sets the progress and status of its stored record (and nothing
    /// else of it). Ends with `stopProgressTicker`.
    ClockTimerId startProgressTicker(double from, double to, const QString& label, const std::optional<MeetingRecording>& meeting);
    void stopProgressTicker(ClockTimerId& ticker);

    const std::optional<MeetingRecording>& currentMeeting() const { return m_currentMeeting; }
    /// The id of the meeting being recorded, none while nothing is.
    const std::optional<QUuid>& recordingMeeting() const { return m_recording; }
    MeetingRecorder& recorder() const { return m_recorder; }

    // ---- processing ----
    using Done = std::function<void(std::expected<MeetingRecording, Failure>)>;
    using TextDone = std::function<void(std::expected<QString, QString>)>;
    /// What processing works with; every empty member has the app's own default.
    struct Dependencies {
        DiarizationEngine* diarization = nullptr;            ///< the shared engine
        SpeakerDatabase* speakers = nullptr;                 ///< the shared database
        MeetingTranscription::Recognize recognize;           ///< Whisper when selected and loaded, else Parakeet
        std::function<void(const QString& path, TextDone)> transcribeFile; ///< Parakeet, whole file, untimed
        /// The meeting recognizer on the whole file, timed (used when `transcribeFile` is empty)
        std::function<void(const QString& path, MeetingTranscription::WholeFileDone)> transcribeFileTimed;
        std::function<void(const DiarizedTranscript&, std::function<void(std::expected<MeetingSummary, QString>)>)> summarize;
        std::function<void(const DiarizedTranscript&, const QString& instructions, std::function<void(std::expected<MeetingSummary, QString>)>)>
            customSummarize;
        std::function<void(const DiarizedTranscript&, const QString& question, TextDone)> answer;
        std::function<QString(const QString&)> corrections;  ///< the user's dictionary
        std::function<bool()> removeFillerWords;             ///< the "removeFillerWords" setting
        Clock* clock = nullptr;                              ///< the shared clock (progress ticker)
    };
    void setServices(Dependencies services) { m_services = std::move(services); }

    /// Processes a stopped or imported meeting; `done` gets the finished record.
    void processMeeting(const MeetingRecording& meeting, Done done);
    /// Copies the file into the meetings folder and takes its length on the work pool (the
    /// processor is processing meanwhile, "Importing audio..."), then stores a new meeting for
    /// it and processes it. A file that cannot be copied or read, or has no sound, fails with
    /// the reason, and no meeting or copy of it is left; a cancel meanwhile ends it as a cancel.
    void processAudioFile(const QString& sourcePath, const std::optional<QString>& title, Done done);

    // ---- re-runs on a stored meeting (nothing of the record changes when one fails) ----
    void regenerateSummary(const MeetingRecording& meeting, Done done);
    void generateCustomSummary(const MeetingRecording& meeting, const QString& instructions, Done done);
    void askQuestion(const MeetingRecording& meeting, const QString& question, std::function<void(std::expected<QString, Failure>)> done);
    /// The whole file transcribed again, speakers by midpoint (one speaker when diarization fails).
    void retranscribe(const MeetingRecording& meeting, Done done);
    /// The stored transcript's segments given speakers from a new diarization.
    void reidentifySpeakers(const MeetingRecording& meeting, Done done);
    /// A new diarization for exactly `speakers` voices, each stretch transcribed again.
    void reidentifySpeakersWithCount(const MeetingRecording& meeting, int speakers, Done done);

    /// What the last processing run could not do for want of a model, and what a download adds:
    /// the speaker labels (the speaker models could not be had) or a better recognizer (no
    /// speech model, so the system recognizer heard it). One of each kind a run; cleared when a
    /// run starts.
    struct Notice {
        enum class Kind { noSpeakerLabels, basicRecognizer, noSummaryModel };
        Kind kind;
        QString text;  ///< what happened and what the download would add, in the user's words
        QUuid meeting; ///< the meeting it is about
        bool operator==(const Notice&) const = default;
    };
    const QList<Notice>& notices() const { return m_notices; }
    /// The notice texts, with `detail` the reason the speaker models are missing (none: they
    /// are not downloaded yet).
    static QString noticeText(Notice::Kind kind, const QString& detail = QString());
    /// The speech model a basic-recognizer notice offers.
    static QString offeredSpeechModel() { return QStringLiteral("parakeet-tdt-v3"); }

    bool isProcessing() const { return m_isProcessing; }
    double processingProgress() const { return m_processingProgress; }
    const QString& processingStatus() const { return m_processingStatus; }
    const std::optional<QString>& error() const { return m_error; }

signals:
    void currentMeetingChanged();
    /// The meeting `id` that `startMeeting` began could not record after all (its sound could
    /// not be opened); it is gone from the storage.
    void meetingStartFailed(const QUuid& id, const MeetingProcessor::Failure& failure);
    void processingChanged();

private:
    struct Run;
    struct Import;
    void report(Run& run, const QString& status, double progress);
    /// The meeting's progress in its stored record and in the current meeting.
    void showProgress(const MeetingRecording& meeting, const QString& status, double progress);
    void publish(const QString& status, double progress);
    /// A piece of work starts: processing, its progress from 0.
    void beginProcessing();
    void afterTranscript(std::shared_ptr<Run> run, DiarizedTranscript transcript);
    void finish(std::shared_ptr<Run> run, std::expected<void, QString> outcome);
    /// A cancelled run's end; false when the run goes on.
    bool endIfCancelled(const std::shared_ptr<Run>& run);
    /// Both halves of the parallel offline pipeline have answered.
    void diarized(std::shared_ptr<Run> run, const std::expected<QList<SpeakerSegment>, QString>& segments,
                  const std::expected<MeetingTranscription::WholeFileText, QString>& wholeFile);
    Clock& clock() const;
    void transcribeSegments(std::shared_ptr<Run> run, const QList<SpeakerSegment>& segments, double from, double span);
    void diarizeRetranscribed(const MeetingRecording& meeting, const QString& path, const QList<MeetingTranscription::TimedText>& timed,
                              const Done& done);
    void updateSpeakerDatabase(std::shared_ptr<Run> run);
    void rememberLiveVoices(const MeetingRecording& stopped);
    void resetProcessingState();
    void endRerun(MeetingRecording copy, const QString& logLine, const Done& done);
    void failRerun(const QString& error, const Failure& failure, const Done& done);
    void summarizeWith(const DiarizedTranscript& transcript, const std::optional<QString>& instructions,
                       std::function<void(std::expected<MeetingSummary, QString>)> done);
    DiarizedTranscript cleanedTranscript(const DiarizedTranscript& transcript) const;
    DiarizationEngine& diarization() const;
    SpeakerDatabase& speakers() const;

    MeetingRecorder& m_recorder;
    MeetingStorage& m_storage;
    std::optional<MeetingRecording> m_currentMeeting;
    /// The meeting being recorded (from `startMeeting` to its stop or discard): processing shows
    /// other meetings as the current one meanwhile, and never takes its place.
    std::optional<QUuid> m_recording;
    Dependencies m_services;
    bool m_isProcessing = false;
    double m_processingProgress = 0;
    QString m_processingStatus;
    std::optional<QString> m_error;
    QList<Notice> m_notices;
    void addNotice(const Notice& notice);
    std::shared_ptr<Run> m_activeRun; ///< the processing `cancelProcessing` stops
    std::shared_ptr<Import> m_activeImport; ///< the import whose copy is being made
    QSet<ClockTimerId> m_tickers;
    /// The recording stopped last, with the live voices of that recording, kept until it is
    /// processed: only then do they go to the speaker database.
    std::optional<QUuid> m_justStopped;
    struct LiveVoice {
        QString id, name;
        std::vector<float> embedding;
        float speakingTime = 0;
    };
    QList<LiveVoice> m_justStoppedVoices;
};
