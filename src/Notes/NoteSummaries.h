#pragma once
// A note's summary: the five presets, the transcript handed to the summarizer, storing a
// generated summary with its version history (at most ten, "Original" seeded first), restoring
// an earlier version, and the generations that run for each note.
//
// Regenerate asks the summarizer for its plain summary; a preset or the user's own prompt goes
// with the transcript as instructions, so it shapes the summary and not only its label.

#include "Meetings/DiarizedTranscript.h"
#include "Meetings/MeetingRecording.h"
#include "Notes/NoteStore.h"

#include <QHash>
#include <QObject>
#include <expected>
#include <functional>
#include <optional>

class MeetingSummarizer;

enum class SummaryPromptOption { general, actionPlan, studyNotes, emailDraft, diary };

namespace NoteSummaries {
QList<SummaryPromptOption> allOptions();
QString title(SummaryPromptOption option);       ///< "Summary", "Action Plan", ...
QString icon(SummaryPromptOption option);        ///< the chip's symbol
QString instruction(SummaryPromptOption option);
std::optional<SummaryPromptOption> optionFromTitle(const QString& title);

/// The note's transcript as one segment of one speaker over its whole duration.
DiarizedTranscript transcriptFor(const Meeting& note);
/// "Default" without a preset or prompt, else "Custom lens".
QString sourceLabel(bool withInstructions);
/// What a generation asks for: none for the plain summary, else the preset's instruction or
/// the custom prompt.
std::optional<QString> instructions(std::optional<SummaryPromptOption> option, const std::optional<QString>& customPrompt);
/// The stored form of a generated summary: fresh action-item ids, an absent assignee as "",
/// generated now.
TranscriptionSummary stored(const MeetingSummary& summary, const QDateTime& now);
/// Records `summary` as the newest version (seeding "Original" first) and makes it current.
void apply(Meeting& note, const TranscriptionSummary& summary, const QString& sourceLabel);
/// Makes an earlier version current again, recorded as "Restored: <its label>".
void restore(Meeting& note, const SummaryVersion& version);
/// "Custom: " and the prompt's first 30 characters, then "...".
QString customChipTitle(const QString& prompt);
}

class NoteSummaryGenerator : public QObject {
    Q_OBJECT
public:
    /// One summary request: `instructions` none asks for the plain summary.
    using Summarize = std::function<void(const DiarizedTranscript&, const std::optional<QString>& instructions,
                                         std::function<void(std::expected<MeetingSummary, QString>)>)>;
    static Summarize meetingSummarizer(MeetingSummarizer& summarizer);

    NoteSummaryGenerator(NoteStore& store, Summarize summarize, QObject* parent = nullptr);
    static NoteSummaryGenerator& shared();

    /// Starts a generation for the note (nothing while its transcript is empty or one runs).
    void generate(qint64 persistentId, std::optional<SummaryPromptOption> option, const std::optional<QString>& customPrompt);
    bool isGenerating(qint64 persistentId) const { return m_running.contains(persistentId); }
    /// Why the note's last generation failed; cleared when the next one starts.
    std::optional<QString> lastFailure(qint64 persistentId) const;

signals:
    void stateChanged(qint64 persistentId);

private:
    NoteStore& m_store;
    Summarize m_summarize;
    QSet<qint64> m_running;
    QHash<qint64, QString> m_failures;
};
