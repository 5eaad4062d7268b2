// The rule families of the normalisation chain for quantities: money, years, dates and dotted
// numbers; ranges, clock times, ages and halves; medical values and units. Digit strings and
// addresses are in NemoTextProcessingDigits.cpp.

#include "TextProcessing/NemoTextProcessing.h"

#include "TextProcessing/NemoTextProcessingSupport.h"
#include "TextProcessing/TextNormalizationEngine.h"

using namespace NemoSupport;

namespace {

using Match = IcuRegex::Match;

QString callPhraseEngine(const QString& phrase)
{
    const NemoTextProcessing::EngineCalls engine = NemoTextProcessing::engineCalls();
    const QByteArray utf8 = phrase.toUtf8();
    char* result = engine.normalizePhrase ? engine.normalizePhrase(utf8.constData()) : nullptr;
    if (!result)
        return phrase;
    const QString out = QString::fromUtf8(result);
    if (engine.release)
        engine.release(result);
    return out;
}

/// The window of up to `size` characters in front of a match.
QString windowBefore(const QString& text, qsizetype start, qsizetype size = 40)
{
    const qsizetype from = std::max<qsizetype>(0, start - size);
    return text.mid(from, start - from);
}

QStringList splitSpacesAndHyphens(const QString& text)
{
    return splitWhere(text, [](QChar c) { return c.isSpace() || c == QLatin1Char('-'); });
}

const QHash<QString, QString>& ordinalForms()
{
    static const QHash<QString, QString> t = {
        {"first", "1st"}, {"second", "2nd"}, {"third", "3rd"}, {"fourth", "4th"}, {"fifth", "5th"}, {"sixth", "6th"},
        {"seventh", "7th"}, {"eighth", "8th"}, {"ninth", "9th"}, {"tenth", "10th"}, {"eleventh", "11th"},
        {"twelfth", "12th"}, {"thirteenth", "13th"}, {"fourteenth", "14th"}, {"fifteenth", "15th"},
        {"sixteenth", "16th"}, {"seventeenth", "17th"}, {"eighteenth", "18th"}, {"nineteenth", "19th"},
        {"twentieth", "20th"}, {"twenty first", "21st"}, {"twenty second", "22nd"}, {"twenty third", "23rd"},
        {"twenty fourth", "24th"}, {"twenty fifth", "25th"}, {"twenty sixth", "26th"}, {"twenty seventh", "27th"},
        {"twenty eighth", "28th"}, {"twenty ninth", "29th"}, {"thirtieth", "30th"}, {"thirty first", "31st"}};
    return t;
}

}

// ==== money, years, dates and dotted numbers ====================================================

QString NemoTextProcessing::convertDollarsAndCents(const QString& text)
{
    const Rule& r = rule(QStringLiteral("dollarsAndCents"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        const QString dollarsText = group(r, m, QStringLiteral("dollars")).toLower();
        QString centsText = group(r, m, QStringLiteral("cents")).toLower();
        centsText.remove(QStringLiteral("oh "));
        // Words that read as one cardinal are that number ("fifty five per month" is 55, not
        // 50.05; "three hundred forty five a month" is 345).
        if (TextNormalizationEngine::readCardinal(dollarsText + QLatin1Char(' ') + group(r, m, QStringLiteral("cents"))))
            return std::nullopt;
        QString written = callPhraseEngine(dollarsText);
        written.remove(QLatin1Char(','));
        const auto dollars = readInteger(written);
        if (!dollars)
            return std::nullopt;
        const auto cents = parseSpokenNumber(centsText);
        if (!cents)
            return std::nullopt;
        if (*dollars < 1 || *dollars > 999 || *cents < 1 || *cents > 99)
            return std::nullopt;
        return QStringLiteral("%1.%2").arg(*dollars).arg(*cents, 2, 10, QLatin1Char('0'));
    });
}

QString NemoTextProcessing::convertCenturyYears(const QString& text)
{
    static const QHash<QString, int> decades = {{"tens", 10}, {"twenties", 20}, {"thirties", 30}, {"forties", 40}, {"fifties", 50},
                                                {"sixties", 60}, {"seventies", 70}, {"eighties", 80}, {"nineties", 90}, {"hundreds", 0}};
    const Rule& r = rule(QStringLiteral("centuryYears"));
    const Rule& yearContext = rule(QStringLiteral("yearContext"));
    const QString result = rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        int century = 0;
        if (took(r, m, QStringLiteral("cent"))) {
            const QString cent = group(r, m, QStringLiteral("cent")).toLower();
            century = cent == QLatin1String("twenty") ? 20 : teenValues().value(cent, 0);
        } else {
            century = teenValues().value(group(r, m, QStringLiteral("hourCent")).toLower(), 0);
        }
        if (century == 0)
            return std::nullopt;
        int b = 0;
        QString suffix;
        if (took(r, m, QStringLiteral("tens"))) {
            b = tensValues().value(group(r, m, QStringLiteral("tens")).toLower(), 0);
            if (took(r, m, QStringLiteral("onesAfterTens")))
                b += onesValues().value(group(r, m, QStringLiteral("onesAfterTens")).toLower(), 0);
        } else if (took(r, m, QStringLiteral("teen"))) {
            const QString teen = group(r, m, QStringLiteral("teen")).toLower();
            if (!teenValues().contains(teen))
                return std::nullopt;
            b = teenValues().value(teen);
        } else if (took(r, m, QStringLiteral("onesAfterOh"))) {
            const QString ones = group(r, m, QStringLiteral("onesAfterOh")).toLower();
            if (!onesValues().contains(ones))
                return std::nullopt;
            b = onesValues().value(ones);
        } else if (took(r, m, QStringLiteral("decade"))) {
            b = decades.value(group(r, m, QStringLiteral("decade")).toLower(), -1);
            suffix = QStringLiteral("s");
        } else {
            return std::nullopt;
        }
        if (b < 0 || b >= 100)
            return std::nullopt;
        // From ten to twelve the first group may be the hour of a clock time ("ten thirty"): a
        // year only after "in" or "year", or when the second group is no minute ("ten sixty six").
        if (took(r, m, QStringLiteral("hourCent")) && suffix.isEmpty() && b <= 59
            && !(yearContext && yearContext.regex->contains(windowBefore(text, m.start, 12))))
            return std::nullopt;
        return QStringLiteral("%1%2").arg(century).arg(b, 2, 10, QLatin1Char('0')) + suffix;
    });
    const Rule& hundreds = rule(QStringLiteral("hundredYears"));
    return rewrite(hundreds, result, [&](const Match& m) -> std::optional<QString> {
        if (!yearContext || !yearContext.regex->contains(windowBefore(result, m.start, 12)))
            return std::nullopt;
        int b = 0;
        if (took(hundreds, m, QStringLiteral("tens"))) {
            b = tensValues().value(group(hundreds, m, QStringLiteral("tens")).toLower(), 0)
                + onesValues().value(group(hundreds, m, QStringLiteral("onesAfterTens")).toLower(), 0);
        } else if (took(hundreds, m, QStringLiteral("teen"))) {
            b = teenValues().value(group(hundreds, m, QStringLiteral("teen")).toLower(), 0);
        } else if (took(hundreds, m, QStringLiteral("ones"))) {
            b = onesValues().value(group(hundreds, m, QStringLiteral("ones")).toLower(), 0);
        }
        const int century = teenValues().value(group(hundreds, m, QStringLiteral("cent")).toLower(), 0);
        return QStringLiteral("%1%2").arg(century).arg(b, 2, 10, QLatin1Char('0'));
    });
}

QString NemoTextProcessing::convertTwoThousandYears(const QString& text)
{
    const Rule& r = rule(QStringLiteral("twoThousandYears"));
    QString result = rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        int b = 0;
        if (took(r, m, QStringLiteral("tail"))) {
            const QStringList pieces = splitSpacesAndHyphens(group(r, m, QStringLiteral("tail")).toLower());
            if (pieces.size() == 1) {
                const QString& p = pieces[0];
                if (teenValues().contains(p))
                    b = teenValues().value(p);
                else if (tensValues().contains(p))
                    b = tensValues().value(p);
                else if (onesValues().contains(p))
                    b = onesValues().value(p);
                else
                    return std::nullopt;
            } else if (pieces.size() == 2) {
                if (!tensValues().contains(pieces[0]) || !onesValues().contains(pieces[1]))
                    return std::nullopt;
                b = tensValues().value(pieces[0]) + onesValues().value(pieces[1]);
            } else {
                return std::nullopt;
            }
        }
        return QStringLiteral("20%1").arg(b, 2, 10, QLatin1Char('0'));
    });
    const Rule& decade = rule(QStringLiteral("twoThousandDecade"));
    return rewrite(decade, result, [&](const Match& m) -> std::optional<QString> {
        return group(decade, m, QStringLiteral("the")) + QStringLiteral(" 2000s");
    });
}

QString NemoTextProcessing::capitalizeDateNames(const QString& text)
{
    // "march", "may" and "august" are also a verb and an adjective: before a day number they
    // are the month only where a date stands ("on march 3", "since may 5"), not in "we march 3
    // miles".
    static const QStringList dateLeaders = {"on", "in", "by", "until", "till", "since", "from", "of", "before", "after",
                                            "to", "the", "and", "or", "through", "due", "deadline", "is", "was"};
    const Rule& r = rule(QStringLiteral("dateNames"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        const QString name = m.group(0);
        if (name.front().isUpper())
            return std::nullopt;
        if (took(r, m, QStringLiteral("month"))) {
            const QString lower = name.toLower();
            if (lower == QLatin1String("march") || lower == QLatin1String("may") || lower == QLatin1String("august")) {
                const QString before = windowBefore(text, m.start, 16);
                const qsizetype cut = before.trimmed().lastIndexOf(QLatin1Char(' '));
                const QString previous = before.trimmed().mid(cut + 1).toLower();
                if (!previous.isEmpty() && !previous.endsWith(QLatin1Char(',')) && !dateLeaders.contains(previous))
                    return std::nullopt;
            }
        }
        return upperFirst(name);
    });
}

QString NemoTextProcessing::convertOrdinalDates(const QString& text)
{
    const Rule& r = rule(QStringLiteral("ordinalDates"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        const QString key = group(r, m, QStringLiteral("ordinal")).toLower();
        const auto it = ordinalForms().constFind(key);
        if (it == ordinalForms().constEnd())
            return std::nullopt;
        return m.group(0).left(3) + QLatin1Char(' ') + *it + QStringLiteral(" of ") + group(r, m, QStringLiteral("month"));
    });
}

QString NemoTextProcessing::convertDottedNumbers(const QString& text)
{
    const Rule& r = rule(QStringLiteral("dottedNumbers"));
    const QString dotted = rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        const QStringList pieces = m.group(0).toLower().split(QStringLiteral(" point "));
        QStringList values;
        for (const QString& piece : pieces) {
            std::optional<qint64> value = readInteger(piece);
            if (!value)
                value = parseSpokenNumber(piece);
            if (!value)
                return std::nullopt;
            values << QString::number(*value);
        }
        return values.join(QLatin1Char('.'));
    });
    const Rule& quads = rule(QStringLiteral("dottedQuads"));
    const Rule& dot = rule(QStringLiteral("spokenDot"));
    if (!dot)
        return dotted;
    return rewrite(quads, dotted, [&](const Match& m) -> std::optional<QString> {
        QStringList values;
        for (const QString& piece : dot.regex->split(m.group(0).toLower())) {
            std::optional<qint64> value = readInteger(piece);
            if (!value) {
                if (const auto digits = readDigitByDigit(piece); digits && digits->size() <= 3)
                    value = readInteger(*digits);
            }
            if (!value) {
                if (const auto cardinal = TextNormalizationEngine::readCardinal(piece))
                    value = qint64(*cardinal);
            }
            if (!value)
                value = parseSpokenNumber(piece);
            if (!value || *value < 0 || *value > 255)
                return std::nullopt;
            values << QString::number(*value);
        }
        return values.join(QLatin1Char('.'));
    });
}

// ==== ranges, clock times, ages and halves ======================================================

QString NemoTextProcessing::convertRanges(const QString& text)
{
    enum class Pass { To, Between, And };
    const auto pass = [](const QString& input, const Rule& r, Pass kind) {
        return rewrite(r, input, [&](const Match& m) -> std::optional<QString> {
            const QString lo = group(r, m, QStringLiteral("lo")).toLower();
            const QString hi = group(r, m, QStringLiteral("hi")).toLower();
            if (lo.contains(QLatin1String("hundred")) || hi.contains(QLatin1String("hundred")))
                return std::nullopt;
            const auto low = parseSpokenNumber(lo);
            const auto high = parseSpokenNumber(hi);
            if (!low || !high || *low == *high)
                return std::nullopt;
            switch (kind) {
            case Pass::To: {
                const bool clockMinute = *low == 5 || *low == 10 || *low == 20 || *low == 25;
                if (*high < *low && clockMinute && *high <= 12)
                    return std::nullopt;
                return QStringLiteral("%1 to %2").arg(*low).arg(*high);
            }
            case Pass::Between:
                return QStringLiteral("between %1 and %2").arg(*low).arg(*high);
            case Pass::And:
                if (lo == QLatin1String("one") || hi == QLatin1String("one"))
                    return std::nullopt;
                return QStringLiteral("%1 and %2").arg(*low).arg(*high);
            }
            return std::nullopt;
        });
    };
    QString result = pass(text, rule(QStringLiteral("rangesTo")), Pass::To);
    result = pass(result, rule(QStringLiteral("rangesBetween")), Pass::Between);
    return pass(result, rule(QStringLiteral("rangesAnd")), Pass::And);
}

QString NemoTextProcessing::convertOClock(const QString& text)
{
    const Rule& r = rule(QStringLiteral("oClock"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        const auto hour = parseSpokenNumber(group(r, m, QStringLiteral("hour")).toLower());
        if (!hour)
            return std::nullopt;
        return QString::number(*hour) + QStringLiteral(" o'clock");
    });
}

QString NemoTextProcessing::convertAges(const QString& text)
{
    const Rule& r = rule(QStringLiteral("ages"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        QString num = group(r, m, QStringLiteral("num")).toLower();
        num.replace(QLatin1Char('-'), QLatin1Char(' '));
        const auto n = parseSpokenNumber(num);
        if (!n)
            return std::nullopt;
        return QString::number(*n) + QLatin1Char('-') + group(r, m, QStringLiteral("unit")) + QStringLiteral("-old");
    });
}

QString NemoTextProcessing::convertAndAHalf(const QString& text)
{
    const Rule& r = rule(QStringLiteral("andAHalf"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        const QString n = group(r, m, QStringLiteral("n")).toLower();
        std::optional<qint64> value = readInteger(n);
        if (!value && onesValues().contains(n))
            value = onesValues().value(n);
        if (!value && teenValues().contains(n) && teenValues().value(n) < 13)
            value = teenValues().value(n);
        if (!value)
            return std::nullopt;
        return QString::number(*value) + QStringLiteral(".5");
    });
}

// ==== medical values and units ==================================================================

QString NemoTextProcessing::convertBloodPressure(const QString& text)
{
    const Rule& r = rule(QStringLiteral("bloodPressure"));
    const Rule& context = rule(QStringLiteral("bloodPressureContext"));
    if (!context)
        return text;
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        const bool term = context.regex->contains(windowBefore(text, m.start));
        const qint64 sysLow = term ? 60 : 70, sysHigh = term ? 260 : 250;
        const qint64 diaLow = term ? 30 : 40, diaHigh = term ? 160 : 150;
        const auto s = parseSpokenNumber(group(r, m, QStringLiteral("sys")));
        const auto d = parseSpokenNumber(group(r, m, QStringLiteral("dia")));
        if (!s || !d)
            return std::nullopt;
        if (*s < sysLow || *s > sysHigh || *d < diaLow || *d > diaHigh || *d >= *s)
            return std::nullopt;
        return QStringLiteral("%1/%2").arg(*s).arg(*d);
    });
}

QString NemoTextProcessing::convertLabValues(const QString& text)
{
    const Rule& r = rule(QStringLiteral("labValue"));
    const Rule& term = rule(QStringLiteral("labTerm"));
    if (!term)
        return text;
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        if (!term.regex->contains(windowBefore(text, m.start)))
            return std::nullopt;
        const auto n = parseSpokenNumber(m.group(0));
        if (!n || *n < 100)
            return std::nullopt;
        return QString::number(*n);
    });
}

QString NemoTextProcessing::convertDoseRanges(const QString& text)
{
    const Rule& r = rule(QStringLiteral("doseRanges"));
    return rewrite(r, text, [&](const Match& m) -> std::optional<QString> {
        const auto low = parseSpokenNumber(group(r, m, QStringLiteral("lo")));
        const auto high = parseSpokenNumber(group(r, m, QStringLiteral("hi")));
        if (!low || !high || *low >= *high)
            return std::nullopt;
        return QStringLiteral("%1 to %2").arg(*low).arg(*high);
    });
}

QString NemoTextProcessing::abbreviateUnits(const QString& text)
{
    static const char* abbreviations[] = {"mmHg", "IU", "bpm", "mEq", "mg", "mcg", "mL", "mL"};
    QString result = text;
    for (int i = 0; i < 8; ++i) {
        const QString replacement = QLatin1Char(' ') + QString::fromLatin1(abbreviations[i]);
        result = rewrite(rule(QStringLiteral("unit.%1").arg(i + 1)), result, [&](const Match&) -> std::optional<QString> { return replacement; });
    }
    return result;
}

QString NemoTextProcessing::abbreviatePerUnits(const QString& text)
{
    static const char* replacements[] = {"/dL", "/L", "/day", "/hr", "/min"};
    QString result = text;
    for (int i = 0; i < 5; ++i) {
        const QString replacement = QString::fromLatin1(replacements[i]);
        result = rewrite(rule(QStringLiteral("perUnit.%1").arg(i + 1)), result, [&](const Match&) -> std::optional<QString> { return replacement; });
    }
    return result;
}

QString NemoTextProcessing::hyphenateUnitRanges(const QString& text)
{
    return rewrite(rule(QStringLiteral("unitRanges")), text, [](const Match& m) -> std::optional<QString> {
        return m.group(1) + QLatin1Char('-') + m.group(2);
    });
}
