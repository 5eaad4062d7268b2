#include "Meetings/MeetingSummaryText.h"

#include "Base/DebugConsole.h"
#include "Meetings/SrtTimestamp.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QThread>
#include <QJsonParseError>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>

namespace MeetingSummaryText {

namespace {
constexpr double kCharsPerToken = 3.5;
constexpr int kPromptReserveTokens = 2800;

void log(const QString& message, DebugConsole::LogLevel level) { logFromAnyThread(message, level); }
}

void logFromAnyThread(const QString& message, DebugConsole::LogLevel level)
{
    // Summaries are generated on a worker thread; the console is written on the main thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [message, level] { DebugConsole::shared().log(message, level, QStringLiteral("Meetings")); },
                                  Qt::QueuedConnection);
        return;
    }
    DebugConsole::shared().log(message, level, QStringLiteral("Meetings"));
}

namespace {
/// Grapheme boundaries of a text: offsets[i] is where character i starts (code units).
class Characters {
public:
    explicit Characters(const QString& text) : m_text(text)
    {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        m_offsets.push_back(0);
        while (finder.toNextBoundary() != -1)
            m_offsets.push_back(finder.position());
        if (m_offsets.back() != text.size())
            m_offsets.push_back(int(text.size()));
    }
    int count() const { return int(m_offsets.size()) - 1; }
    int offset(int character) const { return m_offsets[size_t(std::clamp(character, 0, count()))]; }
    int characterAt(int offset) const
    {
        return int(std::lower_bound(m_offsets.begin(), m_offsets.end(), offset) - m_offsets.begin());
    }
    QString mid(int from, int to) const { return m_text.mid(offset(from), offset(to) - offset(from)); }
    /// Last occurrence of `needle` wholly inside characters [from, to): its start, or -1.
    int lastIn(const QString& needle, int from, int to) const
    {
        const int a = offset(from), b = offset(to);
        if (b - int(needle.size()) < a)
            return -1;
        const int at = int(m_text.lastIndexOf(needle, b - int(needle.size())));
        return at >= a ? characterAt(at) : -1;
    }
    int firstIn(const QString& needle, int from, int to) const
    {
        const int a = offset(from), b = offset(to);
        const int at = int(m_text.indexOf(needle, a));
        return at >= 0 && at + int(needle.size()) <= b ? characterAt(at) : -1;
    }

private:
    const QString& m_text;
    std::vector<int> m_offsets;
};

int tier(const std::optional<ModelDefinition>& entry)
{
    if (!entry || !entry->minRAMGB || *entry->minRAMGB < 9)
        return 0;
    return *entry->minRAMGB < 13 ? 1 : 2;
}

int sizeFor(const std::optional<ModelDefinition>& entry, const int caps[3])
{
    const int window = entry && entry->contextWindow ? *entry->contextWindow : 4096;
    const int cap = caps[tier(entry)];
    const int room = window - kPromptReserveTokens;
    const int tokens = room <= 1000 ? 1000 : std::min(room, cap);
    return int(tokens * kCharsPerToken);
}

QString windowLabel(const std::optional<ModelDefinition>& entry)
{
    if (entry)
        if (const auto label = entry->contextWindowLabel())
            return *label;
    return QStringLiteral("4096 tokens");
}

int ceilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }
}

QString headerTime(double seconds)
{
    const qint64 ms = wholeMilliseconds(seconds);
    const qint64 whole = ms / 1000;
    const int millis = int(ms % 1000);
    if (whole < 3600)
        return QString::asprintf("%02d:%02d,%03d", int(whole % 3600 / 60), int(whole % 60), millis);
    return QString::asprintf("%02d:%02d:%02d,%03d", int(whole / 3600), int(whole % 3600 / 60), int(whole % 60), millis);
}

int characterCount(const QString& text) { return Characters(text).count(); }

QString formatTranscriptForPrompt(const DiarizedTranscript& transcript)
{
    QString out;
    std::optional<QString> current;
    for (const DiarizedSegment& s : transcript.segments) {
        if (!current || *current != s.speaker.id) {
            if (!out.isEmpty())
                out += QStringLiteral("\n\n");
            out += QLatin1Char('[') + s.speaker.displayName + QStringLiteral("] (") + headerTime(s.startTime) + QStringLiteral(")\n");
            current = s.speaker.id;
        }
        out += s.text + QLatin1Char(' ');
    }
    return out.trimmed();
}

int optimalChunkChars(const std::optional<ModelDefinition>& entry)
{
    static const int caps[3] = {8000, 12000, 20000};
    return sizeFor(entry, caps);
}

int maxChunkChars(const std::optional<ModelDefinition>& entry)
{
    static const int caps[3] = {12000, 20000, 32000};
    return sizeFor(entry, caps);
}

int chunkOverlapChars(const std::optional<ModelDefinition>& entry)
{
    static const int overlap[3] = {1750, 2625, 3500};
    return overlap[tier(entry)];
}

std::optional<ModelDefinition> recommendedModel(int characters, const QList<ModelDefinition>& catalogue)
{
    const int need = int(characters / kCharsPerToken) + kPromptReserveTokens;
    QList<ModelDefinition> withWindow;
    for (const auto& m : catalogue)
        if (m.contextWindow)
            withWindow << m;
    std::stable_sort(withWindow.begin(), withWindow.end(), [](const auto& a, const auto& b) { return *a.contextWindow > *b.contextWindow; });
    for (auto it = withWindow.rbegin(); it != withWindow.rend(); ++it)
        if (*it->contextWindow >= need)
            return *it;
    if (withWindow.isEmpty())
        return std::nullopt;
    return withWindow.first();
}

std::optional<ChunkingWarning> chunkingWarning(const QString& text, const std::optional<ModelDefinition>& selected,
                                               const QList<ModelDefinition>& catalogue)
{
    const int optimal = optimalChunkChars(selected);
    const int length = characterCount(text);
    if (length <= optimal)
        return std::nullopt;
    ChunkingWarning w;
    w.originalTokens = int(length / kCharsPerToken);
    w.chunksNeeded = ceilDiv(length, optimal);
    w.modelContextWindow = selected && selected->contextWindow ? *selected->contextWindow : 4096;
    const auto recommended = recommendedModel(length, catalogue);
    if (recommended)
        w.recommendedModel = recommended->name;
    const QString modelName = selected ? selected->name : QStringLiteral("current model");
    const QString label = windowLabel(selected);
    QString advice;
    if (recommended && (!selected || recommended->id != selected->id))
        advice = QStringLiteral("Consider using ") + recommended->name + QStringLiteral(" (")
            + recommended->contextWindowLabel().value_or(QStringLiteral("larger context")) + QStringLiteral(") for better results.");
    else
        advice = QStringLiteral("Processing in %1 chunks - some context may be lost between chunks.").arg(w.chunksNeeded);
    w.message = QStringLiteral("Meeting transcript (~%1K tokens) exceeds ").arg(w.originalTokens / 1000) + modelName
        + QStringLiteral("'s context window (") + label + QStringLiteral("). ") + advice;
    log(QStringLiteral("Transcript chunking required: %1 chars, %2 chunks needed for ").arg(length).arg(w.chunksNeeded) + label
            + QStringLiteral(" context"),
        DebugConsole::LogLevel::warning);
    return w;
}

QStringList splitIntoChunks(const QString& text, int optimal, int maximum, int overlap)
{
    const Characters chars(text);
    const int length = chars.count();
    if (length <= optimal)
        return {text};
    log(QStringLiteral("Chunking transcript: %1 chars, optimal=%2, max=%3, overlap=%4").arg(length).arg(optimal).arg(maximum).arg(overlap),
        DebugConsole::LogLevel::info);
    log(QStringLiteral("Estimated %1 chunks needed").arg(ceilDiv(length, optimal)), DebugConsole::LogLevel::info);
    const int search = std::min(optimal / 4, 2000);
    const QString header = QStringLiteral("\n\n[");
    const QString sentence = QStringLiteral(". ");
    QStringList chunks;
    int start = 0;
    while (true) {
        int end = std::min(start + optimal, length);
        if (end < length) {
            const int from = std::max(start, end - search);
            if (const int at = chars.lastIn(header, from, end); at >= 0)
                end = at;
            else if (const int dot = chars.lastIn(sentence, from, end); dot >= 0)
                end = dot + 1;
            else if (const int line = chars.lastIn(QStringLiteral("\n"), from, end); line >= 0)
                end = line + 1;
        }
        const QString chunk = chars.mid(start, end).trimmed();
        if (!chunk.isEmpty())
            chunks << chunk;
        if (end >= length)
            break;
        const int from = std::max(start, end - overlap);
        int next = from;
        if (const int at = chars.firstIn(header, from, end); at >= 0)
            next = at;
        else if (const int dot = chars.firstIn(sentence, from, end); dot >= 0)
            next = dot + 1;
        // With a small window the overlap can reach back to the chunk's own start: the next
        // chunk then starts where this one ended, so the cutting always moves forward.
        if (next <= start)
            next = end;
        start = next;
    }
    int total = 0;
    QStringList sizes;
    for (const QString& c : chunks) {
        const int n = characterCount(c);
        total += n;
        sizes << QStringLiteral("%1K").arg(n / 1000);
    }
    log(QStringLiteral("Created %1 chunks: avg=%2 chars, sizes=").arg(chunks.size()).arg(chunks.isEmpty() ? 0 : total / int(chunks.size()))
            + sizes.join(QStringLiteral(", ")),
        DebugConsole::LogLevel::info);
    return chunks;
}

// ---- prompts -------------------------------------------------------------------------------------

QString participantLines(const DiarizedTranscript& transcript)
{
    QStringList lines;
    for (const Speaker& s : transcript.speakers)
        lines << QStringLiteral("- ") + s.displayName;
    return lines.join(QLatin1Char('\n'));
}

QString summaryPrompt(const DiarizedTranscript& transcript, const QString& transcriptText)
{
    const QString n = QString::number(transcript.speakers.size());
    return QStringLiteral("You are a meeting assistant. Analyze this transcript and provide a structured summary.\n\n## CRITICAL RULES\n- Write about TOPICS and CONTENT, not \"Speaker X said Y\". Focus on WHAT was discussed.\n- This meeting has EXACTLY ")
        + n
        + QStringLiteral(" participants. Do NOT invent additional speakers.\n- Only mention speaker names in action items where assignees matter.\n- If you cannot identify an assignee, use null.\n\n## Writing Style\n- Overview: Write a narrative paragraph about the meeting's purpose and main outcomes. Do NOT list speakers.\n- Key Points: Focus on the TOPICS and INFORMATION discussed, not who said them.\n- Decisions: State what was decided, not who proposed it.\n- Action Items: Only here should you attribute tasks to specific people from the participant list.\n\n## Participants (")
        + n + QStringLiteral(" total)\n") + participantLines(transcript) + QStringLiteral("\n\n## Transcript\n") + transcriptText
        + QStringLiteral("\n\n## Output\nRespond with valid JSON only, no other text. Use this exact format:\n{\n  \"overview\": \"2-3 sentence narrative summary of the meeting purpose and outcomes\",\n  \"keyPoints\": [\"topic or information discussed\", \"another key topic\"],\n  \"decisions\": [\"what was decided\", \"another decision\"],\n  \"actionItems\": [\n    {\"assignee\": \"Name from participant list or null\", \"task\": \"specific task\"}\n  ]\n}");
}

QString customSummaryPrompt(const DiarizedTranscript& transcript, const QString& transcriptText, const QString& instructions)
{
    const QString n = QString::number(transcript.speakers.size());
    return QStringLiteral("You are a meeting assistant. Analyze this transcript and provide a structured summary.\n\n## Custom Instructions from User\n")
        + instructions
        + QStringLiteral("\n\n## CRITICAL RULES\n- Write about TOPICS and CONTENT, not \"Speaker X said Y\".\n- This meeting has EXACTLY ") + n
        + QStringLiteral(" participants. Do NOT invent additional speakers.\n- Only mention speaker names in action items where assignees matter.\n\n## Writing Style\n- Overview: Narrative paragraph about meeting purpose and outcomes. No speaker lists.\n- Key Points: Focus on topics and information, not who said them.\n- Decisions: State what was decided, not who proposed it.\n- Action Items: Attribute tasks to specific people from participant list only.\n\n## Participants (")
        + n + QStringLiteral(" total)\n") + participantLines(transcript) + QStringLiteral("\n\n## Transcript\n") + transcriptText
        + QStringLiteral("\n\n## Output\nRespond with valid JSON only, no other text. Use this exact format:\n{\n  \"overview\": \"2-3 sentence narrative following user instructions\",\n  \"keyPoints\": [\"topic discussed\", \"information shared\"],\n  \"decisions\": [\"what was decided\"],\n  \"actionItems\": [\n    {\"assignee\": \"Name from participant list or null\", \"task\": \"task\"}\n  ]\n}");
}

int participantCount(const QString& participants) { return int(participants.split(QStringLiteral(", ")).size()); }

QString participantsText(const DiarizedTranscript& transcript)
{
    QStringList names;
    for (const Speaker& s : transcript.speakers)
        names << s.displayName;
    return names.join(QStringLiteral(", "));
}

QString combinePrompt(const QStringList& partSummaries, const QString& participants, int partCount)
{
    QStringList blocks;
    for (int i = 0; i < partSummaries.size(); ++i)
        blocks << QStringLiteral("### Part %1\n").arg(i + 1) + partSummaries[i];
    return QStringLiteral("Combine these %1 meeting summaries into one coherent summary.\n\n## CRITICAL RULES\n- Write about TOPICS and OUTCOMES, not \"Speaker X said Y\".\n- Meeting had %2 participants: ")
               .arg(partCount)
               .arg(participantCount(participants))
        + participants
        + QStringLiteral("\n- Do NOT invent speakers. Only use names for action item assignments.\n\n## Part Summaries\n") + blocks.join(QStringLiteral("\n\n"))
        + QStringLiteral("\n\n## Instructions\nCreate ONE unified summary. Eliminate duplicates, organize by topic.\n- Overview: Narrative paragraph about meeting purpose and outcomes (no speaker lists)\n- Key Points: Topics and information discussed (not who said them)\n- Decisions: What was decided (not who proposed it)\n- Action Items: Tasks with assignees (only names from participant list, or null)\n\n## Output\nRespond with valid JSON only:\n{\n  \"overview\": \"2-3 sentence narrative of meeting purpose and main outcomes\",\n  \"keyPoints\": [\"topic discussed\", \"information shared\"],\n  \"decisions\": [\"what was decided\"],\n  \"actionItems\": [\n    {\"assignee\": \"Name or null\", \"task\": \"specific task\"}\n  ]\n}");
}

QString partPrompt(int part, int parts, int participantCount, const QString& participants, const QString& text)
{
    return QStringLiteral("Summarize part %1 of %2 of a meeting transcript.\n\n## CRITICAL RULES\n- Focus on TOPICS and CONTENT, not \"Speaker X said Y\".\n- This meeting has %3 participants: ")
               .arg(part)
               .arg(parts)
               .arg(participantCount)
        + participants
        + QStringLiteral("\n- Do NOT invent speakers. Only mention names for action item assignments.\n\n## Transcript (Part %1/%2)\n").arg(part).arg(parts)
        + text
        + QStringLiteral("\n\n## Instructions\nWrite 3-5 sentences summarizing THIS PART. Focus on:\n- What topics were discussed (not who discussed them)\n- Any decisions made (what was decided, not who proposed it)\n- Action items with assignees (only use names from participant list)\n\nWrite about the CONTENT, not the speakers.");
}

// ---- replies -------------------------------------------------------------------------------------

MeetingSummary fallbackSummary(const QString& reply, const QString& modelLabel)
{
    log(QStringLiteral("Using fallback parsing for LLM response"), DebugConsole::LogLevel::warning);
    MeetingSummary summary;
    summary.overview = reply.trimmed();
    summary.generatedAt = QDateTime::currentDateTimeUtc();
    summary.modelUsed = modelLabel;
    return summary;
}

MeetingSummary parseSummaryResponse(const QString& reply, const QString& modelLabel)
{
    const qsizetype open = reply.indexOf(QLatin1Char('{'));
    const qsizetype close = reply.lastIndexOf(QLatin1Char('}'));
    const QString json = open >= 0 && close >= 0 && open < close ? reply.mid(open, close - open + 1) : reply;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        if (auto decoded = LLMSummaryResponse::fromJson(doc.object()))
            return decoded->toMeetingSummary(modelLabel);
    }
    log(QStringLiteral("JSON parsing failed, attempting fallback parsing"), DebugConsole::LogLevel::warning);
    return fallbackSummary(reply, modelLabel);
}
}
