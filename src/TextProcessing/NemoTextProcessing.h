#pragma once
// Inverse text normalisation of English dictation: spoken forms become written forms
// ("nineteen oh five" -> "1905", "room four twelve" -> "room 412", "five milligrams" -> "5 mg",
// spoken e-mail and web addresses -> addresses). An ordered chain of rules, each a regular
// expression (ICU syntax) plus a conversion of what it matched, with one stage that hands each
// line to the text-normalisation engine (TextNormalizationEngine).
//
// Every operation is a pure function of its input and the settings "writeNumbersAsDigits" and
// "selectedLanguage"; the patterns are compiled once, on first use, and only read afterwards, so
// any thread may call in.

#include "Platform/IcuRegex.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class NemoTextProcessing {
public:
    NemoTextProcessing() = delete;

    // ---- entry ------------------------------------------------------------------------------
    /// English texts only (by the stored "selectedLanguage" setting, or `languageSetting`).
    static QString normalize(const QString& text);
    static QString normalize(const QString& text, const QString& languageSetting);
    static bool writeNumbersAsDigitsEnabled();
    static std::optional<qint64> parseSpokenNumber(const QString& phrase);
    static QString capitalizeSentences(const QString& text);
    static QString normalizeAmPm(const QString& text);
    static QString addLeadingZero(const QString& text);

    /// One step of the chain: its name and operation, in chain order.
    struct ChainStep {
        const char* name;
        QString (*apply)(const QString&);
    };
    static const std::vector<ChainStep>& chain();

    // ---- money, years, dates and dotted numbers ---------------------------------------------
    static QString convertDollarsAndCents(const QString& text);
    static QString convertCenturyYears(const QString& text);
    static QString convertTwoThousandYears(const QString& text);
    static QString convertOrdinalDates(const QString& text);
    /// Month names in written dates ("the 25th of july 2012" -> "the 25th of July 2012"), and a
    /// weekday name before one, start with a capital.
    static QString capitalizeDateNames(const QString& text);
    static QString convertDottedNumbers(const QString& text);

    // ---- phone numbers, digit strings and labelled numbers ----------------------------------
    /// The letter "o" said for a nought inside a number ("eighteen point o five", "seven o
    /// five", "ten dot o dot o dot one") becomes "oh", which the later steps read as zero.
    static QString convertSpokenNoughts(const QString& text);
    struct DigitRun {
        QStringList digits;        ///< single-digit strings
        QStringList words;         ///< the words consumed, as written
        QString trailing;          ///< trailing punctuation of the last consumed word
        int nextIndex = 0;         ///< the first word after the run
        /// Per consumed item: the number of digits it gave, whether it was a written numeral,
        /// and its trailing punctuation (a "double five" pair is one item).
        struct Item {
            int digitCount = 0;
            bool numeral = false;
            QString trailing;
            int words = 1;
        };
        std::vector<Item> items;
    };
    static QString convertPhoneNumbers(const QString& text);
    static QString convertLabelledNumbers(const QString& text);
    /// The label words of `convertLabelledNumbers` as a pattern alternation ("room|suite|...").
    static const QString& numberLabelAlternation();
    static QString convertLetterNumberCodes(const QString& text);
    /// A code spelled after its label: "the code is a b nine" -> "the code is AB9".
    static QString convertSpelledCodes(const QString& text);
    static QString convertDoubleTripleDigits(const QString& text);
    static std::pair<QString, QString> splitTrailingPunctuation(const QString& word);
    static std::optional<DigitRun> collectDigitRun(const QStringList& words, int start);
    static std::optional<QString> formatPhoneNumber(const QStringList& digits);
    static std::optional<QString> readDigitByDigit(const QString& phrase);
    static std::optional<QString> readDigitGroups(const QString& phrase);

    // ---- postal, e-mail and web addresses ---------------------------------------------------
    static QString convertSpokenEmails(const QString& text);
    static QString convertSpokenWebAddresses(const QString& text);
    static QString convertStateZipCodes(const QString& text);
    static QString convertStreetNumbersWithTo(const QString& text);
    static QString convertStreetNumbers(const QString& text);
    static QString replaceSpokenSeparators(const QString& fragment);
    static std::optional<QString> spokenDigitsToString(const QString& phrase, bool twoAllowed);
    static std::optional<QString> streetNumberDigits(const QString& phrase);

    // ---- ranges, clock times, ages and halves -----------------------------------------------
    static QString convertRanges(const QString& text);
    static QString convertOClock(const QString& text);
    static QString convertAges(const QString& text);
    static QString convertAndAHalf(const QString& text);

    // ---- medical values and units -----------------------------------------------------------
    static QString convertBloodPressure(const QString& text);
    static QString convertLabValues(const QString& text);
    static QString convertDoseRanges(const QString& text);
    static QString abbreviateUnits(const QString& text);
    static QString abbreviatePerUnits(const QString& text);
    static QString hyphenateUnitRanges(const QString& text);

    // ---- engine stage -----------------------------------------------------------------------
    static QString normalizeWithEngine(const QString& text);
    static QString normalizeLineWithEngine(const QString& line);
    static QString joinHyphenatedNumberWords(const QString& line);
    static QString separateDigitWordRuns(const QString& line);
    static QString protectWords(const QString& line, QStringList& shields);
    static void protectWord(int index, QStringList& words, QStringList& shields);
    static QString groupThousands(const QString& line, const QSet<QString>& digitRuns);
    static QSet<QString> collectDigitRuns(const QString& line);
    static QString placeholder(int index);

    /// The engine's three calls. The default is our own engine; tests may put another in place
    /// (for instance one that returns its input) to look at the stage alone.
    struct EngineCalls {
        char* (*normalizeSentence)(const char* text, bool flag1, int maxSpan, bool flag2);
        char* (*normalizePhrase)(const char* phrase);
        void (*release)(char* text);
    };
    static EngineCalls engineCalls();
    static void setEngineCalls(const EngineCalls& calls);
    static void resetEngineCalls();

    // ---- the patterns -----------------------------------------------------------------------
    struct PatternSpec {
        QString name;
        QString pattern;
        unsigned flags;
        /// Words the pattern cannot match without: each group needs one of its words in the
        /// text (compared case-insensitively), else the rule is skipped without running the
        /// pattern. Only a shortcut: a text that has them still goes through the pattern.
        QList<QStringList> keywords = {};
    };
    /// Every regular expression the chain uses, with its options. A pattern that does not
    /// compile makes its rule a no-op at run time; the tests compile them all.
    static const std::vector<PatternSpec>& patternTable();
    /// The compiled pattern of that name, or null when it does not compile (or is unknown).
    static const IcuRegex* pattern(const QString& name);
};
