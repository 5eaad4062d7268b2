// The rule families of the normalisation chain for numbers read digit by digit and for
// addresses: phone numbers, digit strings, labelled numbers, letter codes, doubled digits;
// e-mail and web addresses, zip codes and street numbers.

#include "TextProcessing/NemoTextProcessing.h"

#include "TextProcessing/NemoTextProcessingSupport.h"

#include <QSet>

using namespace NemoSupport;

namespace {

using Match = IcuRegex::Match;

/// The digits of a number after a label or before a street: read digit by digit, else in
/// groups, else as a small cardinal.
std::optional<QString> spokenNumberDigits(const QString& phrase)
{
    if (auto digits = NemoTextProcessing::readDigitByDigit(phrase))
        return digits;
    if (auto digits = NemoTextProcessing::readDigitGroups(phrase))
        return digits;
    if (const auto n = NemoTextProcessing::parseSpokenNumber(phrase))
        return QString::number(*n);
    return std::nullopt;
}

}

// ==== phone numbers, digit strings and labelled numbers ===========================================

QString NemoTextProcessing::convertSpokenNoughts(const QString& text)
{
    if (!text.contains(QLatin1String(" o"), Qt::CaseInsensitive))
        return text;
    static const QSet<QString> digits = {"zero", "oh", "o", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    static const QSet<QString> leaders = {"ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen",
                                          "eighteen", "nineteen", "twenty", "thirty", "forty", "fifty", "sixty", "seventy",
                                          "eighty", "ninety", "hundred", "point", "dot", "double", "triple"};
    QStringList words = text.split(QLatin1Char(' '));
    const auto core = [&](int k) {
        return k < 0 || k >= words.size() ? QString() : splitTrailingPunctuation(words[k].toLower()).first;
    };
    bool changed = false;
    for (int k = 1; k < words.size(); ++k) {
        const auto [word, trailing] = splitTrailingPunctuation(words[k]);
        if (word != QLatin1String("o") && word != QLatin1String("O"))
            continue;
        // A nought only inside a number: after a number word, "point" or "dot" (with no pause
        // before it), and before a digit word, "dot" or "point", or at the end of a decimal
        // ("nine point five o").
        const QString before = core(k - 1);
        if (!splitTrailingPunctuation(words[k - 1]).second.isEmpty() || (!digits.contains(before) && !leaders.contains(before)))
            continue;
        const QString after = trailing.isEmpty() ? core(k + 1) : QString();
        bool inNumber = digits.contains(after) || after == QLatin1String("dot") || after == QLatin1String("point");
        for (int j = k - 1; !inNumber && j >= 0 && splitTrailingPunctuation(words[j]).second.isEmpty(); --j) {
            if (core(j) == QLatin1String("point"))
                inNumber = true;
            else if (!digits.contains(core(j)))
                break;
        }
        if (!inNumber)
            continue;
        words[k] = QStringLiteral("oh") + trailing;
        changed = true;
    }
    return changed ? words.join(QLatin1Char(' ')) : text;
}

std::pair<QString, QString> NemoTextProcessing::splitTrailingPunctuation(const QString& word)
{
    static const QString trailingSet = QStringLiteral(".,!?;:)]");
    qsizetype end = word.size();
    while (end > 0 && trailingSet.contains(word[end - 1]))
        --end;
    return {word.left(end), word.mid(end)};
}

std::optional<NemoTextProcessing::DigitRun> NemoTextProcessing::collectDigitRun(const QStringList& words, int start)
{
    DigitRun run;
    int i = start;
    const auto& digitWords = digitWordValues();
    while (i < words.size()) {
        const auto [core, trailing] = splitTrailingPunctuation(words[i].toLower());
        if (core == QLatin1String("double") || core == QLatin1String("triple")) {
            if (i + 1 >= words.size())
                break;
            const auto [nextCore, nextTrailing] = splitTrailingPunctuation(words[i + 1].toLower());
            const auto it = digitWords.constFind(nextCore);
            if (it == digitWords.constEnd())
                break;
            const int times = core == QLatin1String("double") ? 2 : 3;
            for (int k = 0; k < times; ++k)
                run.digits << *it;
            run.words << words[i] << words[i + 1];
            run.trailing = nextTrailing;
            run.items.push_back({times, false, nextTrailing, 2});
            i += 2;
            continue;
        }
        bool allDigits = !core.isEmpty();
        for (const QChar c : core) {
            if (c.unicode() < '0' || c.unicode() > '9') {
                allDigits = false;
                break;
            }
        }
        if (allDigits) {
            for (const QChar c : core)
                run.digits << QString(c);
            run.words << words[i];
            run.trailing = trailing;
            run.items.push_back({int(core.size()), true, trailing, 1});
            ++i;
            continue;
        }
        const auto it = digitWords.constFind(core);
        if (it != digitWords.constEnd()) {
            run.digits << *it;
            run.words << words[i];
            run.trailing = trailing;
            run.items.push_back({1, false, trailing, 1});
            ++i;
            continue;
        }
        break;
    }
    if (run.digits.isEmpty())
        return std::nullopt;
    run.nextIndex = i;
    return run;
}

std::optional<QString> NemoTextProcessing::formatPhoneNumber(const QStringList& d)
{
    if (d.size() == 11 && d[0] == QLatin1String("1"))
        return QStringLiteral("+1 ") + d[1] + d[2] + d[3] + QLatin1Char('-') + d[4] + d[5] + d[6] + QLatin1Char('-') + d[7] + d[8] + d[9] + d[10];
    if (d.size() == 10)
        return d[0] + d[1] + d[2] + QLatin1Char('-') + d[3] + d[4] + d[5] + QLatin1Char('-') + d[6] + d[7] + d[8] + d[9];
    if (d.size() == 7)
        return d[0] + d[1] + d[2] + QLatin1Char('-') + d[3] + d[4] + d[5] + d[6];
    return std::nullopt;
}

namespace {

// Numbers that were already written join a phone number only when they are laid out like one:
// groups of 1-3-3-4, 3-3-4 or 3-4 digits with nothing but blanks between them ("In 2023, 250
// people" and "In 2023 250 people" are two numbers). Spoken digit words may still carry commas
// ("five, five five one two one two"); a run of spoken digits between numerals counts as one
// group.
bool writtenNumeralsFormPhoneLayout(const NemoTextProcessing::DigitRun& run)
{
    bool anyNumeral = false;
    for (const auto& item : run.items)
        anyNumeral = anyNumeral || item.numeral;
    if (!anyNumeral)
        return true;
    if (run.items.size() == 1)
        return true; // one written number of 7, 10 or 11 digits ("1234567")
    for (size_t k = 0; k + 1 < run.items.size(); ++k) {
        const bool touchesNumeral = run.items[k].numeral || run.items[k + 1].numeral;
        if (touchesNumeral && !run.items[k].trailing.isEmpty())
            return false;
    }
    std::vector<int> groups;
    bool previousSpoken = false;
    for (const auto& item : run.items) {
        if (!item.numeral && previousSpoken) {
            groups.back() += item.digitCount;
        } else {
            groups.push_back(item.digitCount);
        }
        previousSpoken = !item.numeral;
    }
    static const std::vector<std::vector<int>> layouts = {{1, 3, 3, 4}, {3, 3, 4}, {3, 4}};
    return std::find(layouts.begin(), layouts.end(), groups) != layouts.end();
}

/// Spoken digits a person writes as one number though no phone layout fits: four digits or
/// more ("five three two eight", "oh seven seven one two ..."), two or more after a label ("the
/// number is seven nine nine"), or digits with "double" or "triple" among them ("double oh
/// seven"). Three digits alone may be a count ("one two three go"); digits said with pauses
/// between them (commas) stay a list.
bool isOneSpokenNumber(const NemoTextProcessing::DigitRun& run, bool labelled)
{
    bool doubled = false;
    for (const auto& item : run.items) {
        if (item.numeral || (&item != &run.items.back() && !item.trailing.isEmpty()))
            return false;
        doubled = doubled || item.words == 2;
    }
    const qsizetype n = run.digits.size();
    return doubled || n >= 4 || (labelled && n >= 2);
}

/// The core of word k, lower case ("" beyond the list).
QString coreAt(const QStringList& words, int k)
{
    return k < 0 || k >= words.size() ? QString() : NemoTextProcessing::splitTrailingPunctuation(words[k].toLower()).first;
}

/// Spoken digits that go on a number said around them ("point one four one five nine", "one
/// nine two dot ...") are no number of their own; nor, unless laid out as a phone number
/// ("one eight hundred five five five ..."), are digits beside other number words ("twenty one
/// two three four").
bool partOfOtherNumber(const QStringList& words, int start, int next, bool phoneLayout)
{
    static const QSet<QString> decimal = {"point", "dot", "oh", "o"};
    static const QSet<QString> around = {"and", "hundred", "thousand", "million", "billion", "trillion", "minus", "plus", "times"};
    const QString before = coreAt(words, start - 1);
    const QString after = coreAt(words, next);
    const bool pauseBefore = start > 0 && !NemoTextProcessing::splitTrailingPunctuation(words[start - 1]).second.isEmpty();
    const auto goesOn = [&](const QString& w, bool beside) {
        if (decimal.contains(w) || (beside && w == QLatin1String("point")))
            return true;
        return !phoneLayout && (around.contains(w) || teenValues().contains(w) || tensValues().contains(w));
    };
    return (!pauseBefore && goesOn(before, false)) || goesOn(after, true);
}

/// "my number is seven nine nine", "extension four one", "code: one two".
bool labelledRun(const QStringList& words, int start)
{
    static const QSet<QString> labels = {"number", "code", "extension", "ext", "pin", "phone", "passcode"};
    static const QSet<QString> fillers = {"is", "was", "#", ":"};
    int k = start - 1;
    if (fillers.contains(coreAt(words, k)))
        --k;
    return labels.contains(coreAt(words, k));
}

/// The length of the country code that `digits` start with. Country codes are prefix-free:
/// 1 and 7 stand alone, these two-digit codes are whole, every other code has three digits.
int countryCodeLength(const QString& digits)
{
    static const QSet<QString> twoDigitCodes = {"20", "27", "30", "31", "32", "33", "34", "36", "39", "40", "41", "43", "44", "45",
                                                "46", "47", "48", "49", "51", "52", "53", "54", "55", "56", "57", "58", "60", "61",
                                                "62", "63", "64", "65", "66", "81", "82", "84", "86", "90", "91", "92", "93", "94",
                                                "95", "98"};
    if (digits.startsWith(QLatin1Char('1')) || digits.startsWith(QLatin1Char('7')))
        return 1;
    return twoDigitCodes.contains(digits.left(2)) ? 2 : 3;
}

/// "plus forty nine three zero one two ..." or "plus four four two zero ...": a number with its
/// country code, "+49 30123...", or "+1 415-555-1234" for the North American plan. The written
/// number (with the trailing punctuation of its last word) and the index after it, or none.
std::optional<std::pair<QString, int>> internationalNumber(const QStringList& words, int i)
{
    const auto core = [&](int k) { return NemoTextProcessing::splitTrailingPunctuation(words[k].toLower()); };
    if (i + 1 >= words.size() || core(i).first != QLatin1String("plus") || !core(i).second.isEmpty())
        return std::nullopt;
    // "five plus four" is a sum.
    if (i > 0) {
        const QString before = core(i - 1).first;
        if (smallNumberValues().contains(before) || tensValues().contains(before) || readInteger(before))
            return std::nullopt;
    }
    int start = i + 1;
    QString code;
    // a country code said as a number: "forty nine", "forty-nine"
    const QStringList tensAndOnes = core(start).first.split(QLatin1Char('-'));
    if (tensValues().contains(tensAndOnes[0]) && core(start).second.isEmpty()) {
        int value = tensValues().value(tensAndOnes[0]);
        ++start;
        if (tensAndOnes.size() == 2 && onesValues().contains(tensAndOnes[1]))
            value += onesValues().value(tensAndOnes[1]);
        else if (tensAndOnes.size() != 1)
            return std::nullopt;
        else if (start < words.size() && onesValues().contains(core(start).first))
            value += onesValues().value(core(start++).first);
        code = QString::number(value);
    }
    const auto run = NemoTextProcessing::collectDigitRun(words, start);
    if (!run)
        return std::nullopt;
    for (const auto& item : run->items) {
        if (item.numeral || (&item != &run->items.back() && !item.trailing.isEmpty()))
            return std::nullopt;
    }
    QString national = run->digits.join(QString());
    if (code.isEmpty()) {
        const int length = countryCodeLength(national);
        code = national.left(length);
        national = national.mid(length);
    }
    if (national.size() < 6 || code.size() + national.size() > 15)
        return std::nullopt;
    QString written = QStringLiteral("+") + code + QLatin1Char(' ');
    if (code == QLatin1String("1") && national.size() == 10)
        written += national.left(3) + QLatin1Char('-') + national.mid(3, 3) + QLatin1Char('-') + national.mid(6);
    else
        written += national;
    return std::make_pair(written + run->trailing, run->nextIndex);
}

QString convertPhoneNumbersInLine(const QString& line)
{
    // Split at blanks (white space other than line breaks), keeping empty pieces.
    QStringList words;
    QString current;
    for (const QChar c : line) {
        if (c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0x2028) && c != QChar(0x2029)
            && c != QChar(0x0B) && c != QChar(0x0C) && c != QChar(0x85)) {
            words << current;
            current.clear();
        } else {
            current += c;
        }
    }
    words << current;

    QStringList out;
    int i = 0;
    while (i < words.size()) {
        if (const auto international = internationalNumber(words, i)) {
            out << international->first;
            i = international->second;
            continue;
        }
        const auto run = NemoTextProcessing::collectDigitRun(words, i);
        if (!run) {
            out << words[i];
            ++i;
            continue;
        }
        // "forty nine three zero ...": the first digit word belongs to the tens word before it.
        const bool onesOfTens = i > 0 && !run->items.front().numeral && run->items.front().words == 1
            && tensValues().contains(NemoTextProcessing::splitTrailingPunctuation(words[i - 1].toLower()).first);
        if (onesOfTens || !writtenNumeralsFormPhoneLayout(*run)) {
            out << words[i];
            ++i;
            continue;
        }
        const auto layout = NemoTextProcessing::formatPhoneNumber(run->digits);
        const bool loose = !run->items.front().numeral && partOfOtherNumber(words, i, run->nextIndex, layout.has_value());
        if (layout && !loose) {
            out << *layout + run->trailing;
        } else if (!loose && isOneSpokenNumber(*run, labelledRun(words, i))) {
            out << run->digits.join(QString()) + run->trailing;
        } else {
            out << run->words;
        }
        i = run->nextIndex;
    }
    return out.join(QLatin1Char(' '));
}

}

QString NemoTextProcessing::convertPhoneNumbers(const QString& text)
{
    return eachLine(text, convertPhoneNumbersInLine);
}

std::optional<QString> NemoTextProcessing::readDigitByDigit(const QString& phrase)
{
    const QStringList words = phrase.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    QString digits;
    for (const QString& w : words) {
        const auto it = digitWordValues().constFind(w);
        if (it == digitWordValues().constEnd())
            return std::nullopt;
        digits += *it;
    }
    return digits;
}

std::optional<QString> NemoTextProcessing::readDigitGroups(const QString& phrase)
{
    const QStringList words = phrase.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    QString digits;
    for (int i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        if (tensValues().contains(w)) {
            int value = tensValues().value(w);
            if (i + 1 < words.size()) {
                const int next = smallNumberValues().value(words[i + 1], -1);
                if (next >= 1 && next <= 9) {
                    value += next;
                    ++i;
                }
            }
            digits += QString::number(value);
        } else if (smallNumberValues().contains(w)) {
            digits += QString::number(smallNumberValues().value(w));
        } else {
            return std::nullopt;
        }
    }
    return digits;
}

QString NemoTextProcessing::convertLabelledNumbers(const QString& text)
{
    const Rule& r = rule(QStringLiteral("labelledNumbers"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        const auto digits = spokenNumberDigits(group(r, m, QStringLiteral("digits")));
        if (!digits)
            return std::nullopt;
        return group(r, m, QStringLiteral("label")) + group(r, m, QStringLiteral("filler")) + QLatin1Char(' ') + *digits;
    });
}

QString NemoTextProcessing::convertSpelledCodes(const QString& text)
{
    const Rule& r = rule(QStringLiteral("spelledCodes"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        QString code;
        bool letter = false;
        for (const QString& item : splitWhere(group(r, m, QStringLiteral("items")), [](QChar c) { return c.isSpace(); })) {
            const auto digit = digitWordValues().constFind(item.toLower());
            if (digit != digitWordValues().constEnd()) {
                code += *digit;
            } else {
                letter = letter || item[0].isLetter();
                code += item.toUpper();
            }
        }
        if (!letter)
            return std::nullopt;
        return group(r, m, QStringLiteral("label")) + group(r, m, QStringLiteral("filler")) + QLatin1Char(' ') + code;
    });
}

QString NemoTextProcessing::convertLetterNumberCodes(const QString& text)
{
    const Rule& r = rule(QStringLiteral("letterNumberCodes"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        const auto n = parseSpokenNumber(group(r, m, QStringLiteral("n")).toLower());
        if (!n || *n < 0 || *n > 99)
            return std::nullopt;
        const QString tail = took(r, m, QStringLiteral("tail")) ? trimBlanks(group(r, m, QStringLiteral("tail"))) : QString();
        const QString letter = group(r, m, QStringLiteral("letter"));
        if (letter == QLatin1String("A") && tail.isEmpty())
            return std::nullopt;
        return letter + QString::number(*n) + tail;
    });
}

QString NemoTextProcessing::convertDoubleTripleDigits(const QString& text)
{
    const Rule& r = rule(QStringLiteral("doubleTripleDigits"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        const auto it = digitWordValues().constFind(group(r, m, QStringLiteral("digit")).toLower());
        if (it == digitWordValues().constEnd())
            return std::nullopt;
        const int times = group(r, m, QStringLiteral("mult")).toLower() == QLatin1String("double") ? 2 : 3;
        return it->repeated(times);
    });
}

// ==== postal, e-mail and web addresses =========================================================

QString NemoTextProcessing::replaceSpokenSeparators(const QString& fragment)
{
    static const QHash<QString, QString> separators = {{"dot", "."}, {"underscore", "_"}, {"dash", "-"}, {"hyphen", "-"}, {"slash", "/"}};
    return rewrite(rule(QStringLiteral("spokenSeparators")), fragment, [](const Match& m) -> std::optional<QString> {
        const auto it = separators.constFind(m.group(1).toLower());
        if (it == separators.constEnd())
            return std::nullopt;
        return *it;
    });
}

namespace {

/// "w-w-w" joined into one lower-case word; any other word as it is.
QString joinSpelled(const QString& word)
{
    const QStringList pieces = word.split(QLatin1Char('-'));
    if (pieces.size() < 2)
        return word;
    for (const QString& piece : pieces) {
        if (piece.size() != 1)
            return word;
    }
    return pieces.join(QString()).toLower();
}

/// One part of a spoken address: letters and digits said one by one join into one word ("j o h
/// n" -> "john", "one two three" -> "123"), digit words after a word become digits ("john one
/// two" -> "john12"); a single word stays as it is.
QString spokenPart(const QString& part)
{
    const QStringList words = splitWhere(part, [](QChar c) { return c.isSpace(); });
    if (words.size() == 1)
        return joinSpelled(words[0]);
    QString out;
    for (const QString& word : words) {
        const auto digit = digitWordValues().constFind(word.toLower());
        if (word.size() == 1)
            out += word.toLower();
        else if (digit != digitWordValues().constEnd())
            out += *digit;
        else
            out += joinSpelled(word);
    }
    return out;
}

/// The labels of a spoken host name ("docs dot e x a m p l e dot org"), lower case, joined by
/// full stops.
QString spokenHost(const QString& spoken)
{
    const Rule& dot = rule(QStringLiteral("spokenDot"));
    if (!dot)
        return spoken;
    QStringList labels = dot.regex->split(spoken);
    for (QString& label : labels)
        label = spokenPart(label).toLower();
    return labels.join(QLatin1Char('.'));
}

/// A spoken mailbox: separator words become their signs between the parts; whole words keep
/// their case ("John dot Smith" -> "John.Smith").
QString spokenMailbox(const QString& spoken)
{
    static const QHash<QString, QString> separators = {{"dot", "."}, {"underscore", "_"}, {"dash", "-"}, {"hyphen", "-"}};
    QString out;
    QStringList part;
    for (const QString& word : splitWhere(spoken, [](QChar c) { return c.isSpace(); })) {
        const auto it = separators.constFind(word.toLower());
        if (it == separators.constEnd() || part.isEmpty()) {
            part << word;
            continue;
        }
        out += spokenPart(part.join(QLatin1Char(' '))) + *it;
        part.clear();
    }
    return out + spokenPart(part.join(QLatin1Char(' ')));
}

}

QString NemoTextProcessing::convertSpokenEmails(const QString& text)
{
    const Rule& r = rule(QStringLiteral("spokenEmails"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        return spokenMailbox(group(r, m, QStringLiteral("local"))) + QLatin1Char('@') + spokenHost(group(r, m, QStringLiteral("domain")));
    });
}

QString NemoTextProcessing::convertSpokenWebAddresses(const QString& text)
{
    const Rule& r = rule(QStringLiteral("spokenWebAddresses"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        const QString path = trimBlanks(replaceSpokenSeparators(group(r, m, QStringLiteral("path")))).toLower();
        QString scheme = group(r, m, QStringLiteral("scheme")).toLower();
        scheme.remove(QLatin1Char(' '));
        return (scheme.isEmpty() ? QString() : scheme + QStringLiteral("://")) + spokenHost(group(r, m, QStringLiteral("host"))) + path;
    });
}

std::optional<QString> NemoTextProcessing::spokenDigitsToString(const QString& phrase, bool twoAllowed)
{
    const QStringList pieces = splitWhere(phrase.toLower(), [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char(','); });
    QString digits;
    for (const QString& piece : pieces) {
        const auto it = digitWordValues().constFind(piece);
        if (it != digitWordValues().constEnd())
            digits += *it;
        else if (piece.size() == 1 && piece[0].unicode() >= '0' && piece[0].unicode() <= '9')
            digits += piece;
        else if (twoAllowed && (piece == QLatin1String("to") || piece == QLatin1String("too")))
            digits += QLatin1Char('2');
        else
            return std::nullopt;
    }
    return digits;
}

QString NemoTextProcessing::convertStateZipCodes(const QString& text)
{
    const Rule& r = rule(QStringLiteral("stateZipCodes"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        const auto digits = spokenDigitsToString(group(r, m, QStringLiteral("zip")), false);
        if (!digits)
            return std::nullopt;
        return group(r, m, QStringLiteral("state")) + QLatin1Char(' ') + *digits;
    });
}

QString NemoTextProcessing::convertStreetNumbersWithTo(const QString& text)
{
    const Rule& r = rule(QStringLiteral("streetNumbersWithTo"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        const QString spoken = group(r, m, QStringLiteral("digits")).toLower();
        if (!spoken.contains(QLatin1String("to")))
            return std::nullopt;
        const auto digits = spokenDigitsToString(spoken, true);
        if (!digits)
            return std::nullopt;
        return *digits + QLatin1Char(' ') + group(r, m, QStringLiteral("street"));
    });
}

std::optional<QString> NemoTextProcessing::streetNumberDigits(const QString& phrase)
{
    const auto digits = spokenNumberDigits(phrase);
    if (!digits)
        return std::nullopt;
    const auto value = readInteger(*digits);
    if (!value || *value <= 9)
        return std::nullopt;
    return digits;
}

QString NemoTextProcessing::convertStreetNumbers(const QString& text)
{
    const Rule& r = rule(QStringLiteral("streetNumbers"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        const auto digits = streetNumberDigits(group(r, m, QStringLiteral("digits")));
        if (!digits)
            return std::nullopt;
        return *digits + QLatin1Char(' ') + group(r, m, QStringLiteral("street"));
    });
}
