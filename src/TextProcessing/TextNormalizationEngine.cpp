#include "TextProcessing/TextNormalizationEngine.h"

#include "TextProcessing/TextNormalizationLine.h"

#include <QHash>
#include <QStringDecoder>
#include <QVector>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The engine's calls, and the tokens and cardinal grammar of its line reader (how it reads a
// line: TextNormalizationLine.h).

namespace TextNormalizationLine {

namespace {

const QHash<QString, WordValue>& numberWords()
{
    static const QHash<QString, WordValue> table = [] {
        QHash<QString, WordValue> t;
        const char* ones[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
        const char* onesOrd[] = {"first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth"};
        for (int i = 0; i < 9; ++i) {
            t.insert(QString::fromLatin1(ones[i]), {WordKind::Ones, quint64(i + 1), false});
            t.insert(QString::fromLatin1(onesOrd[i]), {WordKind::Ones, quint64(i + 1), true});
        }
        const char* teens[] = {"ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
        const char* teensOrd[] = {"tenth", "eleventh", "twelfth", "thirteenth", "fourteenth", "fifteenth", "sixteenth", "seventeenth", "eighteenth", "nineteenth"};
        for (int i = 0; i < 10; ++i) {
            t.insert(QString::fromLatin1(teens[i]), {WordKind::Teen, quint64(i + 10), false});
            t.insert(QString::fromLatin1(teensOrd[i]), {WordKind::Teen, quint64(i + 10), true});
        }
        const char* tens[] = {"twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
        const char* tensOrd[] = {"twentieth", "thirtieth", "fortieth", "fiftieth", "sixtieth", "seventieth", "eightieth", "ninetieth"};
        for (int i = 0; i < 8; ++i) {
            t.insert(QString::fromLatin1(tens[i]), {WordKind::Tens, quint64(20 + 10 * i), false});
            t.insert(QString::fromLatin1(tensOrd[i]), {WordKind::Tens, quint64(20 + 10 * i), true});
        }
        t.insert(QStringLiteral("zero"), {WordKind::Zero, 0, false});
        t.insert(QStringLiteral("hundred"), {WordKind::Hundred, 100, false});
        t.insert(QStringLiteral("hundredth"), {WordKind::Hundred, 100, true});
        t.insert(QStringLiteral("thousand"), {WordKind::Scale, 1000ull, false});
        t.insert(QStringLiteral("thousandth"), {WordKind::Scale, 1000ull, true});
        t.insert(QStringLiteral("million"), {WordKind::Scale, 1000000ull, false});
        t.insert(QStringLiteral("millionth"), {WordKind::Scale, 1000000ull, true});
        t.insert(QStringLiteral("billion"), {WordKind::Scale, 1000000000ull, false});
        t.insert(QStringLiteral("billionth"), {WordKind::Scale, 1000000000ull, true});
        t.insert(QStringLiteral("trillion"), {WordKind::Scale, 1000000000000ull, false});
        t.insert(QStringLiteral("trillionth"), {WordKind::Scale, 1000000000000ull, true});
        t.insert(QStringLiteral("quadrillion"), {WordKind::Scale, 1000000000000000ull, false});
        t.insert(QStringLiteral("quintillion"), {WordKind::Scale, 1000000000000000000ull, false});
        return t;
    }();
    return table;
}

}

WordValue wordValue(const QString& lower)
{
    return numberWords().value(lower);
}

int digitWordValue(const QString& lower, bool allowOh)
{
    static const QHash<QString, int> digits = {
        {QStringLiteral("zero"), 0}, {QStringLiteral("one"), 1}, {QStringLiteral("two"), 2},
        {QStringLiteral("three"), 3}, {QStringLiteral("four"), 4}, {QStringLiteral("five"), 5},
        {QStringLiteral("six"), 6}, {QStringLiteral("seven"), 7}, {QStringLiteral("eight"), 8},
        {QStringLiteral("nine"), 9}};
    if (allowOh && lower == QLatin1String("oh"))
        return 0;
    return digits.value(lower, -1);
}

bool isMonth(const QString& original, const QString& lower)
{
    static const QStringList months = {"january", "february", "march", "april", "may", "june", "july",
                                       "august", "september", "october", "november", "december"};
    if (!months.contains(lower))
        return false;
    // "may" is far more often the verb: only the capitalised word counts as the month.
    return lower != QLatin1String("may") || original.startsWith(QLatin1Char('M'));
}

QString ordinalSuffix(quint64 n)
{
    const quint64 lastTwo = n % 100;
    if (lastTwo >= 11 && lastTwo <= 13)
        return QStringLiteral("th");
    switch (n % 10) {
    case 1: return QStringLiteral("st");
    case 2: return QStringLiteral("nd");
    case 3: return QStringLiteral("rd");
    default: return QStringLiteral("th");
    }
}

QString withSeparators(const QString& digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

LineNormalizer::LineNormalizer(const QString& text, const TextNormalizationEngine::Options& options)
    : m_text(text), m_options(options), m_span(options.maxSpan > 0 ? options.maxSpan : TextNormalizationEngine::kDefaultSpan)
{
    tokenize();
}

std::optional<quint64> LineNormalizer::wholeCardinal() const
{
    if (m_tokens.empty() || m_tokens.front().kind != TokenKind::Word)
        return std::nullopt;
    const auto cardinal = parseCardinal(0);
    if (!cardinal || cardinal->ordinal || cardinal->last != int(m_tokens.size()) - 1)
        return std::nullopt;
    return cardinal->value;
}

QString LineNormalizer::run()
{
    QString out;
    out.reserve(m_text.size() + 8);
    qsizetype copied = 0;
    const int count = int(m_tokens.size());
    for (int i = 0; i < count; ++i) {
        const Token& token = m_tokens[i];
        std::optional<Conversion> conversion;
        if (token.kind == TokenKind::Word)
            conversion = convertAtWord(i);
        else if (token.kind == TokenKind::Number)
            conversion = convertAtNumber(i);
        if (!conversion)
            continue;
        out += QStringView(m_text).mid(copied, token.start - copied);
        out += conversion->written;
        copied = m_tokens[conversion->last].end;
        i = conversion->last;
    }
    out += QStringView(m_text).mid(copied);
    return out;
}

void LineNormalizer::tokenize()
{
    const qsizetype n = m_text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = m_text[i];
        const qsizetype start = i;
        if (c == kPlaceholderMark) {
            qsizetype j = i + 1;
            while (j < n && m_text[j].isDigit() && m_text[j].unicode() < 128)
                ++j;
            if (j < n && j > i + 1 && m_text[j] == kPlaceholderMark) {
                m_tokens.push_back({TokenKind::Placeholder, start, j + 1, {}});
                i = j + 1;
                continue;
            }
            m_tokens.push_back({TokenKind::Other, start, i + 1, {}});
            ++i;
        } else if (c.isLetter()) {
            qsizetype j = i + 1;
            while (j < n) {
                if (m_text[j].isLetter()) {
                    ++j;
                } else if ((m_text[j] == QLatin1Char('\'') || m_text[j] == QChar(0x2019)) && j + 1 < n && m_text[j + 1].isLetter()) {
                    j += 2;
                } else {
                    break;
                }
            }
            m_tokens.push_back({TokenKind::Word, start, j, m_text.mid(start, j - start).toLower()});
            i = j;
        } else if (c.unicode() >= '0' && c.unicode() <= '9') {
            qsizetype j = i + 1;
            while (j < n) {
                const ushort u = m_text[j].unicode();
                if (u >= '0' && u <= '9') {
                    ++j;
                } else if ((u == '.' || u == ',') && j + 1 < n && m_text[j + 1].unicode() >= '0' && m_text[j + 1].unicode() <= '9') {
                    j += 2;
                } else {
                    break;
                }
            }
            // Digits glued to letters ("A1234", "5th") are not a number of their own.
            const bool glued = (start > 0 && m_text[start - 1].isLetter()) || (j < n && m_text[j].isLetter());
            m_tokens.push_back({glued ? TokenKind::Other : TokenKind::Number, start, j, m_text.mid(start, j - start)});
            i = j;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            qsizetype j = i + 1;
            while (j < n && (m_text[j] == QLatin1Char(' ') || m_text[j] == QLatin1Char('\t')))
                ++j;
            m_tokens.push_back({TokenKind::Blank, start, j, {}});
            i = j;
        } else {
            m_tokens.push_back({TokenKind::Other, start, i + 1, {}});
            ++i;
        }
    }
}

int LineNormalizer::joinedNext(int i, bool allowHyphen) const
{
    const int n = int(m_tokens.size());
    if (i + 2 >= n)
        return -1;
    const Token& gap = m_tokens[i + 1];
    const bool joiner = gap.kind == TokenKind::Blank
        || (allowHyphen && gap.kind == TokenKind::Other && m_text[gap.start] == QLatin1Char('-'));
    if (!joiner || m_tokens[i + 2].kind != TokenKind::Word)
        return -1;
    return i + 2;
}

int LineNormalizer::previousWord(int i) const
{
    if (i >= 2 && m_tokens[i - 1].kind == TokenKind::Blank && m_tokens[i - 2].kind == TokenKind::Word)
        return i - 2;
    return -1;
}

int LineNormalizer::previousNonBlank(int i) const
{
    int j = i - 1;
    while (j >= 0 && m_tokens[j].kind == TokenKind::Blank)
        --j;
    return j;
}

bool LineNormalizer::startsClause(int i) const
{
    const int j = previousNonBlank(i);
    if (j < 0)
        return true;
    if (m_tokens[j].kind != TokenKind::Other)
        return false;
    const QChar c = m_text[m_tokens[j].start];
    return c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char(':') || c == QLatin1Char('(')
        || c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?');
}

bool LineNormalizer::previousIsNumber(int i) const
{
    const int j = previousNonBlank(i);
    if (j < 0)
        return false;
    if (m_tokens[j].kind == TokenKind::Number)
        return true;
    return m_tokens[j].kind == TokenKind::Word && wordValue(m_tokens[j].lower).kind != WordKind::None;
}

std::optional<Cardinal> LineNormalizer::parseCardinal(int i) const
{
    enum class Prev { None, A, Zero, Ones, Teen, Tens, Hundred, Scale, And };
    Cardinal result;
    quint64 total = 0;
    quint64 group = 0;
    quint64 lastScale = UINT64_MAX;
    Prev prev = Prev::None;
    int index = i;
    int words = 0;
    int lastGood = -1;
    bool sawScaleSinceHundred = false;

    if (lower(i) == QLatin1String("a")) {
        const int next = joinedNext(i, false);
        if (next < 0)
            return std::nullopt;
        const WordValue v = wordValue(lower(next));
        if (v.kind != WordKind::Hundred && v.kind != WordKind::Scale)
            return std::nullopt;
        group = 1;
        prev = Prev::A;
        words = 1;
        index = next;
    }

    while (index >= 0 && words < m_span) {
        const QString& w = lower(index);
        if (w == QLatin1String("and")) {
            if (prev != Prev::Hundred && prev != Prev::Scale)
                break;
            const int next = joinedNext(index, false);
            if (next < 0)
                break;
            const WordKind k = wordValue(lower(next)).kind;
            if (k != WordKind::Ones && k != WordKind::Teen && k != WordKind::Tens)
                break;
            // "and" joins two parts of one number; it does not count toward the span
            prev = Prev::And;
            index = next;
            continue;
        }
        const WordValue v = wordValue(w);
        bool accepted = false;
        switch (v.kind) {
        case WordKind::None:
            break;
        case WordKind::Zero:
            if (prev == Prev::None && !v.ordinal) {
                accepted = true;
                prev = Prev::Zero;
            }
            break;
        case WordKind::Ones:
            if (prev == Prev::None || prev == Prev::Tens || prev == Prev::Hundred || prev == Prev::Scale || prev == Prev::And) {
                group += v.value;
                prev = Prev::Ones;
                accepted = true;
            }
            break;
        case WordKind::Teen:
        case WordKind::Tens:
            if (prev == Prev::None || prev == Prev::Hundred || prev == Prev::Scale || prev == Prev::And) {
                group += v.value;
                prev = v.kind == WordKind::Teen ? Prev::Teen : Prev::Tens;
                accepted = true;
            }
            break;
        case WordKind::Hundred:
            // "five hundred", and the "twelve hundred" form of whole hundreds
            if ((prev == Prev::Ones || prev == Prev::Teen || prev == Prev::Tens || prev == Prev::A)
                && group >= 1 && group <= 99 && !(group >= 10 && sawScaleSinceHundred)) {
                group *= 100;
                prev = Prev::Hundred;
                accepted = true;
            }
            break;
        case WordKind::Scale:
            if ((prev == Prev::Ones || prev == Prev::Teen || prev == Prev::Tens || prev == Prev::Hundred || prev == Prev::A)
                && group > 0 && v.value < lastScale && group < 1000 && group <= UINT64_MAX / v.value / 2) {
                total += group * v.value;
                result.scaleMultiplier = group;
                group = 0;
                lastScale = v.value;
                prev = Prev::Scale;
                sawScaleSinceHundred = true;
                accepted = true;
            }
            break;
        }
        if (!accepted)
            break;
        ++words;
        lastGood = index;
        if (v.ordinal) {
            result.ordinal = true;
            break;
        }
        if (prev == Prev::Zero)
            break;
        index = joinedNext(index);
    }
    if (lastGood < 0)
        return std::nullopt;
    result.value = total + group;
    result.last = lastGood;
    result.words = words;
    // "five million" keeps its scale word; "three trillion four hundred billion" is written
    // in digits, so no group of it is lost.
    if (prev == Prev::Scale && !result.ordinal && lastScale >= 1000000ull && total == result.scaleMultiplier * lastScale) {
        result.trailingScale = lastScale;
        result.scaleWord = lower(lastGood);
    }
    return result;
}

std::optional<std::pair<QString, int>> LineNormalizer::fractionDigits(int pointIndex) const
{
    if (!isWord(pointIndex) || lower(pointIndex) != QLatin1String("point"))
        return std::nullopt;
    QString digits;
    int last = -1;
    int index = joinedNext(pointIndex, false);
    while (index >= 0 && digits.size() < m_span) {
        const int d = digitWordValue(lower(index), true);
        if (d < 0)
            break;
        digits += QChar(u'0' + d);
        last = index;
        index = joinedNext(index, false);
    }
    if (digits.isEmpty())
        return std::nullopt;
    return std::make_pair(QStringLiteral(".") + digits, last);
}

bool LineNormalizer::numberGoesOn(int i, bool acrossPoint) const
{
    const int next = joinedNext(i);
    if (next < 0)
        return false;
    const QString& w = lower(next);
    if (w == QLatin1String("oh"))
        return true;
    if (w == QLatin1String("point"))
        return pointStartsNumberWords(next, acrossPoint);
    return wordValue(w).kind != WordKind::None;
}

bool LineNormalizer::pointStartsNumberWords(int point, bool withDigits) const
{
    const int after = joinedNext(point, false);
    if (after < 0 || (!withDigits && digitWordValue(lower(after), true) >= 0))
        return false;
    if (lower(after) == QLatin1String("point"))
        return true;
    return lower(after) == QLatin1String("oh") || wordValue(lower(after)).kind != WordKind::None;
}

int LineNormalizer::runEnd(int i) const
{
    int end = i;
    while (numberGoesOn(end, true))
        end = joinedNext(end);
    return end;
}

Conversion LineNormalizer::asSpoken(int i) const
{
    const int end = runEnd(i);
    return {end, m_text.mid(m_tokens[i].start, m_tokens[end].end - m_tokens[i].start)};
}

std::optional<Conversion> LineNormalizer::convertNumberExpression(int i) const
{
    const auto cardinal = parseCardinal(i);
    if (!cardinal)
        return std::nullopt;
    const int prev = previousWord(i);

    if (cardinal->ordinal) {
        if (prev >= 0 && isMonth(original(prev), lower(prev)) && cardinal->value >= 1 && cardinal->value <= 31)
            return Conversion{cardinal->last, QString::number(cardinal->value)};
        return Conversion{cardinal->last, digitsOf(cardinal->value) + ordinalSuffix(cardinal->value)};
    }

    const bool singleWord = cardinal->words == 1;
    if (singleWord && cardinal->value >= 1 && cardinal->value <= 10) {
        if (const int denominatorIndex = joinedNext(cardinal->last); denominatorIndex >= 0) {
            static const QHash<QString, int> singular = {{"half", 2}, {"third", 3}, {"quarter", 4}, {"fourth", 4}, {"fifth", 5}, {"sixth", 6}, {"seventh", 7}, {"eighth", 8}, {"ninth", 9}, {"tenth", 10}};
            static const QHash<QString, int> plural = {{"halves", 2}, {"thirds", 3}, {"quarters", 4}, {"fourths", 4}, {"fifths", 5}, {"sixths", 6}, {"sevenths", 7}, {"eighths", 8}, {"ninths", 9}, {"tenths", 10}};
            const QString& d = lower(denominatorIndex);
            const int denominator = cardinal->value == 1 ? singular.value(d, 0) : plural.value(d, 0);
            if (denominator > 0)
                return Conversion{denominatorIndex, QStringLiteral("%1/%2").arg(cardinal->value).arg(denominator)};
        }
    }
    // More number words follow that the cardinal could not take: the words are one number
    // said in two groups, or they stay as spoken. Never half of them in digits.
    if (cardinal->words < m_span && numberGoesOn(cardinal->last)) {
        if (auto pair = convertPair(i, *cardinal))
            return pair;
        return asSpoken(i);
    }

    QString amount;
    int last = cardinal->last;
    bool whole = true;
    bool scaled = cardinal->trailingScale != 0;
    if (scaled) {
        // "thirty million point five" is no amount a person says
        if (numberGoesOn(cardinal->last, true))
            return asSpoken(i);
        amount = QString::number(cardinal->scaleMultiplier) + QLatin1Char(' ') + cardinal->scaleWord;
    } else {
        amount = digitsOf(cardinal->value);
        if (const auto fraction = fractionDigits(joinedNext(cardinal->last, false))) {
            amount += fraction->first;
            last = fraction->second;
            whole = false;
            // "two point five million"; "eleven point seven thousand" is 11700; "two thousand
            // eight hundred five point eight seven three billion" is 2,805.873 billion
            if (const int scale = joinedNext(last, false); scale >= 0) {
                const WordValue v = wordValue(lower(scale));
                if (v.kind == WordKind::Scale && !v.ordinal && v.value == 1000 && fraction->first.size() <= 4
                    && cardinal->value < 1000) {
                    const QString digits = fraction->first.mid(1).leftJustified(3, QLatin1Char('0'));
                    amount = digitsOf(cardinal->value * 1000 + digits.toULongLong());
                    last = scale;
                    whole = true;
                } else if (v.kind == WordKind::Scale && !v.ordinal && v.value > 1000 && cardinal->value < 1000000) {
                    amount = withSeparators(QString::number(cardinal->value)) + fraction->first + QLatin1Char(' ') + lower(scale);
                    last = scale;
                    scaled = true;
                }
            }
        }
    }
    // Number words after the decimal ("two point five twenty") make no one number either.
    if (last != cardinal->last && numberGoesOn(last, true))
        return asSpoken(i);
    Conversion conversion = applyUnits(last, amount, whole, scaled);

    const bool bare = conversion.last == cardinal->last && singleWord;
    if (bare && cardinal->value <= 9) {
        if (!m_options.convertSingleDigits)
            return std::nullopt;
        if (cardinal->value == 1) {
            // "the one I want", "no one", "one of them": a pronoun, not a quantity.
            static const QStringList determiners = {"the", "this", "that", "which", "each", "every", "any", "no",
                                                    "another", "some", "right", "wrong", "last", "little", "such"};
            static const QStringList pronounFollowers = {"of", "another", "anyone", "anything"};
            const int next = joinedNext(cardinal->last, false);
            if ((prev >= 0 && determiners.contains(lower(prev))) || (next >= 0 && pronounFollowers.contains(lower(next))))
                return std::nullopt;
        }
    }
    return conversion;
}

std::optional<Conversion> LineNormalizer::convertAtWord(int i) const
{
    const QString& w = lower(i);
    // "oh five": a nought and a digit, no number to write ("double oh seven" is written
    // before this stage).
    if (w == QLatin1String("oh") && !previousIsNumber(i) && numberGoesOn(i, true))
        return asSpoken(i);
    if (auto quarter = convertQuarterTime(i))
        return quarter;
    if (auto tollFree = convertTollFree(i))
        return tollFree;
    if ((w == QLatin1String("minus") || w == QLatin1String("negative")) && !previousIsNumber(i)) {
        const int next = joinedNext(i, false);
        if (next >= 0 && lower(next) != QLatin1String("a")) {
            if (auto number = convertNumberExpression(next); number && number->written.front().isDigit())
                return Conversion{number->last, QStringLiteral("-") + number->written};
        }
        return std::nullopt;
    }
    if (w == QLatin1String("point")) {
        static const QStringList leaders = {"is", "was", "were", "are", "be", "been", "of", "by", "at", "about", "around",
                                            "approximately", "to", "from", "equals", "than", "only", "just", "and", "or",
                                            "costs", "cost", "weighs", "weighed", "measured", "measures", "nearly", "almost",
                                            "roughly", "under", "over"};
        const int prev = previousWord(i);
        const auto fraction = fractionDigits(i);
        // Two digits or more after "point" are a decimal wherever they stand ("costs point
        // seven five"); one digit only after a word that leads a value ("it is point five").
        const bool led = (prev >= 0 && leaders.contains(lower(prev))) || (prev < 0 && startsClause(i));
        if (!fraction || (!led && fraction->first.size() < 3)) {
            // no decimal: the number words after "point" stay words with it ("point twelve")
            if (pointStartsNumberWords(i, true))
                return asSpoken(i);
            return std::nullopt;
        }
        if (numberGoesOn(fraction->second, true))
            return asSpoken(i);
        return applyUnits(fraction->second, fraction->first, false, false);
    }
    return convertNumberExpression(i);
}

}

using TextNormalizationLine::LineNormalizer;

namespace {

char* copyOut(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.contains('\0'))
        return nullptr;
    char* out = static_cast<char*>(std::malloc(size_t(utf8.size()) + 1));
    if (!out)
        return nullptr;
    std::memcpy(out, utf8.constData(), size_t(utf8.size()) + 1);
    return out;
}

std::optional<QString> decodeStrict(const char* text)
{
    if (!text)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(QByteArrayView(text, qsizetype(std::strlen(text))));
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

}

QString TextNormalizationEngine::normalizeSentence(const QString& text, const Options& options)
{
    if (text.isEmpty())
        return text;
    LineNormalizer normalizer(text, options);
    return normalizer.run();
}

std::optional<quint64> TextNormalizationEngine::readCardinal(const QString& phrase)
{
    const QString trimmed = phrase.trimmed();
    return LineNormalizer(trimmed, Options{}).wholeCardinal();
}

QString TextNormalizationEngine::normalizePhrase(const QString& phrase)
{
    return normalizeSentence(phrase, Options{});
}

extern "C" char* quorvel_tn_normalize_sentence(const char* text, bool groupThousands, int maxSpan, bool convertSingleDigits)
{
    const auto decoded = decodeStrict(text);
    if (!decoded)
        return nullptr;
    TextNormalizationEngine::Options options;
    options.groupThousands = groupThousands;
    options.maxSpan = maxSpan;
    options.convertSingleDigits = convertSingleDigits;
    return copyOut(TextNormalizationEngine::normalizeSentence(*decoded, options));
}

extern "C" char* quorvel_tn_normalize_phrase(const char* phrase)
{
    const auto decoded = decodeStrict(phrase);
    if (!decoded)
        return nullptr;
    return copyOut(TextNormalizationEngine::normalizePhrase(*decoded));
}

extern "C" void quorvel_tn_free(char* text)
{
    std::free(text);
}
