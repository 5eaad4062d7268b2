#pragma once
// A meeting's audio turned into a speaker-attributed transcript: each speaker segment's own
// stretch of the 16 kHz audio, read from the file a stretch at a time, recognized on its own
// (stretches of half a second or less are skipped; a failed stretch is logged and left out), or
// timed text (the whole file heard once in timed segments, a segment cut between its words
// where the speaker changes) given speakers by midpoint or one default speaker; then dictionary
// corrections and filler-word removal, and consecutive segments of one speaker joined into turns.

#include "Dictation/TimedSegment.h"
#include "Meetings/DiarizedTranscript.h"

#include <QList>
#include <QString>
#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace MeetingTranscription {

inline constexpr int kSampleRate = 16000;
inline constexpr size_t kMinStretchSamples = 8000; ///< stretches of this many or fewer are skipped

/// Recognizes one stretch of 16 kHz mono samples; `done` gets the text or the failure.
using Recognize = std::function<void(std::vector<float> samples, std::function<void(std::expected<QString, QString>)> done)>;
using Progress = std::function<void(const QString& message, double fraction)>;

struct TimedText {
    QString text;
    double startTime = 0;
    double endTime = 0;
    double confidence = 1.0;
};

/// The name of the system recognizer as the notices say it.
inline QString systemRecognizerName() { return QStringLiteral("pocketsphinx"); }
/// Whether Parakeet (v3) is loaded or its model is on disk. Main thread.
bool parakeetOnDisk();
/// The engine a meeting is heard with now: "Whisper", "Parakeet" or `systemRecognizerName()`.
QString recognizerName();
/// The meeting recognizer: Whisper when it is the selected speech model and loaded, else
/// Parakeet (v3, loaded first when needed) when its model is on disk, else the system
/// recognizer; a Parakeet that does not load hands over to the system recognizer. Nothing is
/// downloaded.
void recognizeWithSelectedEngine(std::vector<float> samples, std::function<void(std::expected<QString, QString>)> done);
/// The text of a whole file, by Parakeet when its model is on disk, else (or when it fails) by
/// the system recognizer.
void transcribeFileWithParakeet(const QString& path, std::function<void(std::expected<QString, QString>)> done);

/// A whole file's text: the recogniser's timed segments (with their words where it timed them),
/// or, from a recogniser that gives no times, the text as one untimed segment.
struct WholeFileText {
    QList<TimedSegment> segments;
    bool timed = false;
};
using WholeFileDone = std::function<void(std::expected<WholeFileText, QString>)>;
/// The whole file heard once by the meeting recognizer, in timed segments: Whisper when it is
/// the selected speech model and loaded, else Parakeet when its model is on disk (or, when it
/// fails, the system recognizer, untimed).
void transcribeFileTimed(const QString& path, WholeFileDone done);
/// The timed segments as pieces to give speakers by midpoint: a segment whose words' midpoints
/// fall to different speakers of `speakers` is cut where the speaker changes (its words joined
/// by spaces); any other segment stays whole.
QList<TimedText> piecesBySpeaker(const QList<TimedSegment>& segments, const QList<SpeakerSegment>& speakers);

/// Speakers in order of first appearance, named from their ids.
QHash<QString, Speaker> speakerTable(const QList<SpeakerSegment>& segments);
/// The table's speakers sorted by id (as text: "speaker_10" before "speaker_2").
QList<Speaker> sortedSpeakers(const QHash<QString, Speaker>& table);
/// The speaker used when there is no diarization: "speaker_0", "Speaker", the first colour.
Speaker defaultSpeaker();

/// Recognizes every segment's stretch of the recording at `audioPath` one after the other;
/// `done` gets the transcript (one segment per recognized stretch, in input order), or why the
/// recording could not be read (unreadable, without audio, or a decoding error before a
/// stretch's end) or "Cancelled" after a stop. The stretches are read from the file on the work
/// pool, a stretch at a time, the next while one is heard; `recognize`, `progress` and `done`
/// run on the caller's thread, and `recognize` may answer later on it.
void transcribeSpeakerSegments(const QString& audioPath, const QList<SpeakerSegment>& segments, const Recognize& recognize,
                               const Progress& progress, std::function<void(std::expected<DiarizedTranscript, QString>)> done,
                               std::stop_token stop = {});

DiarizedTranscript assignSpeakersByMidpoint(const QList<TimedText>& timed, const QList<SpeakerSegment>& speakers, const QString& audioPath);
DiarizedTranscript singleSpeakerTranscript(const QList<TimedText>& timed, const QString& audioPath);

/// Corrections, then filler words out (when `removeFillers`), segment by segment.
DiarizedTranscript applyTextCleanup(const DiarizedTranscript& transcript, const std::function<QString(const QString&)>& corrections,
                                    bool removeFillers);
/// Consecutive segments of one speaker less than `maxGap` seconds apart become one turn.
DiarizedTranscript mergeIntoTurns(const DiarizedTranscript& transcript, double maxGap);
}
