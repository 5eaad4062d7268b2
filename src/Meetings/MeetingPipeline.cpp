// The processing of a recorded or imported meeting (MeetingProcessor::processMeeting): the
// transcript from the meeting's own live speaker segments or from speech-only diarization,
// clean-up and turns, an intermediate save, the speaker database (after a just-stopped
// recording only, once), and the summary. Progress goes to the processor's published fields
// and into the meeting's stored record.

#include "Base/DebugConsole.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Dictation/WhisperSTTEngine.h"
#include "Meetings/DiarizationEngine.h"
#include "Meetings/MeetingProcessor.h"
#include "Meetings/MeetingStorage.h"
#include "Meetings/MeetingSummarizer.h"
#include "Meetings/SpeakerDatabase.h"
#include "Meetings/StretchReader.h"
#include "Platform/BackgroundWork.h"
#include "Platform/SettingsStore.h"
#include "Speech/AudioPlaybackHelper.h"
#include "TextProcessing/DictionaryManager.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <stop_token>

using Level = DebugConsole::LogLevel;

namespace {
void pipelineLog(const QString& message, Level level = Level::info)
{
    DebugConsole::shared().log(message, level, QStringLiteral("Meetings"));
}

}

struct MeetingProcessor::Run {
    MeetingRecording working;
    QString audioPath;
    Done done;
    QMetaObject::Connection summaryProgress;
    std::stop_source stop;       ///< requested by cancelProcessing
    bool cancelled = false;
    Clock::TimerId ticker = 0;
};

/// The copy of a file being imported, before its meeting exists.
struct MeetingProcessor::Import {
    Done done;
    std::stop_source stop; ///< requested by cancelProcessing
    bool cancelled = false;
    Clock::TimerId ticker = 0;
};

MeetingProcessor::~MeetingProcessor()
{
    for (Clock::TimerId id : std::as_const(m_tickers))
        clock().cancel(id);
    if (m_activeRun) {
        m_activeRun->cancelled = true;
        m_activeRun->stop.request_stop();
    }
    if (m_activeImport)
        m_activeImport->stop.request_stop();
}

DiarizationEngine& MeetingProcessor::diarization() const
{
    return m_services.diarization ? *m_services.diarization : DiarizationEngine::shared();
}

SpeakerDatabase& MeetingProcessor::speakers() const
{
    return m_services.speakers ? *m_services.speakers : SpeakerDatabase::shared();
}

void MeetingProcessor::publish(const QString& status, double progress)
{
    m_processingStatus = status;
    // The progress of a piece of work only goes forward (a ticker's last step may come after the
    // next step's value); it starts from 0 with each piece of work.
    m_processingProgress = std::max(m_processingProgress, progress);
    emit processingChanged();
}

void MeetingProcessor::beginProcessing()
{
    m_isProcessing = true;
    m_processingProgress = 0;
}

void MeetingProcessor::report(Run& run, const QString& status, double progress)
{
    showProgress(run.working, status, progress);
}

void MeetingProcessor::showProgress(const MeetingRecording& meeting, const QString& status, double progress)
{
    // Only the progress fields go into the stored record: whatever else was edited there while
    // the work ran stays as it is.
    m_storage.updateProgress(meeting.id, progress, status);
    MeetingRecording shown = meeting;
    shown.processingStatus = status;
    shown.processingProgress = progress;
    m_currentMeeting = shown;
    emit currentMeetingChanged();
}

void MeetingProcessor::rememberLiveVoices(const MeetingRecording& stopped)
{
    m_justStopped = stopped.id;
    m_justStoppedVoices.clear();
    for (const auto& voice : diarization().streamingSpeakers()) {
        float time = 0;
        for (const SpeakerSegment& s : stopped.streamingSpeakerSegments.value_or(QList<SpeakerSegment>{}))
            if (s.speakerId == voice.id)
                time += float(s.endTime - s.startTime);
        m_justStoppedVoices << LiveVoice{voice.id, voice.name, voice.embedding, time};
    }
}

namespace {
/// An imported file's copy in the meetings folder that no meeting holds yet: removed when it is
/// let go of untaken (its length could not be had, the import was cancelled, or the processor
/// went before it answered).
class ImportedCopy {
public:
    explicit ImportedCopy(QString path) : m_path(std::move(path)) {}
    ~ImportedCopy()
    {
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    ImportedCopy(const ImportedCopy&) = delete;
    ImportedCopy& operator=(const ImportedCopy&) = delete;
    /// The meeting holds it now.
    QString take() { return std::exchange(m_path, QString()); }

private:
    QString m_path;
};

struct Copied {
    std::shared_ptr<ImportedCopy> copy;
    double seconds = 0;
};

/// Copies the file to `target` and takes the recording's length (as its container states it,
/// else counted in blocks): seconds for an hour's video, so on the work pool.
std::expected<Copied, QString> copyAndMeasure(const QString& sourcePath, const QString& target, std::stop_token stop)
{
    if (auto copied = MeetingStorage::copyWhole(sourcePath, target, stop); !copied)
        return std::unexpected(copied.error());
    Copied out{std::make_shared<ImportedCopy>(target)};
    if (stop.stop_requested())
        return std::unexpected(MeetingProcessor::cancelledText());
    const auto seconds = StretchReader::durationSeconds(target);
    if (!seconds)
        return std::unexpected(seconds.error());
    if (*seconds <= 0)
        return std::unexpected(StretchReader::noAudioText());
    out.seconds = *seconds;
    return out;
}
}

void MeetingProcessor::processAudioFile(const QString& sourcePath, const std::optional<QString>& title, Done done)
{
    const auto target = m_storage.reserveImportTarget(sourcePath);
    if (!target) {
        done(std::unexpected(Failure(StepFailure{target.error()})));
        return;
    }
    auto import = std::make_shared<Import>();
    import->done = std::move(done);
    m_activeImport = import;
    beginProcessing();
    m_error.reset();
    m_notices.clear();
    pipelineLog(QStringLiteral("Importing an audio file as a new meeting"));
    import->ticker = startProgressTicker(0, 0.05, QStringLiteral("Importing audio"), std::nullopt);
    const QString meetingTitle = title.value_or(QFileInfo(sourcePath).completeBaseName());
    BackgroundWork::run<std::expected<Copied, QString>>(
        this, [sourcePath, path = *target, stop = import->stop.get_token()] { return copyAndMeasure(sourcePath, path, stop); },
        // Runs only while this processor lives; a copy it never takes is removed.
        [this, import, path = *target, meetingTitle](std::expected<Copied, QString> copied) {
            m_storage.releaseImportTarget(path);
            stopProgressTicker(import->ticker);
            if (m_activeImport == import)
                m_activeImport.reset();
            auto done = std::move(import->done);
            if (import->cancelled) {
                done(std::unexpected(Failure(StepFailure{cancelledText()})));
                return;
            }
            if (!copied) {
                // The screen says the file could not be imported, and why (the reason may name
                // the file: the log does not carry it).
                pipelineLog(QStringLiteral("Audio import failed"), Level::error);
                if (!m_activeRun && !m_activeImport)
                    resetProcessingState();
                done(std::unexpected(Failure(StepFailure{copied.error()})));
                return;
            }
            MeetingRecording meeting;
            meeting.title = meetingTitle;
            meeting.duration = copied->seconds;
            meeting.audioURL = QUrl::fromLocalFile(copied->copy->take());
            meeting.processingState = MeetingRecording::ProcessingState::idle;
            m_storage.addMeeting(meeting);
            m_currentMeeting = meeting;
            emit currentMeetingChanged();
            processMeeting(meeting, std::move(done));
        });
}

void MeetingProcessor::processMeeting(const MeetingRecording& meeting, Done done)
{
    if (!meeting.audioURL) {
        done(std::unexpected(Failure(ProcessorError::noAudioFile)));
        return;
    }
    auto run = std::make_shared<Run>();
    run->working = meeting;
    run->working.processingState = MeetingRecording::ProcessingState::processing;
    run->working.processingProgress = 0;
    run->audioPath = meeting.audioURL->toLocalFile();
    run->done = std::move(done);
    m_currentMeeting = run->working;
    m_storage.updateMeeting(run->working);
    emit currentMeetingChanged();
    beginProcessing();
    m_error.reset();
    m_notices.clear();
    emit processingChanged();
    m_activeRun = run;
    // Nothing is downloaded for a meeting: without a speech model the system recognizer hears it.
    if (!m_services.recognize && !m_services.transcribeFile && MeetingTranscription::recognizerName() == MeetingTranscription::systemRecognizerName())
        addNotice({Notice::Kind::basicRecognizer, noticeText(Notice::Kind::basicRecognizer), meeting.id});

    // Only the meeting's own live segments: an imported file never borrows the voices of the
    // recording made before it.
    const QList<SpeakerSegment> live = meeting.streamingSpeakerSegments.value_or(QList<SpeakerSegment>{});
    if (!live.isEmpty()) {
        pipelineLog(QStringLiteral("Pipeline: streaming (%1 live speaker segments available)").arg(live.size()));
        publish(QStringLiteral("Transcribing speaker segments..."), 0.05);
        report(*run, QStringLiteral("Transcribing %1 speaker segments...").arg(live.size()), 0.05);
        transcribeSegments(run, live, 0.05, 0.55);
        return;
    }

    pipelineLog(QStringLiteral("Pipeline: parallel offline"));
    publish(QStringLiteral("Identifying speakers..."), 0.05);
    report(*run, QStringLiteral("Running diarization + transcription in parallel..."), 0.05);
    // Diarization runs on the thread pool and the whole file is transcribed at the same time;
    // the ticker shows it is alive meanwhile. Both have answered before the run goes on.
    run->ticker = startProgressTicker(0.05, 0.3, QStringLiteral("Identifying speakers"), run->working);
    struct Both {
        std::optional<std::expected<QList<SpeakerSegment>, QString>> segments;
        std::optional<std::expected<MeetingTranscription::WholeFileText, QString>> text;
    };
    auto both = std::make_shared<Both>();
    QPointer<MeetingProcessor> self(this);
    auto joined = [self, run, both] {
        if (self && both->segments && both->text)
            self->diarized(run, *both->segments, *both->text);
    };
    // The speaker models are downloaded when the user asks (Identify Speakers), never by a run
    // of its own: without them the transcript has no speaker labels.
    if (diarization().needsModelDownload())
        both->segments = std::unexpected(QString());
    else
        diarization().diarizeWithVADInBackground(
        run->audioPath,
        [both, joined](const DiarizationEngine::Result& segments) {
            if (segments)
                both->segments = *segments;
            else
                both->segments = std::unexpected(DiarizationEngine::description(segments.error()));
            joined();
        },
        run->stop.get_token());
    // The whole file is heard once, in timed segments: when speakers are found, they give the
    // segments their speakers. A recogniser without times (a text-only service) leaves each
    // speaker's stretches to be heard on their own.
    auto heard = [both, joined](std::expected<MeetingTranscription::WholeFileText, QString> text) {
        both->text = std::move(text);
        joined();
    };
    if (m_services.transcribeFile) {
        m_services.transcribeFile(run->audioPath, [heard](std::expected<QString, QString> text) {
            text ? heard(MeetingTranscription::WholeFileText{{TimedSegment{*text, 0, 0, {}}}, false}) : heard(std::unexpected(text.error()));
        });
    } else if (m_services.transcribeFileTimed) {
        m_services.transcribeFileTimed(run->audioPath, heard);
    } else {
        MeetingTranscription::transcribeFileTimed(run->audioPath, heard);
    }
}

void MeetingProcessor::diarized(std::shared_ptr<Run> run, const std::expected<QList<SpeakerSegment>, QString>& segments,
                                const std::expected<MeetingTranscription::WholeFileText, QString>& wholeFile)
{
    stopProgressTicker(run->ticker);
    if (endIfCancelled(run))
        return;
    if (!segments) {
        // No speakers (their models could not be had, say): the whole file's text is kept as the
        // transcript, without speaker labels, and the notice says what the models would add.
        if (!wholeFile) {
            finish(run, std::unexpected(segments.error()));
            return;
        }
        pipelineLog(QStringLiteral("Speaker detection failed; the transcript has no speaker labels"), Level::warning);
        addNotice({Notice::Kind::noSpeakerLabels, noticeText(Notice::Kind::noSpeakerLabels, segments.error()), run->working.id});
    }
    publish(QStringLiteral("Merging results..."), 0.35);
    report(*run, QStringLiteral("Merging results..."), 0.35);
    // Speakers found: the whole file's timed segments get their speakers; without times (or
    // without the whole file's text) each speaker's stretches are transcribed.
    if (segments && !segments->isEmpty()) {
        if (!wholeFile || !wholeFile->timed) {
            transcribeSegments(run, *segments, 0.35, 0.25);
            return;
        }
        const auto transcript = MeetingTranscription::assignSpeakersByMidpoint(MeetingTranscription::piecesBySpeaker(wholeFile->segments, *segments),
                                                                               *segments, run->audioPath);
        publish(QStringLiteral("Transcription complete"), 0.6);
        report(*run, QStringLiteral("Transcription complete"), 0.6);
        afterTranscript(run, transcript);
        return;
    }
    // Nobody told apart: the whole file as one speaker.
    if (!wholeFile) {
        finish(run, std::unexpected(wholeFile.error()));
        return;
    }
    QList<MeetingTranscription::TimedText> timed;
    for (const TimedSegment& s : wholeFile->segments)
        timed << MeetingTranscription::TimedText{s.text, s.start, wholeFile->timed ? s.end : run->working.duration, 1.0};
    const auto transcript = MeetingTranscription::singleSpeakerTranscript(timed, run->audioPath);
    publish(QStringLiteral("Transcript ready"), 0.6);
    report(*run, QStringLiteral("Transcript ready"), 0.6);
    afterTranscript(run, transcript);
}

QString MeetingProcessor::noticeText(Notice::Kind kind, const QString& detail)
{
    switch (kind) {
    case Notice::Kind::noSpeakerLabels: {
        // Of "Failed to diarize audio: The model file F is missing from FOLDER: WHY" the user is
        // told WHY (the download's own failure), or which file is missing; never the folder.
        static const QRegularExpression missing(QStringLiteral("model file (\\S+) is missing from [^:]*(?::\\s*(.*))?$"));
        QString why = detail;
        why.remove(QRegularExpression(QStringLiteral("^Failed to diarize audio:\\s*")));
        if (const auto m = missing.match(why); m.hasMatch())
            why = m.captured(2).isEmpty() ? QStringLiteral("%1 is missing").arg(m.captured(1)) : m.captured(2);
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        // Short: on a fresh profile this notice stands above the meeting with the two others.
        if (why.isEmpty())
            return QStringLiteral("No speaker labels: the speaker models are not downloaded yet. Identify Speakers downloads them and "
                                  "labels who said what.");
        return QStringLiteral("No speaker labels: the speaker models could not be downloaded (%1). Identify Speakers tries again and "
                              "labels who said what.")
            .arg(why);
    }
    case Notice::Kind::basicRecognizer:
        return QStringLiteral("Transcribed by the basic recognizer (English only): no speech model is downloaded. Parakeet hears "
                              "much better and more languages; once it is downloaded, Regenerate the transcript.");
    case Notice::Kind::noSummaryModel:
        return QStringLiteral("No summary yet: no language model is downloaded. Download one in Settings → Models, then Generate "
                              "Summary.");
    }
    return {};
}

void MeetingProcessor::addNotice(const Notice& notice)
{
    for (const Notice& shown : std::as_const(m_notices))
        if (shown.kind == notice.kind)
            return;
    m_notices << notice;
    emit processingChanged();
}

void MeetingProcessor::transcribeSegments(std::shared_ptr<Run> run, const QList<SpeakerSegment>& segments, double from, double span)
{
    const MeetingRecording snapshot = run->working;
    QPointer<MeetingProcessor> self(this);
    const auto engine = m_services.recognize ? m_services.recognize : MeetingTranscription::Recognize(MeetingTranscription::recognizeWithSelectedEngine);
    // Once cancelled, the remaining stretches are not recognized.
    const MeetingTranscription::Recognize recognize = [engine, run](std::vector<float> samples, std::function<void(std::expected<QString, QString>)> done) {
        if (run->cancelled) {
            done(std::unexpected(cancelledText()));
            return;
        }
        engine(std::move(samples), std::move(done));
    };
    // The stretches are read from the file on the work pool, a stretch at a time: an hour's
    // recording is neither decoded here nor held whole.
    MeetingTranscription::transcribeSpeakerSegments(
        run->audioPath, segments, recognize,
        [self, run, snapshot, from, span](const QString& message, double f) {
            if (!self || run->cancelled)
                return;
            self->publish(message, from + span * f);
            Run view{snapshot, run->audioPath, {}, {}, {}};
            self->report(view, message, from + span * f);
        },
        [self, run](std::expected<DiarizedTranscript, QString> transcript) {
            if (!self || self->endIfCancelled(run))
                return;
            if (!transcript) {
                self->finish(run, std::unexpected(transcript.error()));
                return;
            }
            self->publish(QStringLiteral("Transcription complete"), 0.6);
            self->report(*run, QStringLiteral("Transcription complete"), 0.6);
            self->afterTranscript(run, std::move(*transcript));
        },
        run->stop.get_token());
}

void MeetingProcessor::afterTranscript(std::shared_ptr<Run> run, DiarizedTranscript transcript)
{
    publish(QStringLiteral("Applying dictionary corrections..."), 0.62);
    report(*run, QStringLiteral("Applying corrections..."), 0.62);
    const DiarizedTranscript cleaned = cleanedTranscript(transcript);
    publish(QStringLiteral("Organizing transcript..."), 0.64);
    const DiarizedTranscript turns = MeetingTranscription::mergeIntoTurns(cleaned, 2.0);
    // Saved before the summary, so a failed summary keeps the transcript.
    run->working.transcript = turns;
    publish(QStringLiteral("Organizing transcript..."), 0.65);
    m_storage.updateMeeting(run->working);
    updateSpeakerDatabase(run);
    if (endIfCancelled(run))
        return;

    QPointer<MeetingProcessor> self(this);
    // No language model on disk: the meeting is done with its transcript, and the notice says
    // how to get a summary. Nothing is downloaded and no picker opens unasked.
    if (!m_services.summarize && !MeetingSummarizer::shared().hasModelOnDisk()) {
        addNotice({Notice::Kind::noSummaryModel, noticeText(Notice::Kind::noSummaryModel), run->working.id});
        run->working.processingState = MeetingRecording::ProcessingState::completed;
        run->working.processingProgress = 1.0;
        run->working.processingStatus = QStringLiteral("Complete");
        finish(run, {});
        return;
    }
    publish(QStringLiteral("Generating AI summary..."), 0.7);
    report(*run, QStringLiteral("Generating summary..."), 0.7);
    auto onSummary = [self, run](std::expected<MeetingSummary, QString> summary) {
        if (!self)
            return;
        QObject::disconnect(run->summaryProgress);
        if (self->endIfCancelled(run))
            return;
        if (!summary) {
            self->finish(run, std::unexpected(summary.error()));
            return;
        }
        run->working.addSummaryVersion(*summary, QStringLiteral("Default"));
        self->publish(QStringLiteral("Saving results..."), 0.95);
        run->working.processingState = MeetingRecording::ProcessingState::completed;
        run->working.processingProgress = 1.0;
        run->working.processingStatus = QStringLiteral("Complete");
        run->working.transcriptEditedSinceLastSummary = false;
        self->finish(run, {});
    };
    if (m_services.summarize) {
        m_services.summarize(turns, onSummary);
        return;
    }
    auto& summarizer = MeetingSummarizer::shared();
    run->summaryProgress = connect(&summarizer, &MeetingSummarizer::stateChanged, this, [this, &summarizer, run] {
        if (!m_isProcessing || run->cancelled || !summarizer.generationProgress())
            return;
        const auto& p = *summarizer.generationProgress();
        // The summary's share of the bar follows the transcript's: 0.7 up to 0.95.
        publish(p.displayText(), p.totalChunks < 1 ? 0.7 : 0.7 + 0.25 * double(p.currentChunk) / double(p.totalChunks + 1));
    });
    summarizer.generateSummary(turns, [onSummary](std::expected<MeetingSummary, MeetingSummarizer::Failure> r) {
        if (r)
            onSummary(*r);
        else
            onSummary(std::unexpected(MeetingSummarizer::description(r.error())));
    });
}

void MeetingProcessor::updateSpeakerDatabase(std::shared_ptr<Run> run)
{
    // The live voices belong to the recording that was just stopped, and they are learnt once.
    if (!m_justStopped || *m_justStopped != run->working.id)
        return;
    m_justStopped.reset();
    QList<SpeakerDatabase::IncomingSpeaker> incoming;
    for (const LiveVoice& v : std::as_const(m_justStoppedVoices))
        incoming << SpeakerDatabase::IncomingSpeaker{v.id, v.name, QVector<float>(v.embedding.begin(), v.embedding.end()), v.speakingTime};
    m_justStoppedVoices.clear();
    if (!incoming.isEmpty())
        speakers().updateSpeakers(incoming);
}

void MeetingProcessor::finish(std::shared_ptr<Run> run, std::expected<void, QString> outcome)
{
    stopProgressTicker(run->ticker);
    if (endIfCancelled(run))
        return;
    if (m_activeRun == run)
        m_activeRun.reset();
    if (!outcome) {
        run->working.processingState = MeetingRecording::ProcessingState::failed;
        run->working.processingStatus = outcome.error();
        m_error = outcome.error();
        pipelineLog(QStringLiteral("Meeting processing failed: ") + outcome.error(), Level::error);
    } else {
        m_processingProgress = 1.0;
        pipelineLog(QStringLiteral("Meeting processing complete: ") + run->working.id.toString(QUuid::WithoutBraces), Level::success);
    }
    m_currentMeeting = run->working;
    m_storage.updateMeeting(run->working);
    emit currentMeetingChanged();
    m_isProcessing = false;
    m_processingProgress = 0;
    m_processingStatus.clear();
    emit processingChanged();
    auto done = std::move(run->done);
    if (!done)
        return;
    if (outcome)
        done(run->working);
    else
        done(std::unexpected(Failure(StepFailure{outcome.error()})));
}

bool MeetingProcessor::endIfCancelled(const std::shared_ptr<Run>& run)
{
    if (!run->cancelled)
        return false;
    stopProgressTicker(run->ticker);
    QObject::disconnect(run->summaryProgress);
    // The record keeps what the run had made (the transcript, once saved) and says it was cancelled.
    run->working.processingState = MeetingRecording::ProcessingState::failed;
    run->working.processingStatus = cancelledByUserText();
    m_storage.updateMeeting(run->working);
    if (m_currentMeeting && m_currentMeeting->id == run->working.id) {
        m_currentMeeting = run->working;
        emit currentMeetingChanged();
    }
    pipelineLog(QStringLiteral("Meeting processing failed: ") + cancelledText(), Level::error);
    if (m_activeRun == run)
        m_activeRun.reset();
    auto done = std::move(run->done);
    run->done = nullptr;
    if (done)
        done(std::unexpected(Failure(StepFailure{cancelledText()})));
    return true;
}

void MeetingProcessor::cancelProcessing()
{
    pipelineLog(QStringLiteral("Cancelling meeting processing..."));
    auto run = std::exchange(m_activeRun, nullptr);
    if (run) {
        run->cancelled = true;
        run->stop.request_stop();
        stopProgressTicker(run->ticker);
    }
    // A file still being copied has no meeting yet: the one shown is another, and keeps its state.
    const auto import = std::exchange(m_activeImport, nullptr);
    if (import) {
        import->cancelled = true;
        import->stop.request_stop();
        stopProgressTicker(import->ticker);
    }
    m_isProcessing = false;
    m_processingProgress = 0;
    m_processingStatus.clear();
    if (m_currentMeeting && (run || !import)) {
        MeetingRecording copy = *m_currentMeeting;
        copy.processingState = MeetingRecording::ProcessingState::failed;
        copy.processingStatus = cancelledByUserText();
        m_currentMeeting = copy;
        m_storage.updateMeeting(copy);
        emit currentMeetingChanged();
    }
    m_error = cancelledText();
    emit processingChanged();
    pipelineLog(QStringLiteral("Meeting processing cancelled"));
}

Clock& MeetingProcessor::clock() const
{
    return m_services.clock ? *m_services.clock : Clock::shared();
}

Clock::TimerId MeetingProcessor::startProgressTicker(double from, double to, const QString& label, const std::optional<MeetingRecording>& meeting)
{
    Clock& c = clock();
    const double start = c.monotonicSeconds();
    QPointer<MeetingProcessor> self(this);
    const auto tick = [self, &c, start, from, to, label, meeting] {
        if (!self)
            return;
        const double f = std::clamp((c.monotonicSeconds() - start) / 30.0, 0.0, 1.0);
        const double progress = from + (to - from) * f;
        // The percentage is the whole run's, shown beside the status: the status names the step.
        const QString status = label + QStringLiteral("...");
        self->publish(status, progress);
        if (meeting) {
            const bool shown = self->m_currentMeeting && self->m_currentMeeting->id == meeting->id;
            self->showProgress(shown ? *self->m_currentMeeting : *meeting, status, progress);
        }
    };
    tick();
    const Clock::TimerId id = c.repeating(std::chrono::milliseconds(150), tick);
    m_tickers.insert(id);
    return id;
}

void MeetingProcessor::stopProgressTicker(Clock::TimerId& ticker)
{
    if (ticker == 0)
        return;
    clock().cancel(ticker);
    m_tickers.remove(ticker);
    ticker = 0;
}
