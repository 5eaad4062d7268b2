#include "Dictation/SentenceCase.h"

#include "Platform/TextUnits.h"

#include <QRegularExpression>

namespace {
/// The first code point of a text.
char32_t firstCodePoint(const QString& text)
{
    const auto points = text.left(2).toUcs4();
    return points.isEmpty() ? 0 : points.first();
}

/// The leading word: letters, marks, digits and apostrophes.
QString leadingWord(const QString& text)
{
    QString word;
    for (const char32_t c : text.toUcs4()) {
        const bool part = QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Mark_NonSpacing || c == U'\'' || c == U'\u2019';
        if (!part)
            break;
        word += QString::fromUcs4(&c, 1);
    }
    return word;
}

/// Words whose capital does not depend on their place in a sentence: the pronoun "I" with its
/// contractions, and words of two or more letters written in capitals only.
bool keepsItsCapital(const QString& text)
{
    const QString word = leadingWord(text);
    if (word == QLatin1String("I") || word.startsWith(QLatin1String("I'")) || word.startsWith(QStringLiteral("I\u2019")))
        return true;
    // A possessive or contraction after an all-capital word ("USA's") keeps it all-capital.
    const QString stem = word.section(QRegularExpression(QStringLiteral("['\u2019]")), 0, 0);
    int letters = 0;
    for (const char32_t c : stem.toUcs4()) {
        if (!QChar::isLetter(c))
            continue;
        if (QChar::isLower(c))
            return false;
        ++letters;
    }
    return letters >= 2;
}

QString withoutTrailingWhitespace(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}
}

bool endsSentence(const QString& text)
{
    if (text.isEmpty())
        return false;
    static const QString closers = QStringLiteral("\"\u201D')]");
    QString rest = text;
    if (closers.contains(rest.back())) {
        rest.chop(1);
        if (rest.isEmpty())
            return false;
    }
    const QChar last = rest.back();
    return last == QLatin1Char('.') || last == QLatin1Char('!') || last == QLatin1Char('?');
}

QString sentenceCaseToContext(const QString& text, const std::optional<QString>& precedingText)
{
    if (text.isEmpty() || !precedingText)
        return text;
    const QString first = TextUnits::prefixGraphemes(text, 1);
    if (!QChar::isLetter(firstCodePoint(first)))
        return text;
    const QString before = withoutTrailingWhitespace(*precedingText);
    const bool capital = before.isEmpty() || endsSentence(before);
    if (!capital && keepsItsCapital(text))
        return text;
    const QString changed = capital ? first.toUpper() : first.toLower();
    if (changed == first)
        return text;
    return changed + text.mid(first.size());
}
