// Our text-normalisation engine: numbers spelled by a speller in this test are written back;
// words it does not convert, and placeholders, pass through unchanged.

#include "TextProcessing/TextNormalizationEngine.h"

#include "NumberSpeller.h"

#include <QStringList>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace {

using NumberSpeller::kOnes;
using NumberSpeller::Style;

QString spellCardinal(qint64 n, const Style& style = {}) { return NumberSpeller::cardinal(n, style); }

/// What the engine writes for a cardinal: digits, or "N million" for whole millions.
QString writtenCardinal(qint64 n)
{
    if (n >= 1000000 && n % 1000000 == 0 && n < 1000000000)
        return QString("%1 million").arg(n / 1000000);
    return QString::number(n);
}

QString spellOrdinal(qint64 n)
{
    static const QHash<QString, QString> irregular = {
        {"one", "first"}, {"two", "second"}, {"three", "third"}, {"five", "fifth"}, {"eight", "eighth"},
        {"nine", "ninth"}, {"twelve", "twelfth"}};
    QString words = spellCardinal(n);
    const qsizetype cut = std::max(words.lastIndexOf(' '), words.lastIndexOf('-')) + 1;
    const QString last = words.mid(cut);
    QString ordinal;
    if (irregular.contains(last))
        ordinal = irregular.value(last);
    else if (last.endsWith('y'))
        ordinal = last.left(last.size() - 1) + "ieth";
    else
        ordinal = last + "th";
    return words.left(cut) + ordinal;
}

QString suffix(qint64 n)
{
    if (n % 100 >= 11 && n % 100 <= 13)
        return "th";
    switch (n % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
    }
}

QString sentence(const QString& text) { return TextNormalizationEngine::normalizeSentence(text); }

QString viaC(const QString& text)
{
    char* out = quorvel_tn_normalize_sentence(text.toUtf8().constData(), false, 0, true);
    EXPECT_NE(out, nullptr);
    const QString result = QString::fromUtf8(out);
    quorvel_tn_free(out);
    return result;
}

}

TEST(TextNormalizationEngine, CardinalsRoundTrip)
{
    std::mt19937_64 random(20240611);
    std::vector<qint64> values;
    for (qint64 n = 0; n <= 1200; ++n)
        values.push_back(n);
    for (qint64 n : {1999LL, 2000LL, 10000LL, 100001LL, 999999LL, 1000000LL, 1000001LL, 5000000LL, 999999999LL, 100000000LL, 120000000LL})
        values.push_back(n);
    std::uniform_int_distribution<qint64> any(0, 999999999);
    for (int i = 0; i < 20000; ++i)
        values.push_back(any(random));

    int checked = 0;
    for (const qint64 n : values) {
        Style style;
        style.hyphenTens = (n % 3) == 0;
        style.andAfterHundred = (n % 5) == 0;
        const QString spoken = spellCardinal(n, style);
        const QString expected = writtenCardinal(n);
        ASSERT_EQ(sentence("we counted " + spoken + " stones today").toStdString(), ("we counted " + expected + " stones today").toStdString())
            << spoken.toStdString();
        char* phrase = quorvel_tn_normalize_phrase(spoken.toUtf8().constData());
        ASSERT_NE(phrase, nullptr);
        EXPECT_EQ(QString::fromUtf8(phrase), expected) << spoken.toStdString();
        quorvel_tn_free(phrase);
        ++checked;
    }
    EXPECT_GT(checked, 20000);
}

TEST(TextNormalizationEngine, OrdinalsDecimalsMoneyAndTimesRoundTrip)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> ordinal(1, 999999);
    for (int i = 0; i < 3000; ++i) {
        const qint64 n = i < 200 ? i + 1 : ordinal(random);
        const QString spoken = spellOrdinal(n);
        EXPECT_EQ(sentence("the " + spoken + " place"), QString("the %1%2 place").arg(n).arg(suffix(n))) << spoken.toStdString();
    }

    std::uniform_int_distribution<int> whole(0, 9999);
    std::uniform_int_distribution<int> digitCount(1, 4);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < 3000; ++i) {
        const int n = whole(random);
        QString spokenDigits;
        QString digits;
        for (int k = digitCount(random); k > 0; --k) {
            const int d = digit(random);
            spokenDigits += QString(" ") + (d == 0 && k % 2 ? "oh" : kOnes[d]);
            digits += QString::number(d);
        }
        const QString spoken = spellCardinal(n) + " point" + spokenDigits;
        EXPECT_EQ(sentence("it measured " + spoken + " today"), QString("it measured %1.%2 today").arg(n).arg(digits)) << spoken.toStdString();
    }

    std::uniform_int_distribution<int> dollars(2, 999999);
    std::uniform_int_distribution<int> cents(1, 99);
    for (int i = 0; i < 3000; ++i) {
        const int d = dollars(random);
        const int c = cents(random);
        EXPECT_EQ(sentence("pay " + spellCardinal(d) + " dollars now"), QString("pay $%1 now").arg(d));
        const QString spoken = "pay " + spellCardinal(d) + " dollars and " + spellCardinal(c) + (c == 1 ? " cent" : " cents");
        EXPECT_EQ(sentence(spoken), QString("pay $%1.%2").arg(d).arg(c, 2, 10, QChar('0'))) << spoken.toStdString();
    }
    EXPECT_EQ(sentence("one dollar"), "$1");

    for (int h = 1; h <= 12; ++h) {
        for (int m = 1; m <= 59; ++m) {
            const QString minutes = m < 10 ? QString("oh ") + kOnes[m] : spellCardinal(m);
            const char* marker = (h + m) % 2 ? "pm" : "a.m.";
            EXPECT_EQ(sentence(QString("call at %1 %2 %3 please").arg(spellCardinal(h), minutes, marker)),
                      QString("call at %1:%2 %3 please").arg(h).arg(m, 2, 10, QChar('0')).arg(marker));
            EXPECT_EQ(sentence(QString("lunch %1 %2 %3").arg(spellCardinal(h), minutes, marker)),
                      QString("lunch %1:%2 %3").arg(h).arg(m, 2, 10, QChar('0')).arg(marker));
        }
        EXPECT_EQ(sentence(QString("at %1 pm").arg(spellCardinal(h))), QString("at %1 pm").arg(h));
    }
    EXPECT_EQ(sentence("meet at ten thirty"), "meet at 10:30");
    EXPECT_EQ(sentence("quarter past seven"), "7:15");
    EXPECT_EQ(sentence("quarter to one"), "12:45");
    EXPECT_EQ(sentence("half past ten"), "10:30");
}

TEST(TextNormalizationEngine, OtherExpressions)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"ten percent", "10%"},
        {"five per cent off", "5% off"},
        {"20 percent", "20%"},
        {"5 dollars", "$5"},
        {"five million dollars", "$5 million"},
        {"minus five degrees", "-5°"},
        {"ninety degrees fahrenheit", "90°F"},
        {"five kilometers", "5 km"},
        {"sixty miles per hour", "60 mph"},
        {"one half", "1/2"},
        {"three quarters of them", "3/4 of them"},
        {"two thirds", "2/3"},
        {"point five", ".5"},
        {"it is point five", "it is .5"},
        {"march third", "march 3"},
        {"May first", "May 1"},
        {"you may first ask", "you may 1st ask"},
        {"a hundred people", "100 people"},
        {"nineteen hundred", "1900"},
        {"twenty five six", "twenty five six"}, // no one number: left as spoken, never "25 6"
        {"five, six", "5, 6"},
        {"twenty-first", "21st"},
        {"one hundred and first", "101st"},
        {"the one I like", "the one I like"},
        {"no one came", "no one came"},
        {"one of them", "one of them"},
        {"I have one question", "I have 1 question"},
        {"A1234 and 5th", "A1234 and 5th"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(sentence(QString::fromUtf8(in)).toStdString(), std::string(out)) << in;
}

TEST(TextNormalizationEngine, PassesEverythingElseThrough)
{
    const QStringList prose = {
        "Oh well, the point is that a dollar goes far and hundreds of people came.",
        "Hundred thousand? No: thousands.",
        "It's a long way to Tipperary; isn't it?",
        "Ünïcödé wörds, 日本語, emoji \U0001F44D and tabs\tstay.",
        "Version 2.5 of A1234 costs 3,000 units at 10:30.",
        "",
        "   ",
        "and a a and",
    };
    for (const QString& text : prose)
        EXPECT_EQ(sentence(text), text) << text.toStdString();

    const QString p0 = QChar(0xF8FF) + QString("0") + QChar(0xF8FF);
    const QString p12 = QChar(0xF8FF) + QString("12") + QChar(0xF8FF);
    EXPECT_EQ(sentence(p0 + " twenty " + p12 + ","), p0 + " 20 " + p12 + ",");
    EXPECT_EQ(sentence(p12 + " percent " + p0 + " dollars"), p12 + " percent " + p0 + " dollars");
    EXPECT_EQ(sentence("twenty" + p0 + " five"), "20" + p0 + " 5");
    EXPECT_EQ(viaC(p0 + ", dot " + p12 + "."), p0 + ", dot " + p12 + ".");
}

TEST(TextNormalizationEngine, CInterfaceContract)
{
    EXPECT_EQ(quorvel_tn_normalize_sentence(nullptr, false, 0, true), nullptr);
    EXPECT_EQ(quorvel_tn_normalize_phrase(nullptr), nullptr);
    EXPECT_EQ(quorvel_tn_normalize_sentence("caf\xC3", false, 0, true), nullptr); // cut UTF-8
    EXPECT_EQ(quorvel_tn_normalize_phrase("\xFF\xFE"), nullptr);
    quorvel_tn_free(nullptr);

    auto call = [](const char* text, bool group, int span, bool singles) {
        char* out = quorvel_tn_normalize_sentence(text, group, span, singles);
        const std::string result = out ? out : "<null>";
        quorvel_tn_free(out);
        return result;
    };
    EXPECT_EQ(call("twelve thousand three hundred", true, 0, true), "12,300");
    EXPECT_EQ(call("twelve thousand three hundred", false, 0, true), "12300");
    EXPECT_EQ(call("twenty five thousand", false, 2, true), "25 thousand");
    EXPECT_EQ(call("I have two cats and twenty two dogs", false, 0, false), "I have two cats and 22 dogs");
    EXPECT_EQ(call("I have two cats", false, 0, true), "I have 2 cats");

    char* phrase = quorvel_tn_normalize_phrase("not a number");
    EXPECT_STREQ(phrase, "not a number");
    quorvel_tn_free(phrase);
}
