// The engine stage of the normalisation chain: each line goes to the text-normalisation engine,
// prepared (hyphenated number words split, digit-word runs kept apart, words the engine must not
// touch shielded by placeholders) and repaired afterwards.

#include "TextProcessing/NemoTextProcessing.h"

#include "TextProcessing/NemoTextProcessingSupport.h"

using namespace NemoSupport;

namespace {

using Match = IcuRegex::Match;

const QSet<QString>& numberWordSet()
{
    static const QSet<QString> s = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
                                    "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen",
                                    "nineteen", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety",
                                    "hundred", "thousand", "million", "billion", "trillion", "quadrillion", "quintillion", "half", "quarter"};
    return s;
}
const QSet<QString>& digitWordSet()
{
    static const QSet<QString> s = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    return s;
}
const QSet<QString>& cardinalWordSet()
{
    static const QSet<QString> s = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven",
                                    "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen",
                                    "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
    return s;
}
const QSet<QString>& scaleWordSet()
{
    static const QSet<QString> s = {"million", "billion", "trillion", "quadrillion", "quintillion"};
    return s;
}
const QSet<QString>& ordinalWordSet()
{
    static const QSet<QString> s = {"first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth",
                                    "tenth", "eleventh", "twelfth", "thirteenth", "fourteenth", "fifteenth", "sixteenth",
                                    "seventeenth", "eighteenth", "nineteenth", "twentieth", "thirtieth"};
    return s;
}
const QSet<QString>& tensWordSet()
{
    static const QSet<QString> s = {"twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
    return s;
}
const QSet<QString>& monthWordSet()
{
    static const QSet<QString> s = {"january", "february", "march", "april", "may", "june", "july", "august",
                                    "september", "october", "november", "december"};
    return s;
}
const QSet<QString>& symbolWordSet()
{
    static const QSet<QString> s = {"period", "dash", "colon", "pipe", "slash", "dot", "plus", "hash"};
    return s;
}

bool isPunctuation(QChar c)
{
    switch (c.category()) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

/// The word lower-cased with punctuation trimmed from both ends; empty beyond the list.
QString key(const QStringList& words, int index)
{
    if (index < 0 || index >= words.size())
        return {};
    const QString& w = words[index];
    qsizetype start = 0;
    qsizetype end = w.size();
    while (start < end && isPunctuation(w[start]))
        ++start;
    while (end > start && isPunctuation(w[end - 1]))
        --end;
    return w.mid(start, end - start).toLower();
}

/// True when the words before `index` end in a scale word that a count leads ("one hundred",
/// "five thousand", "a hundred and"): the ordinal at `index` finishes that number.
bool endsCardinalBeforeOrdinal(const QStringList& words, int index)
{
    static const QSet<QString> scales = {"hundred", "thousand", "million", "billion", "trillion"};
    int scale = index - 1;
    if (key(words, scale) == QLatin1String("and"))
        --scale;
    if (!scales.contains(key(words, scale)))
        return false;
    const QString before = key(words, scale - 1);
    return before == QLatin1String("a") || cardinalWordSet().contains(before) || scales.contains(before);
}

QString maskSymbolWords(const QString& line, QStringList& shields)
{
    QString out;
    QString word;
    const auto endWord = [&] {
        if (word.isEmpty())
            return;
        if (symbolWordSet().contains(word.toLower())) {
            out += NemoTextProcessing::placeholder(int(shields.size()));
            shields << word;
        } else {
            out += word;
        }
        word.clear();
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // A letter outside the basic plane arrives as two surrogates; both belong to the word.
        if (c.isHighSurrogate() && i + 1 < line.size() && QChar::isLetter(QChar::surrogateToUcs4(c, line[i + 1]))) {
            word += c;
            word += line[++i];
        } else if (c.isLetter()) {
            word += c;
        } else {
            endWord();
            out += c;
        }
    }
    endWord();
    return out;
}

QString callSentenceEngine(const QString& line)
{
    const NemoTextProcessing::EngineCalls engine = NemoTextProcessing::engineCalls();
    const QByteArray utf8 = line.toUtf8();
    if (!engine.normalizeSentence)
        return line;
    char* result = engine.normalizeSentence(utf8.constData(), false, 0, true);
    if (!result)
        return line;
    const QString out = QString::fromUtf8(result);
    if (engine.release)
        engine.release(result);
    return out;
}

}

QString NemoTextProcessing::placeholder(int index)
{
    return QChar(0xF8FF) + QString::number(index) + QChar(0xF8FF);
}

QString NemoTextProcessing::normalizeWithEngine(const QString& text)
{
    return eachLine(text, normalizeLineWithEngine);
}

QString NemoTextProcessing::normalizeLineWithEngine(const QString& input)
{
    if (trimBlanks(input).isEmpty())
        return input;
    QString line = joinHyphenatedNumberWords(input);
    line = separateDigitWordRuns(line);
    QStringList shields;
    line = protectWords(line, shields);
    line = maskSymbolWords(line, shields);
    const QSet<QString> digitRuns = collectDigitRuns(line);
    line = callSentenceEngine(line);
    for (int i = 0; i < shields.size(); ++i)
        line.replace(placeholder(i), shields[i]);

    line = replaceAll(rule(QStringLiteral("repair.1")), line, QStringLiteral("$1$2"));
    line = replaceAll(rule(QStringLiteral("repair.2")), line, QStringLiteral("$1%"));
    line = replaceAll(rule(QStringLiteral("repair.3")), line, QStringLiteral("1 hour"));
    line = replaceAll(rule(QStringLiteral("repair.4")), line, QStringLiteral("$1 hours"));
    line = replaceAll(rule(QStringLiteral("repair.5")), line, QStringLiteral("1 mile"));
    line = replaceAll(rule(QStringLiteral("repair.6")), line, QStringLiteral("$1 miles"));
    line = replaceAll(rule(QStringLiteral("repair.7")), line, QStringLiteral("1 foot"));
    line = replaceAll(rule(QStringLiteral("repair.8")), line, QStringLiteral("$1 feet"));
    line = replaceAll(rule(QStringLiteral("repair.9")), line, QStringLiteral("€$1"));
    line = replaceAll(rule(QStringLiteral("repair.10")), line, QStringLiteral("₹$1"));

    const Rule& thousands = rule(QStringLiteral("engineThousands"));
    line = rewrite(thousands, line, [&](const Match& m) -> std::optional<QString> {
        const auto n = readInteger(group(thousands, m, QStringLiteral("n")));
        if (!n)
            return std::nullopt;
        return QString::number(*n * 1000);
    });
    return groupThousands(line, digitRuns);
}

QString NemoTextProcessing::joinHyphenatedNumberWords(const QString& line)
{
    QStringList words = line.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (!word.contains(QLatin1Char('-')))
            continue;
        const QStringList pieces = word.split(QLatin1Char('-'));
        if (pieces.size() < 2)
            continue;
        QString rebuilt = pieces[0];
        for (int i = 1; i < pieces.size(); ++i) {
            const bool numbers = numberWordSet().contains(key(pieces, i - 1)) && numberWordSet().contains(key(pieces, i));
            rebuilt += numbers ? QLatin1Char(' ') : QLatin1Char('-');
            rebuilt += pieces[i];
        }
        word = rebuilt;
    }
    return words.join(QLatin1Char(' '));
}

QString NemoTextProcessing::separateDigitWordRuns(const QString& line)
{
    QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 3)
        return line;
    int i = 0;
    while (i < words.size()) {
        // The digits after "point" are one decimal ("three point one four one five nine"), "oh"
        // among them: they stay together.
        if (key(words, i) == QLatin1String("point")) {
            ++i;
            while (i < words.size() && !words[i - 1].endsWith(QLatin1Char(','))
                   && (digitWordSet().contains(key(words, i)) || key(words, i) == QLatin1String("oh")))
                ++i;
            continue;
        }
        if (!digitWordSet().contains(key(words, i))) {
            ++i;
            continue;
        }
        int end = i;
        while (end < words.size() && digitWordSet().contains(key(words, end)))
            ++end;
        if (end - i >= 3) {
            for (int k = i; k < end - 1; ++k) {
                if (!words[k].endsWith(QLatin1Char(',')))
                    words[k] += QLatin1Char(',');
            }
        }
        i = end;
    }
    return words.join(QLatin1Char(' '));
}

void NemoTextProcessing::protectWord(int index, QStringList& words, QStringList& shields)
{
    const QString& word = words[index];
    qsizetype lastLetter = -1;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i].isLetter())
            lastLetter = i;
    }
    const QString trailing = lastLetter < 0 ? word : word.mid(lastLetter + 1);
    const QString shielded = lastLetter < 0 ? QString() : word.left(lastLetter + 1);
    const int entry = int(shields.size());
    shields << shielded;
    words[index] = placeholder(entry) + trailing;
}

QString NemoTextProcessing::protectWords(const QString& line, QStringList& shields)
{
    QStringList words = line.split(QLatin1Char(' '));
    for (int d = 0; d < words.size(); ++d) {
        const QString k = key(words, d);
        if (k == QLatin1String("a")) {
            const QString next = key(words, d + 1);
            if (cardinalWordSet().contains(next)) {
                protectWord(d, words, shields);
            } else if (scaleWordSet().contains(next)) {
                protectWord(d, words, shields);
                protectWord(d + 1, words, shields);
                ++d;
            }
        } else if (ordinalWordSet().contains(k)) {
            // "twenty first", "one hundred eleventh", "two thousand and first": the end of a
            // spoken ordinal number. "the hundred and first" has no count before its hundred.
            const bool afterTens = tensWordSet().contains(key(words, d - 1)) || endsCardinalBeforeOrdinal(words, d);
            const bool afterMonth = monthWordSet().contains(key(words, d - 1));
            const bool ofMonth = key(words, d + 1) == QLatin1String("of") && monthWordSet().contains(key(words, d + 2));
            if (!afterTens && !afterMonth && !ofMonth)
                protectWord(d, words, shields);
        }
    }
    return words.join(QLatin1Char(' '));
}

QSet<QString> NemoTextProcessing::collectDigitRuns(const QString& line)
{
    QSet<QString> runs;
    const Rule& r = rule(QStringLiteral("digitRuns"));
    if (!r)
        return runs;
    for (const Match& m : r.regex->allMatches(line))
        runs.insert(m.group(0));
    return runs;
}

QString NemoTextProcessing::groupThousands(const QString& line, const QSet<QString>& digitRuns)
{
    const Rule& r = rule(QStringLiteral("groupThousands"));
    return rewrite(r, line, [&](const Match& m) -> std::optional<QString> {
        const QString digits = group(r, m, QStringLiteral("digits"));
        if (digitRuns.contains(digits))
            return std::nullopt;
        QString grouped;
        const qsizetype n = digits.size();
        for (qsizetype i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0)
                grouped += QLatin1Char(',');
            grouped += digits[i];
        }
        return grouped;
    });
}
