#pragma once
// The rules of the meeting screens that are plain values: the recording clock, the meters and
// the percentage, the status mark of a meeting row, the routing of a refine-and-ask request,
// the display form of a model's answer, the speaker-count sheet's clamps, the file names the
// export sheet proposes and the import types.

#include "Meetings/MeetingRecording.h"

#include <QColor>
#include <QString>
#include <QStringList>

namespace MeetingScreenRules {

/// "%02d:%02d:%02d" of the whole seconds (hours not limited to two digits).
QString formatElapsedTime(double seconds);
/// The progress truncated to a whole percentage, with "%" ("28%" for 0.29).
QString percentText(double progress);
/// A meter's fill: red above 0.7, else the accent colour.
bool meterIsHot(float level);

/// The mark at the end of a meeting row.
enum class StatusMark { recording, failed, spinner, none, stale, done };
StatusMark statusMark(const MeetingRecording& meeting);

/// The meetings the recent strip shows: the first five stored.
QList<MeetingRecording> recentMeetings(const QList<MeetingRecording>& stored);

/// "%lld speakers" of a transcript's speakers; empty when there is no transcript or no speaker.
QString speakersText(const MeetingRecording& meeting);
int speakerCount(const MeetingRecording& meeting);

/// A refine-and-ask request that rewrites the summary (it names one of "regenerate", "rewrite",
/// "more detail" or "focus on", in any case) rather than asking a question.
bool isSummaryInstruction(const QString& request);
/// A model's answer as display text: the lines made of a JSON object inside it (overview,
/// key points, decisions, action items), else the trimmed answer.
QString formatAIResponse(const QString& text);

/// The speaker-count sheet.
constexpr int kMinSpeakers = 2;
constexpr int kMaxSpeakers = 20;
const QList<int>& quickPicks();
/// The count the sheet opens with: the detected count when above 2, else 2 (not capped).
int initialSpeakerCount(int detected);
int decreased(int count);
int increased(int count);

/// A proposed file name made of a title: "/" (which would make a folder) becomes "-".
QString proposedFileName(const QString& title, const QString& suffix);

/// The file extensions a drop imports (lower case).
const QStringList& droppableAudioExtensions();
/// The open dialog's filters for importable audio and video.
QStringList importFilters();
/// Why a file cannot be imported now (recording or processing), or empty.
QString importBlockedReason(bool recording, bool processing);

}
