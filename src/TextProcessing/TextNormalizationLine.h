#pragma once
// How our text-normalisation engine reads one line (a private part of TextNormalizationEngine):
// it splits the line into tokens (words, digit numbers, placeholders, runs of blanks, single
// other characters) and walks the words. At each word it tries the number expressions it
// knows; a word that starts none is copied as it is, and so is every character between
// conversions. Number words join into one unit only across one run of blanks or one hyphen,
// never across punctuation, so "five, six" stays two numbers. A run of number words is read
// whole or left as spoken: never half of it in digits.
//
// TextNormalizationEngine.cpp holds the tokens and the cardinal grammar, and
// TextNormalizationReadings.cpp the readings of what follows a number (two-group numbers,
// times, money, units).

#include "TextProcessing/TextNormalizationEngine.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace TextNormalizationLine {

inline constexpr QChar kPlaceholderMark(0xF8FF);

enum class TokenKind { Word, Number, Placeholder, Blank, Other };

struct Token {
    TokenKind kind;
    qsizetype start;
    qsizetype end;
    QString lower; // words and numbers only
};

enum class WordKind { None, Zero, Ones, Teen, Tens, Hundred, Scale };

struct WordValue {
    WordKind kind = WordKind::None;
    quint64 value = 0;
    bool ordinal = false;
};

struct Cardinal {
    quint64 value = 0;
    int last = -1;           // token index of the last word consumed
    int words = 0;           // number words consumed (the leading "a" and "and" included)
    bool ordinal = false;
    quint64 trailingScale = 0; // the scale word that ends the phrase ("five million"), else 0
    quint64 scaleMultiplier = 0;
    QString scaleWord;
};

struct Conversion {
    int last;      // token index of the last token consumed
    QString written;
};

WordValue wordValue(const QString& lower);
/// 0 to 9 for "zero" to "nine" ("oh" too when allowed), else -1.
int digitWordValue(const QString& lower, bool allowOh);
/// "may" counts only capitalised: it is far more often the verb.
bool isMonth(const QString& original, const QString& lower);
QString ordinalSuffix(quint64 n);
QString withSeparators(const QString& digits);

class LineNormalizer {
public:
    LineNormalizer(const QString& text, const TextNormalizationEngine::Options& options);
    /// The cardinal that covers every token, or none.
    std::optional<quint64> wholeCardinal() const;
    QString run();

private:
    void tokenize();
    bool isWord(int i) const { return i >= 0 && i < int(m_tokens.size()) && m_tokens[i].kind == TokenKind::Word; }
    const QString& lower(int i) const { return m_tokens[i].lower; }
    QString original(int i) const { return m_text.mid(m_tokens[i].start, m_tokens[i].end - m_tokens[i].start); }
    /// The next word joined to token i by one run of blanks (or, when allowed, one hyphen).
    int joinedNext(int i, bool allowHyphen = true) const;
    /// The word before token i across one run of blanks, or -1.
    int previousWord(int i) const;
    /// The token before token i across blanks, or -1.
    int previousNonBlank(int i) const;
    /// True when nothing but blanks stands before token i, or punctuation ends what does.
    bool startsClause(int i) const;
    bool previousIsNumber(int i) const;
    std::optional<Cardinal> parseCardinal(int i) const;
    /// ".05" from "point oh five" at token i (the word "point"); empty when it is not one.
    std::optional<std::pair<QString, int>> fractionDigits(int pointIndex) const;
    /// "pm", "p.m.", "P M" right after token i.
    bool amPmFollows(int i) const;
    /// True when a number word joins token i: the spoken number goes on after it ("oh" among
    /// them: "one oh five"). "point" and a digit start a decimal, which goes on only when
    /// `acrossPoint` says so; "point" and any other number word always do ("twenty point hundred").
    bool numberGoesOn(int i, bool acrossPoint = false) const;
    bool pointStartsNumberWords(int point, bool withDigits) const;
    /// The last token of the run of number words from token i on, "point" included.
    int runEnd(int i) const;
    /// A group said as two digits after token i: "fifteen", "thirty", "forty two", "oh five".
    std::optional<std::pair<int, int>> twoDigitGroupAfter(int i) const;
    bool wordBeforeIn(int i, const QStringList& words) const;
    /// Token i starts the second time of "from <time> to", "between <time> and".
    bool secondOfTimeRange(int i) const;
    /// "costs two fifty", "priced at two fifty", "paid about two fifty".
    bool priceBefore(int i) const;
    /// A time word after token i: "tonight", "sharp", "in the morning", "this evening".
    bool timeWordFollows(int i) const;
    bool currencyWordAt(int i) const;
    /// A number said in two groups: "seven fifteen" (a clock time), "four twelve" (a number read
    /// in pairs), "twelve ninety five dollars" (a price). None when the words are no such pair;
    /// the caller then leaves them as spoken. Years ("seventeen seventy six") are written by the
    /// years step before this stage; a pair of four digits that reaches it stays as spoken.
    std::optional<Conversion> convertPair(int i, const Cardinal& first) const;
    /// The run of number words from token i, copied as it was spoken.
    Conversion asSpoken(int i) const;
    /// "quarter past seven", "half past ten", "quarter to eight".
    std::optional<Conversion> convertQuarterTime(int i) const;
    QString digitsOf(quint64 value) const;
    /// The sign of the currency word `w` after an amount, or empty. "a twenty dollar bill" uses
    /// the singular as an adjective: only "one dollar" is money.
    static QString currencySymbol(const QString& w, const QString& amount);
    /// The cents after the currency word at token `currency`: "and fifty cents", "fifty cents",
    /// or a two-digit group with no unit ("twelve dollars ninety five"). The cents and the last
    /// token, or none.
    std::optional<std::pair<int, int>> centsAfter(int currency) const;
    /// "b c", "bc", "b c e", "a d" after token i: the era written ("BC") and its last token.
    std::optional<std::pair<QString, int>> eraAfter(int i) const;
    /// The dollar word after a qualifier of the dollar ("united states", "u s") at token i, or
    /// none.
    std::optional<int> dollarAfterQualifier(int i) const;
    /// Money, percent and units after a written amount at token `last`.
    Conversion applyUnits(int last, QString amount, bool wholeNumber, bool scaled) const;
    std::optional<Conversion> convertNumberExpression(int i) const;
    bool numberOfDigits(int i, qsizetype count) const;
    /// "one eight hundred 555-1234" (the phone step wrote the seven digits): "1-800-555-1234".
    std::optional<Conversion> convertTollFree(int i) const;
    std::optional<Conversion> convertAtWord(int i) const;
    std::optional<Conversion> convertAtNumber(int i) const;

    const QString& m_text;
    TextNormalizationEngine::Options m_options;
    int m_span;
    std::vector<Token> m_tokens;
};

}
