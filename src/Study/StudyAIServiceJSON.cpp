// The model's JSON answers: extraction of the JSON text, the repair of an answer cut off at the
// token limit, and decoding with one retry on the repaired text.

#include "Study/StudyAIService.h"

#include "Platform/TextUnits.h"

#include <QLoggingCategory>

namespace {
// The service's log: the subsystem and the category of the app's system-log entries.
Q_LOGGING_CATEGORY(studyLog, "com.ternwick.halcyra.StudyAI")

/// One pass over JSON text that knows strings, escapes and the open brackets and braces. The
/// scan is by UTF-16 unit: every character it looks at is a single unit.
struct BracketScan {
    bool inString = false;
    bool escaped = false;
    QString expected; ///< the closers still owed, innermost last

    /// Takes one character; true when it closed the outermost value.
    bool take(QChar c)
    {
        if (escaped) {
            escaped = false;
        } else if (inString && c == QLatin1Char('\\')) {
            escaped = true;
        } else if (c == QLatin1Char('"')) {
            inString = !inString;
        } else if (inString) {
        } else if (c == QLatin1Char('{')) {
            expected += QLatin1Char('}');
        } else if (c == QLatin1Char('[')) {
            expected += QLatin1Char(']');
        } else if ((c == QLatin1Char('}') || c == QLatin1Char(']')) && !expected.isEmpty() && expected.back() == c) {
            expected.chop(1);
            return expected.isEmpty();
        }
        return false;
    }
};

/// The text from its first "{" or "[" to the end of that value; to the end when it is cut off;
/// the whole text without either.
QString firstValue(const QString& text)
{
    const qsizetype brace = text.indexOf(QLatin1Char('{')), bracket = text.indexOf(QLatin1Char('['));
    if (brace < 0 && bracket < 0)
        return text;
    const qsizetype start = brace < 0 ? bracket : bracket < 0 ? brace : std::min(brace, bracket);
    BracketScan scan;
    for (qsizetype i = start; i < text.size(); ++i)
        if (scan.take(text[i]))
            return text.mid(start, i + 1 - start);
    return text.mid(start);
}

bool holdsValue(const QString& text) { return text.contains(QLatin1Char('{')) || text.contains(QLatin1Char('[')); }
}

QString StudyAIService::extractJSON(const QString& answer)
{
    QString text = answer.trimmed();
    const QString fence = QStringLiteral("```");
    if (const qsizetype open = text.indexOf(fence); open >= 0) {
        QString fenced = text.mid(open + fence.size());
        if (fenced.startsWith(QLatin1String("json")))
            fenced = fenced.mid(4);
        if (const qsizetype close = fenced.indexOf(fence); close >= 0)
            fenced.truncate(close);
        fenced = fenced.trimmed();
        // The fence is the answer unless it holds no value while the text around it does (an
        // object followed by a closing fence).
        if (holdsValue(fenced) || !holdsValue(text))
            text = fenced;
    }
    return firstValue(text);
}

QString StudyAIService::repairJSON(const QString& candidate)
{
    BracketScan scan;
    for (QChar c : candidate)
        (void)scan.take(c);
    QString repaired = candidate.trimmed();
    if (repaired.endsWith(QLatin1Char(',')))
        repaired.chop(1);
    for (qsizetype i = scan.expected.size() - 1; i >= 0; --i)
        repaired += scan.expected[i];
    return repaired;
}

std::optional<StudyAIError> StudyAIService::decodeAttempts(const QString& answer, const std::function<bool(const QByteArray&)>& attempt)
{
    const QString candidate = extractJSON(answer);
    if (candidate.isEmpty())
        return StudyAIError::emptyResponse();
    if (attempt(candidate.toUtf8()))
        return std::nullopt;
    const long length = long(TextUnits::graphemeCount(candidate));
    qCCritical(studyLog, "JSON decode: retrying with repaired JSON (original length %ld)", length);
    if (attempt(repairJSON(candidate).toUtf8()))
        return std::nullopt;
    // The answer is the note's material: only its length goes to the log.
    qCCritical(studyLog, "JSON decode failed — raw: <private, %ld characters>", length);
    return StudyAIError::parseFailed(StudyAIError::incompleteResponseText());
}
