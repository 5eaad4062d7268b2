#include "Notes/NoteSummaries.h"

#include "Base/DebugConsole.h"
#include "Meetings/MeetingSummarizer.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"

#include <QPointer>

namespace NoteSummaries {

QList<SummaryPromptOption> allOptions()
{
    return {SummaryPromptOption::general, SummaryPromptOption::actionPlan, SummaryPromptOption::studyNotes, SummaryPromptOption::emailDraft,
            SummaryPromptOption::diary};
}

QString title(SummaryPromptOption option)
{
    switch (option) {
    case SummaryPromptOption::general: return QStringLiteral("Summary");
    case SummaryPromptOption::actionPlan: return QStringLiteral("Action Plan");
    case SummaryPromptOption::studyNotes: return QStringLiteral("Study Notes");
    case SummaryPromptOption::emailDraft: return QStringLiteral("Email Draft");
    case SummaryPromptOption::diary: return QStringLiteral("Diary Entry");
    }
    return {};
}

QString icon(SummaryPromptOption option)
{
    switch (option) {
    case SummaryPromptOption::general: return QStringLiteral("sparkles");
    case SummaryPromptOption::actionPlan: return QStringLiteral("checklist");
    case SummaryPromptOption::studyNotes: return QStringLiteral("book.pages");
    case SummaryPromptOption::emailDraft: return QStringLiteral("envelope");
    case SummaryPromptOption::diary: return QStringLiteral("heart.text.clipboard");
    }
    return {};
}

QString instruction(SummaryPromptOption option)
{
    switch (option) {
    case SummaryPromptOption::general: return QStringLiteral("Provide an overview, key points, decisions, and action items from this transcript.");
    case SummaryPromptOption::actionPlan:
        return QStringLiteral("Create a clear action plan with prioritized tasks, deadlines if mentioned, and next steps.");
    case SummaryPromptOption::studyNotes:
        return QStringLiteral("Extract definitions, key concepts, and important details as structured study notes.");
    case SummaryPromptOption::emailDraft: return QStringLiteral("Convert this into a concise, professional email draft capturing the main points.");
    case SummaryPromptOption::diary:
        return QStringLiteral("Summarize this as a personal diary entry. Focus on emotions, personal insights, and reflections.");
    }
    return {};
}

std::optional<SummaryPromptOption> optionFromTitle(const QString& text)
{
    for (SummaryPromptOption option : allOptions())
        if (title(option) == text)
            return option;
    return std::nullopt;
}

DiarizedTranscript transcriptFor(const Meeting& note)
{
    Speaker speaker;
    speaker.id = QStringLiteral("1");
    speaker.displayName = QStringLiteral("Speaker");
    speaker.color = QStringLiteral("#3B82F6");
    DiarizedSegment segment;
    segment.speaker = speaker;
    segment.text = note.transcriptText;
    segment.startTime = 0;
    segment.endTime = note.duration;
    segment.confidence = 1.0;
    DiarizedTranscript transcript;
    transcript.createdAt = note.createdAt;
    transcript.segments = {segment};
    transcript.speakers = {speaker};
    transcript.durationSeconds = note.duration;
    return transcript;
}

QString sourceLabel(bool withInstructions) { return withInstructions ? QStringLiteral("Custom lens") : QStringLiteral("Default"); }

std::optional<QString> instructions(std::optional<SummaryPromptOption> option, const std::optional<QString>& customPrompt)
{
    if (option)
        return instruction(*option);
    return customPrompt;
}

TranscriptionSummary stored(const MeetingSummary& summary, const QDateTime& now)
{
    TranscriptionSummary s;
    s.overview = summary.overview;
    s.keyPoints = summary.keyPoints;
    s.decisions = summary.decisions;
    for (const auto& item : summary.actionItems)
        s.actionItems << TranscriptionSummary::ActionItem::make(item.assignee.value_or(QString()), item.task, item.isCompleted);
    s.generatedAt = now;
    s.modelUsed = summary.modelUsed;
    return s;
}

void apply(Meeting& note, const TranscriptionSummary& summary, const QString& label)
{
    note.appendSummaryVersion(summary, label);
    note.setSummary(summary);
}

void restore(Meeting& note, const SummaryVersion& version)
{
    note.appendSummaryVersion(version.payload, QStringLiteral("Restored: ") + version.sourceLabel);
    note.setSummary(version.payload);
}

QString customChipTitle(const QString& prompt)
{
    // The first 30 characters as the user sees them (a character may be several code units).
    return QStringLiteral("Custom: ") + TextUnits::prefixGraphemes(prompt, 30) + QStringLiteral("...");
}

}

NoteSummaryGenerator::Summarize NoteSummaryGenerator::meetingSummarizer(MeetingSummarizer& summarizer)
{
    QPointer<MeetingSummarizer> s(&summarizer);
    return [s](const DiarizedTranscript& transcript, const std::optional<QString>& instructions,
               std::function<void(std::expected<MeetingSummary, QString>)> done) {
        if (!s) {
            done(std::unexpected(QStringLiteral("The summarizer is gone")));
            return;
        }
        auto finished = [done](std::expected<MeetingSummary, MeetingSummarizer::Failure> result) {
            if (result)
                done(*result);
            else
                done(std::unexpected(MeetingSummarizer::description(result.error())));
        };
        if (instructions)
            s->generateCustomSummary(transcript, *instructions, finished);
        else
            s->generateSummary(transcript, finished);
    };
}

NoteSummaryGenerator::NoteSummaryGenerator(NoteStore& store, Summarize summarize, QObject* parent)
    : QObject(parent), m_store(store), m_summarize(std::move(summarize))
{
}

NoteSummaryGenerator& NoteSummaryGenerator::shared()
{
    return SharedRegistry::get<NoteSummaryGenerator>(
        [] { return std::make_unique<NoteSummaryGenerator>(NoteStore::shared(), meetingSummarizer(MeetingSummarizer::shared())); });
}

std::optional<QString> NoteSummaryGenerator::lastFailure(qint64 persistentId) const
{
    if (!m_failures.contains(persistentId))
        return std::nullopt;
    return m_failures.value(persistentId);
}

void NoteSummaryGenerator::generate(qint64 persistentId, std::optional<SummaryPromptOption> option, const std::optional<QString>& customPrompt)
{
    const std::optional<Meeting> note = m_store.note(persistentId);
    if (!note || note->transcriptText.isEmpty() || m_running.contains(persistentId))
        return;
    m_running.insert(persistentId);
    m_failures.remove(persistentId);
    emit stateChanged(persistentId);
    const std::optional<QString> asked = NoteSummaries::instructions(option, customPrompt);
    const QString label = NoteSummaries::sourceLabel(option.has_value() || customPrompt.has_value());
    QPointer<NoteSummaryGenerator> self(this);
    m_summarize(NoteSummaries::transcriptFor(*note), asked, [self, persistentId, label](std::expected<MeetingSummary, QString> result) {
        if (!self)
            return;
        if (result) {
            const TranscriptionSummary summary = NoteSummaries::stored(*result, QDateTime::currentDateTimeUtc());
            self->m_store.update(persistentId, [&](Meeting& n) { NoteSummaries::apply(n, summary, label); });
        } else {
            self->m_failures.insert(persistentId, result.error());
            DebugConsole::shared().log(QStringLiteral("[Notes] The summary of note %1 failed").arg(persistentId), DebugConsole::LogLevel::warning,
                                       QStringLiteral("Notes"));
        }
        self->m_running.remove(persistentId);
        emit self->stateChanged(persistentId);
    });
}

#include "moc_NoteSummaries.cpp"
