#pragma once
// Numbers said in words, the ways people say them, for tests that feed spoken numbers in and
// expect the written ones back.

#include <QString>
#include <QStringList>
#include <utility>

namespace NumberSpeller {

inline const char* const kOnes[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
                                    "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen",
                                    "eighteen", "nineteen"};
inline const char* const kTens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

struct Style {
    bool andAfterHundred = false; // "one hundred and five", "one thousand and five"
    bool hyphenTens = false;      // "twenty-five"
    bool ohForZero = false;       // digits: "oh" rather than "zero"
};

inline QString belowHundred(int n, const Style& style = {})
{
    if (n < 20)
        return kOnes[n];
    if (n % 10 == 0)
        return kTens[n / 10];
    return QString("%1%2%3").arg(kTens[n / 10], style.hyphenTens ? "-" : " ", kOnes[n % 10]);
}

/// 1 to 999 in words.
inline QString belowThousand(int n, const Style& style = {})
{
    QStringList words;
    if (n >= 100) {
        words << kOnes[n / 100] << "hundred";
        if (n % 100 && style.andAfterHundred)
            words << "and";
    }
    if (n % 100)
        words << belowHundred(n % 100, style);
    return words.join(' ');
}

/// 0 to 999 trillion in words.
inline QString cardinal(qint64 n, const Style& style = {})
{
    if (n == 0)
        return "zero";
    QStringList words;
    const std::pair<qint64, const char*> scales[] = {
        {1000000000000LL, "trillion"}, {1000000000LL, "billion"}, {1000000LL, "million"}, {1000LL, "thousand"}};
    for (const auto& [scale, name] : scales) {
        if (n >= scale) {
            words << belowThousand(int(n / scale), style) << name;
            n %= scale;
        }
    }
    if (n > 0) {
        if (style.andAfterHundred && !words.isEmpty() && n < 100)
            words << "and";
        words << belowThousand(int(n), style);
    }
    return words.join(' ');
}

inline QString digitWord(int d, const Style& style = {}) { return d == 0 && style.ohForZero ? "oh" : kOnes[d]; }

/// Each digit of `digits` as a word.
inline QString digitByDigit(const QString& digits, const Style& style = {})
{
    QStringList words;
    for (const QChar c : digits)
        words << digitWord(c.digitValue(), style);
    return words.join(' ');
}

}
