// The re-runs on a stored meeting: a new or custom summary, a question, a new transcription,
// and speakers identified again (automatically or for a given number). Each works on a copy
// and saves it only when it succeeds; none touches the speaker database.

#include "Base/DebugConsole.h"
#include "Dictation/ParakeetSTTEngine.h"
#include "Meetings/DiarizationEngine.h"
#include "Meetings/MeetingProcessor.h"
#include "Meetings/MeetingStorage.h"
#include "Meetings/MeetingSummarizer.h"
#include "Meetings/StretchReader.h"
#include "Platform/BackgroundWork.h"
#include "Speech/AudioPlaybackHelper.h"
#include "TextProcessing/DictionaryManager.h"

#include <QPointer>

using Level = DebugConsole::LogLevel;

namespace {
void reprocessingLog(const QString& message, Level level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("Meetings"));
}
}

void MeetingProcessor::resetProcessingState()
{
    m_isProcessing = false;
    m_processingProgress = 0;
    m_processingStatus.clear();
    emit processingChanged();
}

DiarizedTranscript MeetingProcessor::cleanedTranscript(const DiarizedTranscript& transcript) const
{
    const auto corrections = m_services.corrections ? m_services.corrections
                                                    : [](const QString& t) { return DictionaryManager::shared().applyCorrections(t); };
    const bool removeFillers = m_services.removeFillerWords ? m_services.removeFillerWords() : AudioPlaybackHelper::removeFillerWords();
    return MeetingTranscription::applyTextCleanup(transcript, corrections, removeFillers);
}

void MeetingProcessor::endRerun(MeetingRecording copy, const QString& logLine, const Done& done)
{
    m_currentMeeting = copy;
    m_storage.updateMeeting(copy);
    emit currentMeetingChanged();
    reprocessingLog(logLine, Level::success);
    resetProcessingState();
    done(copy);
}

void MeetingProcessor::failRerun(const QString& error, const Failure& failure, const Done& done)
{
    m_error = error;
    resetProcessingState();
    done(std::unexpected(failure));
}

void MeetingProcessor::summarizeWith(const DiarizedTranscript& transcript, const std::optional<QString>& instructions,
                                     std::function<void(std::expected<MeetingSummary, QString>)> done)
{
    if (!instructions && m_services.summarize) {
        m_services.summarize(transcript, std::move(done));
        return;
    }
    if (instructions && m_services.customSummarize) {
        m_services.customSummarize(transcript, *instructions, std::move(done));
        return;
    }
    auto relay = [done](std::expected<MeetingSummary, MeetingSummarizer::Failure> r) {
        r ? done(*r) : done(std::unexpected(MeetingSummarizer::description(r.error())));
    };
    if (instructions)
        MeetingSummarizer::shared().generateCustomSummary(transcript, *instructions, relay);
    else
        MeetingSummarizer::shared().generateSummary(transcript, relay);
}

void MeetingProcessor::regenerateSummary(const MeetingRecording& meeting, Done done)
{
    if (!meeting.transcript) {
        done(std::unexpected(Failure(ProcessorError::noTranscript)));
        return;
    }
    beginProcessing();
    publish(QStringLiteral("Regenerating summary..."), 0.5);
    MeetingRecording copy = meeting;
    copy.transcript = cleanedTranscript(*meeting.transcript);
    QPointer<MeetingProcessor> self(this);
    summarizeWith(*copy.transcript, std::nullopt, [self, copy, done](std::expected<MeetingSummary, QString> summary) mutable {
        if (!self)
            return;
        if (!summary) {
            self->failRerun(summary.error(), StepFailure{summary.error()}, done);
            return;
        }
        copy.addSummaryVersion(*summary, QStringLiteral("Regenerated"));
        copy.transcriptEditedSinceLastSummary = false;
        self->endRerun(copy, QStringLiteral("Summary regenerated for: ") + copy.id.toString(QUuid::WithoutBraces), done);
    });
}

void MeetingProcessor::generateCustomSummary(const MeetingRecording& meeting, const QString& instructions, Done done)
{
    if (!meeting.transcript) {
        done(std::unexpected(Failure(ProcessorError::noTranscript)));
        return;
    }
    beginProcessing();
    publish(QStringLiteral("Generating custom summary..."), 0.5);
    MeetingRecording copy = meeting;
    copy.transcript = cleanedTranscript(*meeting.transcript);
    QPointer<MeetingProcessor> self(this);
    summarizeWith(*copy.transcript, instructions, [self, copy, done](std::expected<MeetingSummary, QString> summary) mutable {
        if (!self)
            return;
        if (!summary) {
            self->failRerun(summary.error(), StepFailure{summary.error()}, done);
            return;
        }
        copy.addSummaryVersion(*summary, QStringLiteral("Custom lens"));
        copy.transcriptEditedSinceLastSummary = false;
        self->endRerun(copy, QStringLiteral("Custom summary generated for: ") + copy.id.toString(QUuid::WithoutBraces), done);
    });
}

void MeetingProcessor::askQuestion(const MeetingRecording& meeting, const QString& question,
                                   std::function<void(std::expected<QString, Failure>)> done)
{
    if (!meeting.transcript) {
        done(std::unexpected(Failure(ProcessorError::noTranscript)));
        return;
    }
    beginProcessing();
    m_processingStatus = QStringLiteral("Thinking...");
    emit processingChanged();
    QPointer<MeetingProcessor> self(this);
    auto finished = [self, done](std::expected<QString, QString> answer) {
        if (self) {
            self->m_isProcessing = false;
            self->m_processingStatus.clear();
            emit self->processingChanged();
        }
        answer ? done(*answer) : done(std::unexpected(Failure(StepFailure{answer.error()})));
    };
    if (m_services.answer) {
        m_services.answer(*meeting.transcript, question, finished);
        return;
    }
    MeetingSummarizer::shared().answerQuestion(*meeting.transcript, question, [finished](std::expected<QString, MeetingSummarizer::Failure> r) {
        r ? finished(*r) : finished(std::unexpected(MeetingSummarizer::description(r.error())));
    });
}

void MeetingProcessor::retranscribe(const MeetingRecording& meeting, Done done)
{
    if (!meeting.audioURL) {
        done(std::unexpected(Failure(ProcessorError::noAudioFile)));
        return;
    }
    const QString path = meeting.audioURL->toLocalFile();
    beginProcessing();
    publish(QStringLiteral("Re-transcribing audio..."), 0.1);
    auto wholeFile = m_services.transcribeFile ? m_services.transcribeFile : [](const QString& p, TextDone textDone) {
        MeetingTranscription::transcribeFileWithParakeet(p, textDone);
    };
    QPointer<MeetingProcessor> self(this);
    wholeFile(path, [self, meeting, path, done](std::expected<QString, QString> text) {
        if (!self)
            return;
        if (!text) {
            self->failRerun(QStringLiteral("Transcription failed: ") + text.error(), StepFailure{text.error()}, done);
            return;
        }
        const std::function<void(double)> diarize = [self, meeting, path, text = *text, done](double duration) {
            if (self)
                self->diarizeRetranscribed(meeting, path, {{text, 0, duration, 1.0}}, done);
        };
        if (meeting.duration > 0) {
            diarize(meeting.duration);
            return;
        }
        // A record without its length has it from the file, off this thread: the length its
        // container states, or its samples counted in blocks (0 when the file cannot say).
        BackgroundWork::run<double>(self.data(), [path] { return StretchReader::durationSeconds(path).value_or(0.0); }, diarize);
    });
}

void MeetingProcessor::diarizeRetranscribed(const MeetingRecording& meeting, const QString& path,
                                            const QList<MeetingTranscription::TimedText>& timed, const Done& done)
{
    QPointer<MeetingProcessor> self(this);
    publish(QStringLiteral("Identifying speakers..."), 0.55);
    diarization().diarizeInBackground(path, [self, meeting, path, timed, done](const DiarizationEngine::Result& segments) {
        if (!self)
            return;
        DiarizedTranscript transcript;
        if (segments) {
            transcript = MeetingTranscription::assignSpeakersByMidpoint(timed, *segments, path);
        } else {
            reprocessingLog(QStringLiteral("Diarization unavailable, using fallback"), Level::warning);
            transcript = MeetingTranscription::singleSpeakerTranscript(timed, path);
        }
        self->publish(QStringLiteral("Finalizing transcript..."), 0.8);
        MeetingRecording copy = meeting;
        copy.transcript = MeetingTranscription::mergeIntoTurns(self->cleanedTranscript(transcript), 2.0);
        copy.transcriptEditedSinceLastSummary = true;
        self->endRerun(copy, QStringLiteral("Transcript regenerated for: ") + copy.id.toString(QUuid::WithoutBraces), done);
    });
}

void MeetingProcessor::reidentifySpeakers(const MeetingRecording& meeting, Done done)
{
    if (!meeting.audioURL) {
        done(std::unexpected(Failure(ProcessorError::noAudioFile)));
        return;
    }
    if (!meeting.transcript) {
        done(std::unexpected(Failure(ProcessorError::noTranscript)));
        return;
    }
    const QString path = meeting.audioURL->toLocalFile();
    beginProcessing();
    publish(QStringLiteral("Re-identifying speakers..."), 0.3);
    QList<MeetingTranscription::TimedText> timed;
    for (const DiarizedSegment& s : meeting.transcript->segments)
        timed << MeetingTranscription::TimedText{s.text, s.startTime, s.endTime, s.confidence};
    QPointer<MeetingProcessor> self(this);
    diarization().diarizeInBackground(path, [self, meeting, path, timed, done](const DiarizationEngine::Result& segments) {
        if (!self)
            return;
        if (!segments) {
            const QString why = DiarizationEngine::description(segments.error());
            reprocessingLog(QStringLiteral("Re-diarization failed: ") + why, Level::error);
            self->failRerun(QStringLiteral("Speaker identification failed: ") + why, StepFailure{why}, done);
            return;
        }
        MeetingRecording copy = meeting;
        copy.transcript =
            MeetingTranscription::mergeIntoTurns(self->cleanedTranscript(MeetingTranscription::assignSpeakersByMidpoint(timed, *segments, path)), 2.0);
        self->endRerun(copy, QStringLiteral("Re-diarization complete: %1 speakers identified").arg(copy.transcript->speakers.size()), done);
    });
}

void MeetingProcessor::reidentifySpeakersWithCount(const MeetingRecording& meeting, int speakers, Done done)
{
    if (!meeting.audioURL) {
        done(std::unexpected(Failure(ProcessorError::noAudioFile)));
        return;
    }
    const QString path = meeting.audioURL->toLocalFile();
    beginProcessing();
    publish(QStringLiteral("Re-identifying %1 speakers...").arg(speakers), 0.1);
    publish(QStringLiteral("Re-identifying %1 speakers...").arg(speakers), 0.2);
    auto ticker = std::make_shared<Clock::TimerId>(startProgressTicker(0.2, 0.5, QStringLiteral("Re-identifying speakers"), std::nullopt));
    QPointer<MeetingProcessor> self(this);
    const auto fail = [self, done, ticker](const QString& why) {
        if (!self)
            return;
        self->stopProgressTicker(*ticker);
        reprocessingLog(QStringLiteral("Re-diarization failed: ") + why, Level::error);
        self->failRerun(QStringLiteral("Speaker identification failed: ") + why, StepFailure{why}, done);
    };
    diarization().diarizeWithExpectedSpeakersInBackground(path, speakers, [self, meeting, path, speakers, done, fail, ticker](const DiarizationEngine::Result& segments) {
        if (!self)
            return;
        if (!segments) {
            fail(DiarizationEngine::description(segments.error()));
            return;
        }
        self->stopProgressTicker(*ticker);
        self->publish(QStringLiteral("Transcribing speaker segments..."), 0.5);
        const auto recognize = self->m_services.recognize ? self->m_services.recognize
                                                          : MeetingTranscription::Recognize(MeetingTranscription::recognizeWithSelectedEngine);
        // Each segment's stretch is read from the file on the work pool, as after a recording.
        MeetingTranscription::transcribeSpeakerSegments(
            path, *segments, recognize,
            [self](const QString& message, double f) {
                if (self)
                    self->publish(message, 0.5 + 0.4 * f);
            },
            [self, meeting, speakers, done, fail](std::expected<DiarizedTranscript, QString> transcript) {
                if (!self)
                    return;
                if (!transcript) {
                    fail(transcript.error());
                    return;
                }
                self->publish(QStringLiteral("Finalizing transcript..."), 0.9);
                MeetingRecording copy = meeting;
                copy.transcript = MeetingTranscription::mergeIntoTurns(self->cleanedTranscript(*transcript), 2.0);
                copy.transcriptEditedSinceLastSummary = true;
                self->endRerun(copy,
                               QStringLiteral("Re-diarization complete with %1 speakers: %2 identified").arg(speakers).arg(copy.transcript->speakers.size()),
                               done);
            });
    });
}
