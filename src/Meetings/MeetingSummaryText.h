#pragma once
// The text side of meeting summaries: the prompt rendering of a transcript, the chunk sizes
// derived from the selected language model, the chunking warning, the cutting of long text
// into overlapping chunks, the summary prompts, and the parsing of a model's reply into a
// `MeetingSummary` (the JSON object is cut out of the reply; when it does not decode, the whole
// reply becomes the overview). Sizes count user-perceived characters; a token is taken as 3.5
// characters. Pure functions apart from the logs.

#include "Base/DebugConsole.h"
#include "Meetings/DiarizedTranscript.h"
#include "Meetings/MeetingRecording.h"
#include "Models/ModelDefinition.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace MeetingSummaryText {

/// A "Meetings" log line; from a worker thread it is written on the main thread.
void logFromAnyThread(const QString& message, DebugConsole::LogLevel level);

/// "[Name] (mm:ss,mmm)" headers at each change of speaker, segment texts run on with a blank.
QString formatTranscriptForPrompt(const DiarizedTranscript& transcript);
/// "%02d:%02d,%03d" below an hour, "%02d:%02d:%02d,%03d" from then on.
QString headerTime(double seconds);
/// User-perceived characters.
int characterCount(const QString& text);

/// Sizes for the selected model's catalogue entry (none: 4096 tokens, the smallest tier).
int optimalChunkChars(const std::optional<ModelDefinition>& entry);
int maxChunkChars(const std::optional<ModelDefinition>& entry);
int chunkOverlapChars(const std::optional<ModelDefinition>& entry);
/// The smallest catalogue window that holds `characters` plus the prompt's share, else the
/// largest window, else none. `catalogue`: the visible language models in catalogue order.
std::optional<ModelDefinition> recommendedModel(int characters, const QList<ModelDefinition>& catalogue);

struct ChunkingWarning {
    int originalTokens = 0;
    int modelContextWindow = 4096;
    int chunksNeeded = 0;
    std::optional<QString> recommendedModel;
    QString message;
    bool operator==(const ChunkingWarning&) const = default;
};
/// The warning for `text` when it is longer than the optimal chunk, else none.
std::optional<ChunkingWarning> chunkingWarning(const QString& text, const std::optional<ModelDefinition>& selected,
                                               const QList<ModelDefinition>& catalogue);

/// Overlapping chunks of `text` (at least one), each ending at a speaker change, a sentence
/// end, a line end or the size limit; every chunk starts after the previous one.
QStringList splitIntoChunks(const QString& text, int optimal, int maximum, int overlap);

// ---- prompts ----
QString participantLines(const DiarizedTranscript& transcript);
QString summaryPrompt(const DiarizedTranscript& transcript, const QString& transcriptText);
QString customSummaryPrompt(const DiarizedTranscript& transcript, const QString& transcriptText, const QString& instructions);
QString combinePrompt(const QStringList& partSummaries, const QString& participants, int partCount);
QString partPrompt(int part, int parts, int participantCount, const QString& participants, const QString& text);
/// The transcript's display names joined with ", ", and how many pieces that text has.
QString participantsText(const DiarizedTranscript& transcript);
int participantCount(const QString& participants);

// ---- replies ----
/// The JSON object of the reply as a summary, or the whole trimmed reply as its overview.
MeetingSummary parseSummaryResponse(const QString& reply, const QString& modelLabel);
MeetingSummary fallbackSummary(const QString& reply, const QString& modelLabel);
}
