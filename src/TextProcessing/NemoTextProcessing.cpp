#include "TextProcessing/NemoTextProcessing.h"

#include "Platform/SettingsStore.h"
#include "TextProcessing/SettingsTable.h"
#include "TextProcessing/LanguageGuess.h"
#include "TextProcessing/NemoTextProcessingSupport.h"
#include "TextProcessing/TextNormalizationEngine.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <mutex>

using namespace NemoSupport;

namespace {

// ---- shared alternations ---------------------------------------------------------------------
const QString kNumberWordAlternation = QStringLiteral(
    "(?:zero|oh|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety|hundred)");
const QString kSpokenNumberAlternation = QStringLiteral(
    "(?:zero|oh|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|(?:twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety)(?:\\s+(?:one|two|three|four|five|six|seven|eight|nine))?)");
const QString kMoneyWordAlternation = QStringLiteral(
    "(?:zero|oh|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety|hundred|thousand|and|a)");
const QString kDigitAlternation = QStringLiteral("(?:zero|oh|one|two|three|four|five|six|seven|eight|nine|[0-9])");
const QString kRangeValueAlternation = QStringLiteral(
    "(?:\\d{2,3}|(?:one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety|hundred|oh|zero)(?:[\\s-](?:one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety|hundred|oh|zero)){0,2})");
const QString kTopLevelDomainAlternation = QStringLiteral(
    "com|org|net|edu|gov|mil|io|co|ai|app|dev|biz|info|me|tv|us|uk|ca|de|fr|jp|cn|in|au|nz|xyz|online|site|store|tech|cloud|ly|gg|fm|so");
// Words that name the number after them ("room four twelve", "order number one two three").
const QString kNumberLabelAlternation = QStringLiteral(
    "room|suite|unit|apartment|apt|flight|gate|terminal|extension|ext|highway|hwy|route|interstate|exit|zip code|zip|postal code|pin|passcode|code|account|order|confirmation|tracking|ticket|reference|invoice|id");
// Everyday words that take "at" ("look at", "meet at", "me at"): such a word before "at" is never
// the local part of a spoken e-mail address, so "look at google dot com" stays a sentence.
const QStringList kNotEmailLocalParts = {
    "look", "looking", "looked", "arrive", "arrived", "arriving", "meet", "meeting", "stay", "staying", "aim", "aiming",
    "point", "pointing", "laugh", "laughing", "stare", "staring", "work", "working",
    "is", "are", "was", "were", "be", "been", "am", "me", "us", "them", "him", "her", "you", "it"};
// Before and after a year said in words: no number word may join it, or the year would be a
// piece of a longer number. (A rule puts a look-ahead for its first word in front of the
// look-behind, so ICU tries the look-behind only there.)
const QString kScaleAndNumberWords = QStringLiteral(
    "(?:zero|oh|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety|hundred|thousand|million|billion|trillion|point)");
const QString kNotAfterNumberWord = QStringLiteral("(?<!\\b") + kScaleAndNumberWords
    + QStringLiteral("[\\s\\-])(?<!\\bhundred[\\s\\-]and[\\s\\-])");
const QString kNotBeforeNumberWord = QStringLiteral("(?![\\s\\-]+(?:") + kScaleAndNumberWords
    + QStringLiteral("|first|second|third|fourth|fifth|sixth|seventh|eighth|ninth|tenth|eleventh|twelfth|thirteenth|fourteenth|fifteenth|sixteenth|seventeenth|eighteenth|nineteenth|twentieth|thirtieth|fortieth|fiftieth|sixtieth|seventieth|eightieth|ninetieth|hundredth|thousandth)\\b)");
// Before a currency the words are an amount ("two thousand seventeen dollars").
const QString kNotBeforeCurrency = QStringLiteral("(?!\\s+(?:dollars?|euros?|rupees?|bucks|cents?)\\b)");
const QString kStreetTypeAlternation = QStringLiteral(
    "street|st|avenue|ave|road|rd|boulevard|blvd|drive|dr|lane|ln|court|ct|way|place|pl|highway|hwy|route|parkway|pkwy|terrace|circle");

QString ordinalAlternation()
{
    QStringList keys = {"first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth", "tenth",
                        "eleventh", "twelfth", "thirteenth", "fourteenth", "fifteenth", "sixteenth", "seventeenth",
                        "eighteenth", "nineteenth", "twentieth", "twenty first", "twenty second", "twenty third",
                        "twenty fourth", "twenty fifth", "twenty sixth", "twenty seventh", "twenty eighth",
                        "twenty ninth", "thirtieth", "thirty first"};
    std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return keys.join(QLatin1Char('|'));
}

std::vector<NemoTextProcessing::PatternSpec> buildPatternTable()
{
    const unsigned ci = IcuRegex::CaseInsensitive;
    const unsigned none = IcuRegex::NoFlags;
    std::vector<NemoTextProcessing::PatternSpec> t;
    auto add = [&](const char* name, const QString& pattern, unsigned flags) { t.push_back({QString::fromLatin1(name), pattern, flags}); };
    // Words a pattern cannot match without (see PatternSpec::keywords).
    const QStringList numberWords = {"zero", "oh", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
                                     "eleven", "twelve", "teen", "twenty", "thirty", "forty", "fifty", "sixty", "seventy",
                                     "eighty", "ninety", "hundred"};
    const QStringList numberWordsOrDigits = numberWords + QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    const QStringList streetTypes = kStreetTypeAlternation.split(QLatin1Char('|'));
    const QStringList months = {"january", "february", "march", "april", "may", "june", "july", "august", "september",
                                "october", "november", "december"};
    auto needs = [&](std::initializer_list<QStringList> groups) { t.back().keywords = QList<QStringList>(groups); };

    // money, years, dates, dotted numbers
    add("dollarsAndCents",
        QStringLiteral("\\b(?<dollars>(?:") + kMoneyWordAlternation + QStringLiteral("\\s+){0,6}?") + kSpokenNumberAlternation + QStringLiteral(")\\s+(?<cents>(?:oh\\s+)?")
            + kSpokenNumberAlternation
            + QStringLiteral(")(?=\\s+(?:per\\s+[a-z]+|a\\s+(?:month|year|week|day|night|person|head)|each|apiece|euros?|rupees?)\\b)"),
        ci);
    needs({{"per", "each", "apiece", "euro", "rupee", "month", "year", "week", "day", "night", "person", "head"}});
    // Years said in two groups ("nineteen oh five", "seventeen seventy six", "in ten sixty six")
    // and decades ("the nineteen nineties"). Never a piece of a longer number: no number word
    // may stand right before or after ("two thousand eight hundred five" is one cardinal); before
    // a currency the words are a price ("nineteen ninety nine dollars"), which the engine writes.
    add("centuryYears",
        QStringLiteral("(?=(?:ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty)[\\s\\-])") + kNotAfterNumberWord
            + QStringLiteral("\\b(?:(?<cent>twenty|nineteen|eighteen|seventeen|sixteen|fifteen|fourteen|thirteen)|(?<hourCent>ten|eleven|twelve))[\\s\\-]+(?:(?<tens>twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety)(?:[\\s\\-]+(?<onesAfterTens>one|two|three|four|five|six|seven|eight|nine))?|(?<teen>ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen)|oh[\\s\\-]+(?<onesAfterOh>one|two|three|four|five|six|seven|eight|nine)|(?<decade>tens|twenties|thirties|forties|fifties|sixties|seventies|eighties|nineties|hundreds))\\b")
            + kNotBeforeNumberWord + kNotBeforeCurrency,
        ci);
    needs({{"twenty", "teen", "ten", "eleven", "twelve"}});
    // "in nineteen hundred and five", "the year eleven hundred": a year only after such a word;
    // elsewhere the words are a count ("fifteen hundred people").
    add("hundredYears",
        QStringLiteral("(?=(?:ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen)[\\s\\-])") + kNotAfterNumberWord
            + QStringLiteral("\\b(?<cent>ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen)[\\s\\-]+hundred(?:[\\s\\-]+(?:and[\\s\\-]+)?(?:(?<tens>twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety)(?:[\\s\\-]+(?<onesAfterTens>one|two|three|four|five|six|seven|eight|nine))?|(?<teen>ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen)|(?<ones>one|two|three|four|five|six|seven|eight|nine)))?\\b")
            + kNotBeforeNumberWord,
        ci);
    needs({{"hundred"}, {"in", "year", "circa", "since"}});
    add("yearContext", QStringLiteral("\\b(?:in|year|circa|since)\\s+$"), ci);
    // "and" belongs to the year only when a year word follows it ("two thousand and five");
    // "two thousand and then" keeps its "and".
    add("twoThousandYears",
        QStringLiteral("(?=two[\\s\\-])") + kNotAfterNumberWord
            + QStringLiteral("\\btwo[\\s\\-]+thousand(?:(?:[\\s\\-]+and)?[\\s\\-]+(?<tail>(?:twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety)(?:[\\s\\-]+(?:one|two|three|four|five|six|seven|eight|nine))?|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|one|two|three|four|five|six|seven|eight|nine))?\\b")
            + QStringLiteral("(?![\\s\\-]+and[\\s\\-]+") + kNumberWordAlternation + QStringLiteral("\\b)") + kNotBeforeNumberWord + kNotBeforeCurrency,
        ci);
    needs({{"thousand"}});
    add("twoThousandDecade", QStringLiteral("\\b(?<the>the)\\s+two[\\s\\-]+thousands\\b"), ci);
    needs({{"thousands"}});
    add("ordinalDates",
        QStringLiteral("\\bthe\\s+(?<ordinal>") + ordinalAlternation()
            + QStringLiteral(")\\s+of\\s+(?<month>january|february|march|april|may|june|july|august|september|october|november|december)\\b"),
        ci);
    needs({months});
    // Month names in a written date: "the 25th of july", "june 21", "july 2012"; weekday names
    // right before one ("monday, june 21").
    const QString monthNames = months.join(QLatin1Char('|'));
    add("dateNames",
        QStringLiteral("(?<=\\d(?:st|nd|rd|th)\\s{1,3}of\\s{1,3})(?<ofMonth>") + monthNames + QStringLiteral(")\\b|\\b(?<month>") + monthNames
            + QStringLiteral(")(?=,?\\s+(?:\\d{4}\\b|\\d{1,2}(?:st|nd|rd|th)?\\b(?![:.,]\\d)))|\\b(?<weekday>monday|tuesday|wednesday|thursday|friday|saturday|sunday)(?=,?\\s+(?:")
            + monthNames + QStringLiteral("|the\\s+\\d{1,2}(?:st|nd|rd|th)|\\d{1,2}(?:st|nd|rd|th)?)\\b)"),
        ci);
    needs({months + QStringList{"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"}});
    add("dottedNumbers",
        QStringLiteral("\\b(?<parts>(?:\\d+|zero|oh|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety)(?:\\s+point\\s+(?:\\d+|zero|oh|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety)){2,})\\b"),
        ci);
    needs({{"point"}});
    // Network addresses: four parts of 0 to 255 joined by "dot" ("ten dot zero dot zero dot one",
    // "one nine two dot one six eight dot one dot one").
    const QString quadPart = QStringLiteral("(?:\\d{1,3}|") + kNumberWordAlternation + QStringLiteral("(?:[\\s\\-]+(?:and\\s+)?") + kNumberWordAlternation + QStringLiteral("){0,3})");
    add("dottedQuads",
        QStringLiteral("(?<!\\bdot\\s)\\b(?<parts>") + quadPart + QStringLiteral("(?:\\s+dot\\s+") + quadPart + QStringLiteral("){3})\\b(?!\\s+dot\\s+(?:\\d|") + kNumberWordAlternation + QStringLiteral("))"),
        ci);
    needs({{"dot"}});

    // phone numbers, digit strings, labelled numbers
    add("labelledNumbers",
        QStringLiteral("\\b(?<label>") + kNumberLabelAlternation + QStringLiteral(")(?<filler>(?:\\s+(?:is|was|number|no\\.?|#|:)){0,2})\\s+(?<digits>")
            + kNumberWordAlternation + QStringLiteral("(?:\\s+") + kNumberWordAlternation
            + QStringLiteral("){0,7})\\b(?!\\s+(?:hundred|thousand|million|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety)\\b)"),
        ci);
    needs({{"room", "suite", "unit", "apartment", "apt", "flight", "gate", "terminal", "ext", "highway", "hwy", "route", "interstate", "exit", "zip", "postal", "pin", "passcode", "code", "account", "order", "confirmation", "tracking", "ticket", "reference", "invoice", "id"}, numberWords});
    // A code spelled letter by letter after its label ("the code is a b nine", "booking
    // reference x y one two"): two to twelve letters and digits, a letter among them.
    const QString codeItem = QStringLiteral("(?:[a-z0-9]|zero|oh|one|two|three|four|five|six|seven|eight|nine)");
    add("spelledCodes",
        QStringLiteral("\\b(?<label>code|passcode|confirmation|reference|booking|serial|id)(?<filler>(?:\\s+(?:is|was|number|:)){0,2})\\s+(?<items>")
            + codeItem + QStringLiteral("(?:\\s+") + codeItem + QStringLiteral("){1,11})\\b(?!\\s+") + codeItem + QStringLiteral("\\b)"),
        ci);
    needs({{"code", "confirmation", "reference", "booking", "serial", "id"}});
    add("letterNumberCodes",
        QStringLiteral("(?<![A-Za-z])(?<letter>[A-HJ-Z])\\s+(?<n>") + kSpokenNumberAlternation + QStringLiteral(")(?<tail>\\s+[A-Z])?(?![A-Za-z])"),
        none);
    needs({numberWords});
    add("doubleTripleDigits",
        QStringLiteral("\\b(?<mult>double|triple)[\\s-](?<digit>zero|oh|one|two|three|four|five|six|seven|eight|nine)\\b"), ci);
    needs({{"double", "triple"}});

    // addresses
    add("spokenSeparators", QStringLiteral("\\s+(dot|underscore|dash|hyphen|slash)\\s+"), ci);
    needs({{"dot", "underscore", "dash", "hyphen", "slash"}});
    add("spokenDot", QStringLiteral("\\s+dot\\s+"), ci);
    needs({{"dot"}});
    // A part of an address is a word, or letters and digits said one by one ("j o h n",
    // "w w w"); a mailbox may end in digit words ("john one two three").
    const QString spelledItem = QStringLiteral("(?:[a-z0-9]|zero|one|two|three|four|five|six|seven|eight|nine)\\b");
    const QString spelled = QStringLiteral("(?:") + spelledItem + QStringLiteral("[\\s\\-]+)+") + spelledItem;
    const QString mailboxPart = QStringLiteral("(?:") + spelled + QStringLiteral("|[a-z0-9]+(?:\\s+(?:zero|oh|one|two|three|four|five|six|seven|eight|nine)\\b)*)");
    const QString hostPart = QStringLiteral("(?:") + spelled + QStringLiteral("|[a-z0-9-]+)");
    // After "at" a mail host may start with spelled letters ("g mail", "h o t mail").
    // "a" and "i" standing first are words ("at a cafe dot com").
    const QString lettersThenWord = QStringLiteral("(?![ai]\\s)(?:[a-z0-9]\\s+)+[a-z0-9]{2,}\\b");
    add("spokenEmails",
        QStringLiteral("\\b(?!(?:") + kNotEmailLocalParts.join(QLatin1Char('|')) + QStringLiteral(")\\s+at\\s)(?<local>") + mailboxPart
            + QStringLiteral("(?:\\s+(?:dot|underscore|dash|hyphen)\\s+") + mailboxPart + QStringLiteral(")*)\\s+at\\s+(?<domain>(?:") + spelled
            + QStringLiteral("|") + lettersThenWord + QStringLiteral("|[a-z0-9]+)(?:\\s+dot\\s+") + hostPart + QStringLiteral(")*\\s+dot\\s+(?:") + kTopLevelDomainAlternation
            + QStringLiteral("))\\b"),
        ci);
    needs({{"dot"}, {"at"}});
    // The scheme spoken or spelled before the host: "h t t p s colon slash slash" (the clean-up
    // has written the colon by now).
    add("spokenWebAddresses",
        QStringLiteral("(?:\\b(?<scheme>h\\s+t\\s+t\\s+p(?:\\s+s)?|https?)(?:\\s*:|\\s+colon)\\s+slash\\s+slash\\s+)?\\b(?<host>") + hostPart + QStringLiteral("(?:\\s+dot\\s+") + hostPart + QStringLiteral(")*\\s+dot\\s+(?:")
            + kTopLevelDomainAlternation + QStringLiteral("))\\b(?<path>(?:\\s+slash\\s+[a-z0-9-]+)*)"),
        ci);
    needs({{"dot"}});
    add("stateZipCodes",
        QStringLiteral("\\b(?<state>alabama|alaska|arizona|arkansas|california|colorado|connecticut|delaware|district of columbia|florida|georgia|hawaii|idaho|illinois|indiana|iowa|kansas|kentucky|louisiana|maine|maryland|massachusetts|michigan|minnesota|mississippi|missouri|montana|nebraska|nevada|new hampshire|new jersey|new mexico|new york|north carolina|north dakota|ohio|oklahoma|oregon|pennsylvania|rhode island|south carolina|south dakota|tennessee|texas|utah|vermont|virginia|washington|west virginia|wisconsin|wyoming),?\\s+(?<zip>")
            + kDigitAlternation + QStringLiteral("(?:,?\\s+") + kDigitAlternation + QStringLiteral("){4})\\b(?!,?\\s+") + kDigitAlternation
            + QStringLiteral("\\b)"),
        ci);
    needs({numberWordsOrDigits});
    add("streetNumbersWithTo",
        QStringLiteral("\\b(?<digits>") + kDigitAlternation + QStringLiteral("(?:,?\\s+(?:") + kDigitAlternation
            + QStringLiteral("|to|too)){2,7})\\s+(?<street>(?:[a-z]+\\s+){0,2}?(?:") + kStreetTypeAlternation + QStringLiteral("))\\b"),
        ci);
    needs({numberWordsOrDigits, streetTypes});
    add("streetNumbers",
        QStringLiteral("\\b(?<digits>") + kNumberWordAlternation + QStringLiteral("(?:\\s+") + kNumberWordAlternation
            + QStringLiteral("){1,5})\\s+(?<street>(?:[a-z]+\\s+){0,2}?(?:") + kStreetTypeAlternation + QStringLiteral("))\\b"),
        ci);
    needs({numberWords, streetTypes});

    // ranges, clock times, ages, halves
    add("rangesTo", QStringLiteral("\\b(?<lo>") + kRangeValueAlternation + QStringLiteral(")\\s+to\\s+(?<hi>") + kRangeValueAlternation + QStringLiteral(")\\b"), ci);
    needs({{"to"}, numberWordsOrDigits});
    add("rangesBetween", QStringLiteral("\\bbetween\\s+(?<lo>") + kRangeValueAlternation + QStringLiteral(")\\s+and\\s+(?<hi>") + kRangeValueAlternation + QStringLiteral(")\\b"), ci);
    needs({{"between"}});
    add("rangesAnd", QStringLiteral("\\b(?<lo>") + kRangeValueAlternation + QStringLiteral(")\\s+and\\s+(?<hi>") + kRangeValueAlternation + QStringLiteral(")\\b"), ci);
    needs({{"and"}, numberWordsOrDigits});
    add("oClock", QStringLiteral("\\b(?<hour>one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve)\\s+o(?:['\u2019]|\\s+)clock\\b"), ci);
    needs({{"clock"}});
    add("ages",
        QStringLiteral("\\b(?<num>(?:zero|oh|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety)(?:-(?:zero|oh|one|two|three|four|five|six|seven|eight|nine))?)-(?<unit>year|month|week|day)-old\\b"),
        ci);
    needs({{"old"}});
    add("andAHalf", QStringLiteral("\\b(?<n>\\d{1,3}|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve)\\s+and\\s+a\\s+half\\b"), ci);
    needs({{"half"}});

    // medical values and units
    add("bloodPressure", QStringLiteral("\\b(?<sys>") + kRangeValueAlternation + QStringLiteral(")\\s+over\\s+(?<dia>") + kRangeValueAlternation + QStringLiteral(")\\b"), ci);
    needs({{"over"}});
    add("bloodPressureContext", QStringLiteral("\\b(?:blood\\s+pressure|b\\.?p\\.?|pressure)\\b"), ci);
    add("labValue",
        QStringLiteral("\\b(?<val>(?:one|two)[\\s-](?:ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety|oh|zero)(?:[\\s-](?:one|two|three|four|five|six|seven|eight|nine))?)\\b(?![\\s-](?:hundred|thousand|percent|a\\.?m|p\\.?m|am|pm|o'clock)\\b)"),
        ci);
    needs({{"one", "two"}});
    add("labTerm",
        QStringLiteral("\\b(?:ldl|hdl|cholesterol|triglycerides?|glucose|sugar|a1c|hemoglobin|hgb|creatinine|potassium|sodium|bun|platelets?|weight|pulse|heart\\s+rate|inr|tsh|psa|egfr|gfr|bilirubin|albumin|wbc|hematocrit|ferritin|vitamin\\s+d|b12|lipoprotein|apob|apo\\s+b)\\b"),
        ci);
    add("doseRanges",
        QStringLiteral("\\b(?<lo>") + kRangeValueAlternation + QStringLiteral(")\\s+to\\s+(?<hi>") + kRangeValueAlternation
            + QStringLiteral(")(?=\\s+(?:milligrams?|micrograms?|milliliters?|milliequivalents?|percent)\\b)"),
        ci);
    needs({{"milligram", "microgram", "milliliter", "milliequivalent", "percent"}});
    const char* unitWords[] = {"millimeters?\\s+of\\s+mercury", "international\\s+units?", "beats\\s+per\\s+minute",
                               "milliequivalents?", "milligrams?", "micrograms?", "milliliters?", "ml"};
    const char* unitKeywords[] = {"mercury", "international", "beats", "milliequivalent", "milligram", "microgram", "milliliter", "ml"};
    for (int i = 0; i < 8; ++i)
        t.push_back({QStringLiteral("unit.%1").arg(i + 1), QStringLiteral("(?<=\\d)(\\s*)") + QString::fromLatin1(unitWords[i]) + QStringLiteral("\\b"), ci,
                     {{QString::fromLatin1(unitKeywords[i])}}});
    const char* perUnitWords[] = {"per\\s+deciliter", "per\\s+liter", "per\\s+day", "per\\s+hour", "per\\s+minute"};
    for (int i = 0; i < 5; ++i)
        t.push_back({QStringLiteral("perUnit.%1").arg(i + 1), QStringLiteral("(?<=\\b(?:mg|mcg|mL|mEq|IU))\\s+") + QString::fromLatin1(perUnitWords[i]) + QStringLiteral("\\b"), ci, {{"per"}}});
    add("unitRanges",
        QStringLiteral("\\b(\\d+(?:\\.\\d+)?)\\s+to\\s+(\\d+(?:\\.\\d+)?)(?=\\s*(?:%|percent\\b|mg\\b|mcg\\b|mL\\b|mEq\\b|mmHg\\b|IU\\b|bpm\\b))"), ci);
    needs({{"to"}});

    // entry tail and capitalisation
    add("amPm", QStringLiteral("(\\d)\\s*([AaPp])\\.?\\s*([Mm])(?![A-Za-z])(?:\\.(?!\\s+[A-Z]))?"), none);
    needs({{"m"}});
    add("leadingZero", QStringLiteral("(?<![0-9A-Za-z])\\.(\\d)"), none);
    needs({{"."}});
    add("punctuationRuns", QStringLiteral("([.,!?;:]){2,}"), none);
    add("sentenceStarts", QStringLiteral("(?<!\\b[a-z])([.!?]\\s+)([a-z])"), none);
    add("lineStarts", QStringLiteral("(\\n[\u2022\\d.]*\\s*)([a-z])"), none);
    needs({{"\n"}});

    // engine stage
    add("digitRuns", QStringLiteral("\\d+"), none);
    add("repair.1", QStringLiteral("(^|[\\s(])0(\\d:\\d\\d)"), none);
    needs({{":"}});
    add("repair.2", QStringLiteral("(\\d) %"), none);
    needs({{" %"}});
    add("repair.3", QStringLiteral("(?<![\\d.,])1 h\\b(?!\\.\\S)"), none);
    needs({{" h"}});
    add("repair.4", QStringLiteral("(\\d) h\\b(?!\\.\\S)"), none);
    needs({{" h"}});
    add("repair.5", QStringLiteral("(?<![\\d.,])1 mi\\b(?!\\.\\S)"), none);
    needs({{" mi"}});
    add("repair.6", QStringLiteral("(\\d) mi\\b(?!\\.\\S)"), none);
    needs({{" mi"}});
    add("repair.7", QStringLiteral("(?<![\\d.,])1 ft\\b(?!\\s*\\d)(?!\\.\\S)"), none);
    needs({{" ft"}});
    add("repair.8", QStringLiteral("(\\d) ft\\b(?!\\s*\\d)(?!\\.\\S)"), none);
    needs({{" ft"}});
    add("repair.9", QStringLiteral("(?<![\\d.,:])(\\d[\\d,]*(?:\\.\\d+)?) euros?\\b"), none);
    needs({{"euro"}});
    add("repair.10", QStringLiteral("(?<![\\d.,:])(\\d[\\d,]*(?:\\.\\d+)?) rupees?\\b"), none);
    needs({{"rupee"}});
    add("engineThousands", QStringLiteral("(?<![\\d.,])(?<n>\\d{1,3}) thousand\\b(?!\\s+(?:million|billion|trillion)\\b)"), none);
    needs({{"thousand"}});
    // an ordinal's suffix does not stop the grouping ("25,111th"); a year's era does ("2500 BC")
    add("groupThousands", QStringLiteral("(?<![\\d.,:A-Za-z])(?<digits>\\d{4,})(?!\\d|[.,]\\d|:|(?!(?:st|nd|rd|th)\\b)[A-Za-z]|\\s+(?:BCE?|AD)\\b)"), none);
    return t;
}

struct CompiledTable {
    std::vector<NemoTextProcessing::PatternSpec> specs;
    std::vector<std::optional<IcuRegex>> compiled;
    std::vector<Rule> rules;
    QHash<QString, int> index;
};

const CompiledTable& compiledTable()
{
    static const CompiledTable table = [] {
        CompiledTable t;
        t.specs = buildPatternTable();
        t.compiled.reserve(t.specs.size());
        for (const auto& entry : t.specs) {
            auto re = IcuRegex::compile(entry.pattern, entry.flags);
            t.compiled.push_back(re ? std::optional<IcuRegex>(*re) : std::nullopt);
        }
        for (size_t i = 0; i < t.specs.size(); ++i) {
            Rule r;
            r.regex = t.compiled[i] ? &*t.compiled[i] : nullptr;
            r.names = namedGroups(t.specs[i].pattern);
            r.keywords = t.specs[i].keywords;
            t.rules.push_back(r);
            t.index.insert(t.specs[i].name, int(i));
        }
        return t;
    }();
    return table;
}

// ---- engine calls ------------------------------------------------------------------------------
std::mutex& engineLock()
{
    static std::mutex m;
    return m;
}
NemoTextProcessing::EngineCalls& currentEngine()
{
    static NemoTextProcessing::EngineCalls calls{quorvel_tn_normalize_sentence, quorvel_tn_normalize_phrase, quorvel_tn_free};
    return calls;
}

}

// ---- support ---------------------------------------------------------------------------------

const Rule& NemoSupport::rule(const QString& name)
{
    static const Rule missing;
    const CompiledTable& t = compiledTable();
    const auto it = t.index.constFind(name);
    return it == t.index.constEnd() ? missing : t.rules[size_t(*it)];
}

QHash<QString, int> NemoSupport::namedGroups(const QString& pattern)
{
    QHash<QString, int> names;
    int number = 0;
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\\')) {
            if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('Q')) {
                const qsizetype end = pattern.indexOf(QLatin1String("\\E"), i + 2);
                i = end < 0 ? pattern.size() : end + 1;
            } else {
                ++i;
            }
            continue;
        }
        if (inClass) {
            if (c == QLatin1Char(']'))
                inClass = false;
            continue;
        }
        if (c == QLatin1Char('[')) {
            inClass = true;
            // a "]" right after "[" or "[^" is a literal
            if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('^'))
                ++i;
            if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char(']'))
                ++i;
            continue;
        }
        if (c != QLatin1Char('('))
            continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('?')) {
            if (i + 2 < pattern.size() && pattern[i + 2] == QLatin1Char('<') && i + 3 < pattern.size()
                && pattern[i + 3] != QLatin1Char('=') && pattern[i + 3] != QLatin1Char('!')) {
                const qsizetype close = pattern.indexOf(QLatin1Char('>'), i + 3);
                ++number;
                names.insert(pattern.mid(i + 3, close - i - 3), number);
            }
            continue;
        }
        ++number;
    }
    return names;
}

QString NemoSupport::group(const Rule& rule, const IcuRegex::Match& match, const QString& name)
{
    const int n = rule.group(name);
    return n < 0 ? QString() : match.group(n);
}

bool NemoSupport::took(const Rule& rule, const IcuRegex::Match& match, const QString& name)
{
    const int n = rule.group(name);
    return n >= 0 && match.matched(n);
}

QString NemoSupport::replaceAll(const Rule& rule, const QString& text, const QString& templ)
{
    if (!rule || text.isEmpty() || !rule.mayMatch(text))
        return text;
    return rule.regex->replaceAll(text, templ);
}

const QHash<QString, int>& NemoSupport::onesValues()
{
    static const QHash<QString, int> t = {{"one", 1}, {"two", 2}, {"three", 3}, {"four", 4}, {"five", 5},
                                          {"six", 6}, {"seven", 7}, {"eight", 8}, {"nine", 9}};
    return t;
}

const QHash<QString, int>& NemoSupport::teenValues()
{
    static const QHash<QString, int> t = {{"ten", 10}, {"eleven", 11}, {"twelve", 12}, {"thirteen", 13}, {"fourteen", 14},
                                          {"fifteen", 15}, {"sixteen", 16}, {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19}};
    return t;
}

const QHash<QString, int>& NemoSupport::tensValues()
{
    static const QHash<QString, int> t = {{"twenty", 20}, {"thirty", 30}, {"forty", 40}, {"fifty", 50},
                                          {"sixty", 60}, {"seventy", 70}, {"eighty", 80}, {"ninety", 90}};
    return t;
}

const QHash<QString, int>& NemoSupport::smallNumberValues()
{
    static const QHash<QString, int> t = [] {
        QHash<QString, int> v = {{"zero", 0}, {"oh", 0}};
        v.insert(onesValues());
        v.insert(teenValues());
        return v;
    }();
    return t;
}

const QHash<QString, QString>& NemoSupport::digitWordValues()
{
    static const QHash<QString, QString> t = {{"zero", "0"}, {"oh", "0"}, {"one", "1"}, {"two", "2"}, {"three", "3"}, {"four", "4"},
                                              {"five", "5"}, {"six", "6"}, {"seven", "7"}, {"eight", "8"}, {"nine", "9"}};
    return t;
}

std::optional<qint64> NemoSupport::readInteger(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i >= text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const ushort u = text[i].unicode();
        if (u < '0' || u > '9')
            return std::nullopt;
        if (value > (INT64_MAX - (u - '0')) / 10)
            return std::nullopt;
        value = value * 10 + (u - '0');
    }
    return negative ? -value : value;
}

QString NemoSupport::upperFirst(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

// ---- table access ------------------------------------------------------------------------------

const std::vector<NemoTextProcessing::PatternSpec>& NemoTextProcessing::patternTable()
{
    return compiledTable().specs;
}

const IcuRegex* NemoTextProcessing::pattern(const QString& name)
{
    return NemoSupport::rule(name).regex;
}

NemoTextProcessing::EngineCalls NemoTextProcessing::engineCalls()
{
    std::lock_guard guard(engineLock());
    return currentEngine();
}

void NemoTextProcessing::setEngineCalls(const EngineCalls& calls)
{
    std::lock_guard guard(engineLock());
    currentEngine() = calls;
}

void NemoTextProcessing::resetEngineCalls()
{
    setEngineCalls({quorvel_tn_normalize_sentence, quorvel_tn_normalize_phrase, quorvel_tn_free});
}

// ---- entry ---------------------------------------------------------------------------------------

const QString& NemoTextProcessing::numberLabelAlternation()
{
    return kNumberLabelAlternation;
}

bool NemoTextProcessing::writeNumbersAsDigitsEnabled()
{
    return SettingsStore::shared().value(Settings::writeNumbersAsDigits);
}

const std::vector<NemoTextProcessing::ChainStep>& NemoTextProcessing::chain()
{
    static const std::vector<ChainStep> steps = {
        {"convertSpokenNoughts", &convertSpokenNoughts},
        {"convertDollarsAndCents", &convertDollarsAndCents},
        {"convertCenturyYears", &convertCenturyYears},
        {"convertTwoThousandYears", &convertTwoThousandYears},
        {"convertSpokenEmails", &convertSpokenEmails},
        {"convertSpokenWebAddresses", &convertSpokenWebAddresses},
        {"convertSpelledCodes", &convertSpelledCodes},
        {"convertPhoneNumbers", &convertPhoneNumbers},
        {"convertOrdinalDates", &convertOrdinalDates},
        {"convertDottedNumbers", &convertDottedNumbers},
        {"convertLabelledNumbers", &convertLabelledNumbers},
        {"convertStateZipCodes", &convertStateZipCodes},
        {"convertStreetNumbersWithTo", &convertStreetNumbersWithTo},
        {"convertStreetNumbers", &convertStreetNumbers},
        {"convertRanges", &convertRanges},
        {"convertLetterNumberCodes", &convertLetterNumberCodes},
        {"convertOClock", &convertOClock},
        {"convertAges", &convertAges},
        {"convertBloodPressure", &convertBloodPressure},
        {"convertLabValues", &convertLabValues},
        {"convertAndAHalf", &convertAndAHalf},
        {"convertDoubleTripleDigits", &convertDoubleTripleDigits},
        {"convertDoseRanges", &convertDoseRanges},
        {"normalizeWithEngine", &normalizeWithEngine},
        {"capitalizeDateNames", &capitalizeDateNames},
        {"normalizeAmPm", &normalizeAmPm},
        {"addLeadingZero", &addLeadingZero},
        {"abbreviateUnits", &abbreviateUnits},
        {"abbreviatePerUnits", &abbreviatePerUnits},
        {"hyphenateUnitRanges", &hyphenateUnitRanges},
    };
    return steps;
}

QString NemoTextProcessing::normalize(const QString& text)
{
    return normalize(text, LanguageGuess::selectedLanguageSetting());
}

QString NemoTextProcessing::normalize(const QString& text, const QString& languageSetting)
{
    if (!LanguageGuess::effectiveLanguage(languageSetting, text).toLower().startsWith(QLatin1String("en")))
        return text;
    // The steps up to the engine's write numbers; with written numbers off only the addresses
    // among them run. The tail (a.m. and p.m., units, names in dates) runs either way.
    const auto& steps = chain();
    const bool digits = writeNumbersAsDigitsEnabled();
    QString result = text;
    bool tail = false;
    for (const ChainStep& step : steps) {
        const bool address = step.apply == &convertSpokenEmails || step.apply == &convertSpokenWebAddresses;
        if (tail || digits || address)
            result = step.apply(result);
        tail = tail || step.apply == &normalizeWithEngine;
    }
    return result;
}

std::optional<qint64> NemoTextProcessing::parseSpokenNumber(const QString& phrase)
{
    QStringList tokens;
    QString current;
    const QString lowered = phrase.toLower();
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        const QChar c = lowered[i];
        // A hyphen that opens a token before a digit is the sign of a written number ("-7").
        const bool sign = c == QLatin1Char('-') && current.isEmpty() && i + 1 < lowered.size() && lowered[i + 1].isDigit();
        if (c == QLatin1Char(' ') || (c == QLatin1Char('-') && !sign)) {
            if (!current.isEmpty())
                tokens << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        tokens << current;

    const auto& ones = onesValues();
    const auto& teens = teenValues();
    const auto& tens = tensValues();
    if (tokens.size() == 1) {
        const QString& a = tokens[0];
        if (auto n = readInteger(a))
            return n;
        if (tens.contains(a))
            return tens.value(a);
        if (teens.contains(a))
            return teens.value(a);
        if (ones.contains(a))
            return ones.value(a);
        return std::nullopt;
    }
    if (tokens.size() == 2) {
        const QString& a = tokens[0];
        const QString& b = tokens[1];
        if (tens.contains(a) && ones.contains(b))
            return tens.value(a) + ones.value(b);
        const int h = ones.value(a, 0);
        if (h == 1 || h == 2) {
            if (tens.contains(b))
                return h * 100 + tens.value(b);
            if (teens.contains(b))
                return h * 100 + teens.value(b);
            if (b == QLatin1String("hundred"))
                return h * 100;
        }
        return std::nullopt;
    }
    if (tokens.size() == 3) {
        const int h = ones.value(tokens[0], 0);
        if (h != 1 && h != 2)
            return std::nullopt;
        const QString& b = tokens[1];
        const QString& c = tokens[2];
        if (tens.contains(b) && ones.contains(c))
            return h * 100 + tens.value(b) + ones.value(c);
        if ((b == QLatin1String("oh") || b == QLatin1String("zero")) && ones.contains(c))
            return h * 100 + ones.value(c);
        return std::nullopt;
    }
    return std::nullopt;
}

QString NemoTextProcessing::normalizeAmPm(const QString& text)
{
    return rewrite(rule(QStringLiteral("amPm")), text, [](const IcuRegex::Match& m) -> std::optional<QString> {
        return m.group(1) + QLatin1Char(' ') + m.group(2).toUpper() + QLatin1Char('M');
    });
}

QString NemoTextProcessing::addLeadingZero(const QString& text)
{
    return rewrite(rule(QStringLiteral("leadingZero")), text, [](const IcuRegex::Match& m) -> std::optional<QString> {
        return QStringLiteral("0.") + m.group(1);
    });
}

QString NemoTextProcessing::capitalizeSentences(const QString& text)
{
    if (text.isEmpty())
        return text;
    // A run of marks keeps one: its last "!" or "?" when it has one (the recogniser's full stop
    // after a spoken "exclamation mark" takes nothing away), else its last mark.
    QString result = rewrite(rule(QStringLiteral("punctuationRuns")), text, [](const IcuRegex::Match& m) -> std::optional<QString> {
        const QString run = m.group(0);
        for (qsizetype k = run.size() - 1; k >= 0; --k) {
            if (run[k] == QLatin1Char('!') || run[k] == QLatin1Char('?'))
                return QString(run[k]);
        }
        return QString(run.back());
    });
    const auto upperGroup2 = [](const IcuRegex::Match& m) -> std::optional<QString> {
        return m.group(1) + m.group(2).toUpper();
    };
    result = rewrite(rule(QStringLiteral("sentenceStarts")), result, upperGroup2);
    result = rewrite(rule(QStringLiteral("lineStarts")), result, upperGroup2);
    if (!result.isEmpty() && result[0].isLower())
        result = upperFirst(result);
    return result;
}
