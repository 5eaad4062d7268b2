// What follows a number in a line: a number said in two groups (a clock time, a price, a number
// read in pairs), "quarter past seven", toll-free numbers, and money, percent and units after
// an amount. Part of our text-normalisation engine's line reader (TextNormalizationLine.h).

#include "TextProcessing/TextNormalizationLine.h"

#include <algorithm>

namespace TextNormalizationLine {

bool LineNormalizer::amPmFollows(int i) const
{
    qsizetype p = m_tokens[i].end;
    const qsizetype n = m_text.size();
    while (p < n && (m_text[p] == QLatin1Char(' ') || m_text[p] == QLatin1Char('\t')))
        ++p;
    if (p >= n)
        return false;
    const QChar first = m_text[p].toLower();
    if (first != QLatin1Char('a') && first != QLatin1Char('p'))
        return false;
    ++p;
    if (p < n && m_text[p] == QLatin1Char('.'))
        ++p;
    if (p < n && m_text[p] == QLatin1Char(' '))
        ++p;
    if (p >= n || m_text[p].toLower() != QLatin1Char('m'))
        return false;
    ++p;
    return p >= n || !m_text[p].isLetter();
}

std::optional<std::pair<int, int>> LineNormalizer::twoDigitGroupAfter(int i) const
{
    const int next = joinedNext(i);
    if (next < 0)
        return std::nullopt;
    if (lower(next) == QLatin1String("oh")) {
        const int digit = joinedNext(next, false);
        if (digit < 0)
            return std::nullopt;
        const WordValue v = wordValue(lower(digit));
        if (v.kind != WordKind::Ones || v.ordinal)
            return std::nullopt;
        return std::make_pair(int(v.value), digit);
    }
    const WordValue v = wordValue(lower(next));
    if (v.ordinal)
        return std::nullopt;
    if (v.kind == WordKind::Teen)
        return std::make_pair(int(v.value), next);
    if (v.kind == WordKind::Tens) {
        const int ones = joinedNext(next);
        if (ones >= 0) {
            const WordValue o = wordValue(lower(ones));
            if (o.kind == WordKind::Ones && !o.ordinal)
                return std::make_pair(int(v.value + o.value), ones);
        }
        return std::make_pair(int(v.value), next);
    }
    return std::nullopt;
}

bool LineNormalizer::wordBeforeIn(int i, const QStringList& words) const
{
    const int prev = previousWord(i);
    return prev >= 0 && words.contains(lower(prev));
}

bool LineNormalizer::priceBefore(int i) const
{
    static const QStringList verbs = {"cost", "costs", "costing", "priced", "price", "pay", "pays", "paid", "paying",
                                      "charge", "charges", "charged", "sell", "sells", "sold", "spend", "spent", "owe", "owes", "owed"};
    static const QStringList between = {"at", "for", "about", "around", "only", "just", "is", "was"};
    const int prev = previousWord(i);
    if (prev < 0)
        return false;
    if (verbs.contains(lower(prev)))
        return true;
    return between.contains(lower(prev)) && wordBeforeIn(prev, verbs);
}

bool LineNormalizer::timeWordFollows(int i) const
{
    static const QStringList single = {"tonight", "tomorrow", "today", "sharp"};
    static const QStringList partsOfDay = {"morning", "afternoon", "evening", "night"};
    const int next = joinedNext(i, false);
    if (next < 0)
        return false;
    if (single.contains(lower(next)))
        return true;
    const int second = joinedNext(next, false);
    if (second < 0)
        return false;
    if (lower(next) == QLatin1String("this") && partsOfDay.contains(lower(second)))
        return true;
    const int third = joinedNext(second, false);
    return lower(next) == QLatin1String("in") && lower(second) == QLatin1String("the") && third >= 0
        && partsOfDay.contains(lower(third));
}

bool LineNormalizer::currencyWordAt(int i) const
{
    static const QStringList currencies = {"dollars", "dollar", "bucks", "euros", "euro", "rupees", "rupee"};
    return i >= 0 && currencies.contains(lower(i));
}

bool LineNormalizer::secondOfTimeRange(int i) const
{
    // "from eight fifty one to nine twenty three", "between two ten and three forty"
    const int joiner = previousWord(i);
    if (joiner < 0)
        return false;
    const bool to = lower(joiner) == QLatin1String("to") || lower(joiner) == QLatin1String("until") || lower(joiner) == QLatin1String("till");
    if (!to && lower(joiner) != QLatin1String("and"))
        return false;
    int start = previousWord(joiner);
    int words = 0;
    while (start >= 0 && words < 4) {
        const int before = previousWord(start);
        if (before < 0 || (wordValue(lower(before)).kind == WordKind::None && lower(before) != QLatin1String("oh")))
            break;
        start = before;
        ++words;
    }
    // the first time has two groups or more ("from nine to five" is a range of numbers)
    const int opener = start >= 0 && words >= 1 ? previousWord(start) : -1;
    return opener >= 0 && lower(opener) == QLatin1String(to ? "from" : "between");
}

std::optional<Conversion> LineNormalizer::convertPair(int i, const Cardinal& first) const
{
    static const QStringList timeLeaders = {"at", "by", "until", "till", "til", "from", "around", "before", "after", "since",
                                            "about", "it's", "leaves", "leave", "starts", "start", "begins", "arrives",
                                            "lands", "departs", "opens", "closes", "ends"};
    static const QStringList yearLeaders = {"in", "year", "circa"};
    // Words after which a number is a number, never a time ("page one twenty").
    static const QStringList numberLeaders = {"weighs", "weigh", "weighed", "weight", "page", "pages", "chapter", "verse", "line", "number", "no", "episode", "season",
                                              "level", "volume", "step", "row", "seat", "channel", "model", "track", "item",
                                              "section", "paragraph", "figure", "table", "article", "psalm", "bus"};
    // Before a count the two groups are a range said without "to" ("ten fifteen minutes").
    static const QStringList countWords = {"minutes", "minute", "mins", "hours", "hour", "seconds", "days", "weeks", "months",
                                           "years", "people", "persons", "times", "percent", "kids", "children", "guests",
                                           "students", "items", "pieces"};
    // One group of one or two words below a hundred; a bare tens word before another group
    // is a list ("thirty forty"), not one number.
    if (first.ordinal || first.value < 1 || first.value > 99 || first.words > 2 || lower(i) == QLatin1String("a")
        || (first.words == 1 && first.value >= 20))
        return std::nullopt;
    const auto second = twoDigitGroupAfter(first.last);
    if (!second || numberGoesOn(second->second, true))
        return std::nullopt;
    const quint64 head = first.value;
    const int tail = second->first;
    const int last = second->second;
    const int after = joinedNext(last, false);
    const QString twoDigits = QStringLiteral("%1").arg(tail, 2, 10, QLatin1Char('0'));
    // "seven fifty b c" is a year
    if (eraAfter(last))
        return applyUnits(last, QString::number(head) + twoDigits, true, false);
    if (currencyWordAt(after) || priceBefore(i))
        return applyUnits(last, QString::number(head) + QLatin1Char('.') + twoDigits, false, false);
    if (after >= 0 && countWords.contains(lower(after)))
        return std::nullopt;
    if (!wordBeforeIn(i, numberLeaders)) {
        const bool clock = head >= 1 && head <= 12 && tail <= 59;
        const bool timeContext = amPmFollows(last) || timeWordFollows(last) || wordBeforeIn(i, timeLeaders) || secondOfTimeRange(i);
        const bool yearContext = wordBeforeIn(i, yearLeaders);
        // Times are said at five-minute marks; from ten to twelve the hour starts no year here.
        if (clock && (timeContext || (!yearContext && (tail % 5 == 0 || head >= 10))))
            return Conversion{last, QString::number(head) + QLatin1Char(':') + twoDigits};
    }
    if (head > 9)
        return std::nullopt;
    return applyUnits(last, QString::number(head) + twoDigits, true, false);
}

std::optional<Conversion> LineNormalizer::convertQuarterTime(int i) const
{
    const QString& w = lower(i);
    if (w != QLatin1String("quarter") && w != QLatin1String("half"))
        return std::nullopt;
    const int relation = joinedNext(i, false);
    if (relation < 0)
        return std::nullopt;
    const QString& r = lower(relation);
    const bool past = r == QLatin1String("past") || r == QLatin1String("after");
    const bool to = w == QLatin1String("quarter") && (r == QLatin1String("to") || r == QLatin1String("till") || r == QLatin1String("before"));
    if (!past && !to)
        return std::nullopt;
    const int hourIndex = joinedNext(relation, false);
    if (hourIndex < 0)
        return std::nullopt;
    const WordValue v = wordValue(lower(hourIndex));
    if (v.ordinal || (v.kind != WordKind::Ones && v.kind != WordKind::Teen) || v.value < 1 || v.value > 12)
        return std::nullopt;
    // "quarter past seven thirty" is no time.
    if (const int after = joinedNext(hourIndex, false); after >= 0 && wordValue(lower(after)).kind != WordKind::None)
        return std::nullopt;
    quint64 hour = v.value;
    int minutes = w == QLatin1String("half") ? 30 : 15;
    if (to) {
        hour = hour == 1 ? 12 : hour - 1;
        minutes = 45;
    }
    return Conversion{hourIndex, QStringLiteral("%1:%2").arg(hour).arg(minutes, 2, 10, QLatin1Char('0'))};
}

QString LineNormalizer::digitsOf(quint64 value) const
{
    const QString digits = QString::number(value);
    return m_options.groupThousands ? withSeparators(digits) : digits;
}

QString LineNormalizer::currencySymbol(const QString& w, const QString& amount)
{
    const bool one = amount == QLatin1String("1");
    if (w == QLatin1String("dollars") || w == QLatin1String("bucks") || (one && w == QLatin1String("dollar")))
        return QStringLiteral("$");
    if (w == QLatin1String("euros") || (one && w == QLatin1String("euro")))
        return QStringLiteral("\u20AC");
    if (w == QLatin1String("rupees") || (one && w == QLatin1String("rupee")))
        return QStringLiteral("\u20B9");
    return {};
}

std::optional<std::pair<int, int>> LineNormalizer::centsAfter(int currency) const
{
    int start = joinedNext(currency, false);
    if (start < 0)
        return std::nullopt;
    const bool joined = lower(start) == QLatin1String("and");
    if (joined)
        start = joinedNext(start, false);
    if (start < 0)
        return std::nullopt;
    if (const auto cents = parseCardinal(start); cents && !cents->ordinal && cents->value < 100) {
        const int unit = joinedNext(cents->last, false);
        if (unit >= 0 && (lower(unit) == QLatin1String("cents") || lower(unit) == QLatin1String("cent")))
            return std::make_pair(int(cents->value), unit);
    }
    if (joined)
        return std::nullopt;
    if (const auto group = twoDigitGroupAfter(currency); group && group->first > 0 && !numberGoesOn(group->second, true))
        return group;
    // "five dollars six": one digit, and nothing after it that makes it a count
    const WordValue v = wordValue(lower(start));
    if (v.kind == WordKind::Ones && !v.ordinal && !numberGoesOn(start, true))
        return std::make_pair(int(v.value), start);
    return std::nullopt;
}

std::optional<std::pair<QString, int>> LineNormalizer::eraAfter(int i) const
{
    const int first = joinedNext(i, false);
    if (first < 0)
        return std::nullopt;
    const QString& w = lower(first);
    if (w == QLatin1String("bc") || w == QLatin1String("bce"))
        return std::make_pair(w.toUpper(), first);
    const int second = joinedNext(first, false);
    if (second < 0 || !((w == QLatin1String("b") && lower(second) == QLatin1String("c")) || (w == QLatin1String("a") && lower(second) == QLatin1String("d"))))
        return std::nullopt;
    // "b c e", but not "a d e"
    const int third = joinedNext(second, false);
    if (w == QLatin1String("b") && third >= 0 && lower(third) == QLatin1String("e"))
        return std::make_pair(QStringLiteral("BCE"), third);
    return std::make_pair(QStringLiteral("%1%2").arg(w, lower(second)).toUpper(), second);
}

std::optional<int> LineNormalizer::dollarAfterQualifier(int i) const
{
    // "united states dollars", "u s dollars", "us dollars": dollars all the same
    static const QList<QStringList> qualifiers = {{"united", "states"}, {"u", "s"}, {"us"}};
    for (const QStringList& words : qualifiers) {
        int index = i;
        bool all = true;
        for (const QString& word : words) {
            if (index < 0 || lower(index) != word) {
                all = false;
                break;
            }
            index = joinedNext(index, false);
        }
        if (all && index >= 0 && lower(index).startsWith(QLatin1String("dollar")))
            return index;
    }
    return std::nullopt;
}

Conversion LineNormalizer::applyUnits(int last, QString amount, bool wholeNumber, bool scaled) const
{
    int next = joinedNext(last, false);
    if (next < 0)
        return {last, amount};
    if (wholeNumber && !scaled) {
        if (const auto era = eraAfter(last))
            return {era->second, amount + QLatin1Char(' ') + era->first};
    }
    if (const auto dollar = dollarAfterQualifier(next))
        next = *dollar;
    const QString& w = lower(next);
    if (const QString symbol = currencySymbol(w, amount); !symbol.isEmpty()) {
        QString written = symbol + amount;
        int end = next;
        if (wholeNumber && !scaled) {
            if (const auto cents = centsAfter(next)) {
                written += QStringLiteral(".%1").arg(cents->first, 2, 10, QLatin1Char('0'));
                end = cents->second;
            }
        }
        return {end, written};
    }
    if (w == QLatin1String("percent"))
        return {next, amount + QLatin1Char('%')};
    if (w == QLatin1String("per")) {
        const int cent = joinedNext(next, false);
        if (cent >= 0 && lower(cent) == QLatin1String("cent"))
            return {cent, amount + QLatin1Char('%')};
    }
    struct Unit {
        QStringList words;
        const char* symbol;
        bool glued;
    };
    static const std::vector<Unit> units = {
        {{"miles", "per", "hour"}, "mph", false},
        {{"kilometers", "per", "hour"}, "km/h", false},
        {{"kilometres", "per", "hour"}, "km/h", false},
        {{"degrees", "celsius"}, "°C", true},
        {{"degrees", "fahrenheit"}, "°F", true},
        {{"degrees"}, "°", true},
        {{"degree"}, "°", true},
        {{"kilometers"}, "km", false},
        {{"kilometer"}, "km", false},
        {{"kilometres"}, "km", false},
        {{"kilometre"}, "km", false},
        {{"kilograms"}, "kg", false},
        {{"kilogram"}, "kg", false},
        {{"centimeters"}, "cm", false},
        {{"centimeter"}, "cm", false},
        {{"centimetres"}, "cm", false},
        {{"centimetre"}, "cm", false},
    };
    for (const Unit& unit : units) {
        int index = next;
        int end = -1;
        bool all = true;
        for (int k = 0; k < unit.words.size(); ++k) {
            if (index < 0 || lower(index) != unit.words[k]) {
                all = false;
                break;
            }
            end = index;
            if (k + 1 < unit.words.size())
                index = joinedNext(index, false);
        }
        if (all)
            return {end, amount + (unit.glued ? QString() : QStringLiteral(" ")) + QString::fromUtf8(unit.symbol)};
    }
    return {last, amount};
}

bool LineNormalizer::numberOfDigits(int i, qsizetype count) const
{
    return i < int(m_tokens.size()) && m_tokens[i].kind == TokenKind::Number && m_tokens[i].lower.size() == count
        && std::all_of(m_tokens[i].lower.begin(), m_tokens[i].lower.end(), [](QChar c) { return c.isDigit(); });
}

std::optional<Conversion> LineNormalizer::convertTollFree(int i) const
{
    int eight = i;
    const bool one = lower(i) == QLatin1String("one");
    if (one)
        eight = joinedNext(i, false);
    if (eight < 0 || lower(eight) != QLatin1String("eight"))
        return std::nullopt;
    const int hundred = joinedNext(eight, false);
    if (hundred < 0 || lower(hundred) != QLatin1String("hundred") || hundred + 4 >= int(m_tokens.size()))
        return std::nullopt;
    if (m_tokens[hundred + 1].kind != TokenKind::Blank || !numberOfDigits(hundred + 2, 3)
        || m_text[m_tokens[hundred + 3].start] != QLatin1Char('-') || !numberOfDigits(hundred + 4, 4))
        return std::nullopt;
    const QString written = (one ? QStringLiteral("1-800-") : QStringLiteral("800-")) + m_tokens[hundred + 2].lower
        + QLatin1Char('-') + m_tokens[hundred + 4].lower;
    return Conversion{hundred + 4, written};
}

std::optional<Conversion> LineNormalizer::convertAtNumber(int i) const
{
    // A written amount before a unit word: "5 dollars" -> "$5", "20 percent" -> "20%"; a
    // written year before its era: "1200 b c" -> "1200 BC".
    if (const auto era = eraAfter(i); era && m_tokens[i].lower.size() <= 4 && !m_tokens[i].lower.contains(QLatin1Char('.')))
        return Conversion{era->second, m_tokens[i].lower + QLatin1Char(' ') + era->first};
    Conversion conversion = applyUnits(i, m_tokens[i].lower, !m_tokens[i].lower.contains(QLatin1Char('.')), false);
    if (conversion.last == i)
        return std::nullopt;
    // Written units other than money and percent are left as the writer chose them.
    const QChar sign = conversion.written.front();
    if (sign != QLatin1Char('$') && sign != QChar(0x20AC) && sign != QChar(0x20B9) && !conversion.written.endsWith(QLatin1Char('%')))
        return std::nullopt;
    return conversion;
}

}
