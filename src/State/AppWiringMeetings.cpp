#include "State/AppWiringMeetings.h"

#include "State/AppState.h"
#include "Meetings/DiarizationEngine.h"
#include "Meetings/LegacyMeetingMigration.h"
#include "Meetings/MeetingRecorder.h"
#include "Meetings/MeetingSummarizer.h"
#include "Dictation/DictationEngine.h"

#include <QPointer>

namespace {
/// The words of timed pieces: their own word times, else each piece as one timed word.
QList<TimedWord> wordsOf(const QList<TimedSegment>& pieces)
{
    QList<TimedWord> words;
    for (const TimedSegment& piece : pieces) {
        if (!piece.words.isEmpty())
            words << piece.words;
        else if (!piece.text.trimmed().isEmpty())
            words << TimedWord{piece.text.trimmed(), piece.start, piece.end};
    }
    return words;
}
}

void wireDictationSpeakers(AppState& state)
{
    DictationEngine* dictation = state.dictationEngine();
    if (!dictation)
        return;
    QPointer<AppState> self(&state);
    // "Identify speakers": the meetings' diarization finds who spoke in the recording, its
    // labelled transcript goes to the state (the Dictation tab's speakers view) and its text
    // back to the dictation.
    dictation->setDiarizer([self](const QString& path, DictationEngine::Recognizers::Done<DictationEngine::LabelSpeakers> done) {
        DiarizationEngine::shared().diarizeInBackground(path, [self, path, done](DiarizationEngine::Result result) {
            if (!result) {
                done(std::unexpected(DiarizationEngine::description(result.error())));
                return;
            }
            const QList<SpeakerSegment> speakers = *result;
            done([self, path, speakers](const QList<TimedSegment>& pieces) {
                auto transcript = std::make_shared<DiarizedTranscript>(
                    DiarizationEngine::shared().createDiarizedTranscript(wordsOf(pieces), speakers, path));
                if (self)
                    self->meetingState().setDiarizedTranscript(transcript);
                return DictationEngine::SpeakerLabels{transcript->speakerLabeledText(), int(transcript->speakers.size()),
                                                      int(transcript->segments.size())};
            });
        });
    });
}

QList<QMetaObject::Connection> wireMeetings(AppState& state)
{
    QPointer<AppState> self(&state);
    // The launch's store preparation imports an earlier meetings file once.
    LegacyMeetingMigration::install();
    // Recordings are labelled live by the shared diarization engine's streaming diarizer.
    MeetingRecorder::shared().setDiarizer(&DiarizationEngine::shared());
    wireDictationSpeakers(state);
    return {QObject::connect(&MeetingSummarizer::shared(), &MeetingSummarizer::modelSelectorRequested, &state, [self] {
        if (self)
            self->windowState().setShowLLMModelSelector(true);
    })};
}
