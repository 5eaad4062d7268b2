#include "AutoComplete/SuggestionCleaner.h"

#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/SuggestionTextChecks.h"

#include <QRegularExpression>
#include <array>

using namespace SuggestionTextChecks;

namespace {
constexpr std::array<const char*, 11> reasonNames = {
    "none", "emptyAfterClean", "controlOrReplacementChars", "echoedEntireSuggestion", "echoesAfterCursorText",
    "repetitive", "verbatimOnScreenCopy", "verbatimAfterCursorCopy", "midWordJunkCloser", "implausible",
    "midLineSuppressed"};
}

QString SuggestionCleaner::rawValue(SuppressionReason reason)
{
    return QString::fromLatin1(reasonNames[size_t(reason)]);
}

std::optional<SuggestionCleaner::SuppressionReason> SuggestionCleaner::reasonFromRawValue(const QString& raw)
{
    for (size_t i = 0; i < reasonNames.size(); ++i)
        if (raw == QLatin1String(reasonNames[i]))
            return SuppressionReason(i);
    return std::nullopt;
}

void SuggestionCleaner::suppress(SuppressionReason reason, const QString& detail)
{
    m_lastSuppressionReason = reason;
    AutoCompleteLog::log(QStringLiteral("Auto-complete: suppressed (%1) \u2014 %2").arg(rawValue(reason), detail));
}

std::optional<int> SuggestionCleaner::firstControlCharacterIndex(const QString& text)
{
    const std::u32string s = scalars(text);
    for (size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        if (c <= 0x08 || (c >= 0x0B && c <= 0x1F) || c == 0x7F || c == 0xFFFD)
            return int(i);
    }
    return std::nullopt;
}

QString SuggestionCleaner::cleanSuggestion(const QString& raw, const QString& before, const QString& notes,
                                           const QString& after, const Options& options)
{
    m_lastSuppressionReason = SuppressionReason::none;
    QString text = raw;

    // Reasoning blocks, as long as an opening tag starts before its closing tag ends.
    const QString open = QStringLiteral("<think>"), close = QStringLiteral("</think>");
    for (;;) {
        const qsizetype o = text.indexOf(open);
        const qsizetype c = text.indexOf(close);
        if (o < 0 || c < 0 || o >= c + close.size())
            break;
        text.remove(o, c + close.size() - o);
    }
    text = trimmed(cutAtSpecialTokens(text));

    if (!options.multiLine) {
        static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(whitespace, QStringLiteral(" "));
    }
    text = trimmed(text);

    if (const std::optional<int> at = firstControlCharacterIndex(text)) {
        text = trimmed(fromScalars(scalars(text).substr(0, size_t(*at))));
        bool letterOrNumber = false;
        for (const char32_t ch : scalars(text))
            letterOrNumber = letterOrNumber || isLetterOrNumber(ch);
        if (scalars(text).size() < 2 || !letterOrNumber) {
            suppress(SuppressionReason::controlOrReplacementChars, QStringLiteral("control/replacement char in output"));
            return {};
        }
    }
    if (text.isEmpty()) {
        suppress(SuppressionReason::emptyAfterClean, QStringLiteral("nothing left after markers/whitespace stripped"));
        return {};
    }

    const QString repaired = stripTypedOverlap(text, before);
    if (repaired != text) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: echo-repaired suggestion head"));
        text = trimmed(repaired);
        if (text.isEmpty()) {
            suppress(SuppressionReason::echoedEntireSuggestion,
                     QStringLiteral("whole suggestion was an echo of preceding text"));
            return {};
        }
    }
    if (restatesText(text, after)) {
        suppress(SuppressionReason::echoesAfterCursorText, QStringLiteral("suggestion echoes after-cursor text"));
        return {};
    }
    if (gluesOntoOpenWord(text, before)) {
        suppress(SuppressionReason::midWordJunkCloser, QStringLiteral("junk character closes the user's open word"));
        return {};
    }

    // A stream stopped at the character cap inside a word: the last word is a fragment.
    const std::u32string rawScalars = scalars(raw);
    if (rawScalars.size() > size_t(rawCharCap) && !isWhitespace(rawScalars.back()) && !isPunctuation(rawScalars.back())) {
        const QStringList words = splitWords(text);
        if (words.size() >= 2)
            text = words.mid(0, words.size() - 1).join(QLatin1Char(' '));
    }

    if (options.multiLine) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        if (lines.size() > 3)
            text = lines.mid(0, 3).join(QLatin1Char('\n'));
    } else {
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const int budget = std::max(0, options.maxWords);
        if (words.size() > budget) {
            int m = budget;
            for (int k = budget; k >= std::max(budget - 2, 1); --k) {
                const QString& w = words[k - 1];
                if (w.endsWith(QLatin1Char('.')) || w.endsWith(QLatin1Char(',')) || w.endsWith(QLatin1Char(';'))
                    || w.endsWith(QLatin1Char(':'))) {
                    m = k;
                    break;
                }
            }
            text = words.mid(0, m).join(QLatin1Char(' '));
        }
    }
    text = trimmed(text);

    if (repeatsTypedText(text, before)) {
        suppress(SuppressionReason::repetitive, QStringLiteral("suggestion repeats the user's own input"));
        return {};
    }
    if (appearsVerbatimIn(text, notes)) {
        suppress(SuppressionReason::verbatimOnScreenCopy, QStringLiteral("verbatim copy of on-screen context"));
        return {};
    }
    if (appearsVerbatimIn(text, after)) {
        suppress(SuppressionReason::verbatimAfterCursorCopy, QStringLiteral("verbatim copy of after-cursor context"));
        return {};
    }
    if (hasVariety(text))
        return text;
    suppress(SuppressionReason::implausible, QStringLiteral("implausible (empty/low-letter/char-repeat)"));
    return {};
}

std::optional<QString> SuggestionCleaner::filterOnScreenText(const QString& text, const QString& before)
{
    if (looksLikeUIChrome(text)) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: OCR rejected as UI chrome (%1 chars)").arg(scalars(text).size()));
        return std::nullopt;
    }
    const QString tail = lastCharacters(trimmed(before), 20);
    if (scalars(tail).size() >= 10) {
        const qsizetype at = text.indexOf(tail, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            const QString kept = trimmed(text.left(at));
            if (scalars(kept).size() >= 60)
                return kept;
            return std::nullopt;
        }
    }
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
