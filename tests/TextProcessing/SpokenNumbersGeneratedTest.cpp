// Generated dictations through the whole text pipeline.
//
// Round trip: random numbers, said the ways people say them ("and" after the hundreds or not,
// hyphenated tens, "oh" or "zero" for a nought, years in pairs, times, money with and without
// "cents", phone numbers, network addresses), must come back as the number written.
//
// Invariant: in random sentences of plain words and spoken numbers (also runs of number words
// that read as no number at all), no spoken number comes apart. Each spoken phrase comes out
// either as spoken or fully written: never two groups of digits side by side, never a number
// word beside the digits.

#include "NumberSpeller.h"
#include "TextCases.h"

#include <QRegularExpression>
#include <QStringList>
#include <random>

namespace {

using namespace NumberSpeller;

QString grouped(qint64 n)
{
    QString digits = QString::number(n);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, ',');
    return digits;
}

/// How a cardinal is written in running text: digits with separators, or "5 million" for a
/// whole number of millions, billions or trillions.
QString writtenDigits(qint64 n)
{
    const std::pair<qint64, const char*> scales[] = {{1000000000000LL, "trillion"}, {1000000000LL, "billion"}, {1000000LL, "million"}};
    for (const auto& [scale, name] : scales) {
        if (n >= scale && n % scale == 0 && n / scale < 1000)
            return QString("%1 %2").arg(n / scale).arg(name);
    }
    // "two thousand and five" is written as the year it usually is
    if (n >= 2000 && n <= 2099)
        return QString::number(n);
    return grouped(n);
}

/// A number of `digits` digits or fewer, each size as likely as another.
qint64 anyNumber(std::mt19937_64& random, int maxDigits)
{
    const int digits = std::uniform_int_distribution<int>(1, maxDigits)(random);
    qint64 high = 1;
    for (int i = 0; i < digits; ++i)
        high *= 10;
    return std::uniform_int_distribution<qint64>(high / 10, high - 1)(random);
}

Style anyStyle(std::mt19937_64& random)
{
    std::uniform_int_distribution<int> coin(0, 1);
    return {coin(random) == 1, coin(random) == 1, coin(random) == 1};
}

/// A year of 1100 to 2099 said the way people say years.
QString spokenYear(int year, const Style& style)
{
    const int century = year / 100;
    const int rest = year % 100;
    if (year >= 2000 && year < 2010)
        return rest == 0 ? "two thousand" : QString("two thousand%1 %2").arg(style.andAfterHundred ? " and" : "", kOnes[rest]);
    if (rest == 0)
        return QString("%1 hundred").arg(kOnes[century]);
    if (rest < 10)
        return QString("%1 oh %2").arg(century == 20 ? "twenty" : kOnes[century], kOnes[rest]);
    return QString("%1 %2").arg(century == 20 ? "twenty" : kOnes[century], belowHundred(rest, style));
}

struct Spoken {
    QString phrase;
    QString written;
};

using Generator = std::function<Spoken(std::mt19937_64&)>;

/// Each class of spoken number with the frame a person says it in and the written form.
std::vector<std::pair<const char*, Generator>> generators()
{
    return {
        {"cardinal", [](std::mt19937_64& r) {
             const qint64 n = anyNumber(r, 15);
             return Spoken{cardinal(n, anyStyle(r)), writtenDigits(n)};
         }},
        {"decimal", [](std::mt19937_64& r) {
             const qint64 whole = r() % 5 == 0 ? 0 : anyNumber(r, 4);
             QString digits;
             const int count = std::uniform_int_distribution<int>(1, 6)(r);
             for (int i = 0; i < count; ++i)
                 digits += QChar('0' + int(r() % 10));
             const Style style = anyStyle(r);
             return Spoken{cardinal(whole, style) + " point " + digitByDigit(digits, style), QString("%1.%2").arg(whole).arg(digits)};
         }},
        {"year", [](std::mt19937_64& r) {
             const int year = std::uniform_int_distribution<int>(1100, 2099)(r);
             return Spoken{"in " + spokenYear(year, anyStyle(r)), QString("in %1").arg(year)};
         }},
        {"decade", [](std::mt19937_64& r) {
             static const char* plural[] = {"", "tens", "twenties", "thirties", "forties", "fifties", "sixties", "seventies", "eighties", "nineties"};
             const int century = std::uniform_int_distribution<int>(13, 20)(r);
             const int decade = std::uniform_int_distribution<int>(1, 9)(r);
             return Spoken{QString("the %1 %2").arg(century == 20 ? "twenty" : kOnes[century], plural[decade]),
                           QString("the %1%2s").arg(century).arg(decade * 10)};
         }},
        {"time", [](std::mt19937_64& r) {
             const int hour = std::uniform_int_distribution<int>(1, 12)(r);
             const int minute = std::uniform_int_distribution<int>(1, 59)(r);
             const QString minutes = minute < 10 ? QString("oh ") + kOnes[minute] : belowHundred(minute, {});
             const bool marker = r() % 2;
             return Spoken{QString("at %1 %2%3").arg(kOnes[hour], minutes, marker ? " pm" : ""),
                           QString("at %1:%2%3").arg(hour).arg(minute, 2, 10, QChar('0')).arg(marker ? " PM" : "")};
         }},
        {"money", [](std::mt19937_64& r) {
             const qint64 amount = anyNumber(r, 6);
             const int cents = std::uniform_int_distribution<int>(1, 99)(r);
             const Style style = anyStyle(r);
             const bool euros = r() % 3 == 0;
             const QString unit = euros ? "euros" : "dollars";
             const QString sign = euros ? "€" : "$";
             const QString spokenAmount = cardinal(amount, style) + ' ' + unit;
             // with cents the amount is written without separators, as every decimal is
             const QString withCents = sign + QString("%1.%2").arg(amount).arg(cents, 2, 10, QChar('0'));
             switch (r() % 3) {
             case 0: return Spoken{spokenAmount, sign + grouped(amount)};
             case 1: return Spoken{spokenAmount + " and " + belowHundred(cents, style) + (cents == 1 ? " cent" : " cents"), withCents};
             default: // the cents said without "cents", "oh" before a single digit or not
                 return Spoken{spokenAmount + ' ' + (cents < 10 && r() % 2 ? QString("oh ") + kOnes[cents] : belowHundred(cents, style)), withCents};
             }
         }},
        {"phone", [](std::mt19937_64& r) {
             QString digits = QString::number(std::uniform_int_distribution<int>(2, 9)(r));
             while (digits.size() < 10)
                 digits += QChar('0' + int(r() % 10));
             const Style style = anyStyle(r);
             const QString layout = digits.left(3) + '-' + digits.mid(3, 3) + '-' + digits.mid(6);
             if (r() % 2)
                 return Spoken{"call " + digitByDigit(digits, style), "call " + layout};
             return Spoken{"call plus one " + digitByDigit(digits, style), "call +1 " + layout};
         }},
        {"international", [](std::mt19937_64& r) {
             static const int codes[] = {33, 34, 39, 44, 46, 49, 61, 81, 91};
             const int code = codes[r() % std::size(codes)];
             QString digits;
             while (digits.size() < 9)
                 digits += QChar('0' + int(1 + r() % 9));
             const Style style = anyStyle(r);
             const QString spokenCode = r() % 2 ? belowHundred(code, style) : digitByDigit(QString::number(code), style);
             return Spoken{"call plus " + spokenCode + ' ' + digitByDigit(digits, style), QString("call +%1 %2").arg(code).arg(digits)};
         }},
        {"network address", [](std::mt19937_64& r) {
             QStringList spoken;
             QStringList written;
             for (int part = 0; part < 4; ++part) {
                 const int n = int(r() % 256);
                 spoken << (r() % 2 ? cardinal(n) : digitByDigit(QString::number(n), {}));
                 written << QString::number(n);
             }
             return Spoken{"at " + spoken.join(" dot "), "at " + written.join('.')};
         }},
        {"pin", [](std::mt19937_64& r) {
             QString digits;
             const int count = std::uniform_int_distribution<int>(4, 6)(r);
             for (int i = 0; i < count; ++i)
                 digits += QChar('0' + int(r() % 10));
             return Spoken{"pin " + digitByDigit(digits, anyStyle(r)), "pin " + digits};
         }},
    };
}

} // namespace

TEST(SpokenNumbersRoundTrip, RandomNumbersComeBackWritten)
{
    std::mt19937_64 random(20250611);
    for (const auto& [name, generate] : generators()) {
        int wrong = 0;
        for (int i = 0; i < 400 && wrong < 10; ++i) {
            const Spoken s = generate(random);
            const QString got = throughPipeline("we noted " + s.phrase + " then");
            const QString want = "We noted " + s.written + " then";
            if (got != want)
                ++wrong;
            EXPECT_EQ(got.toStdString(), want.toStdString()) << name << ": \"" << s.phrase.toStdString() << "\"";
        }
    }
}

namespace {

const QString kNumberWords = QStringLiteral(
    "zero|oh|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|"
    "eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety|hundred|thousand|million|billion|trillion");

/// What must never be in the text made of a spoken number.
struct Fault {
    const char* what;
    QRegularExpression pattern;
};

const std::vector<Fault>& faults()
{
    static const std::vector<Fault> list = {
        // digits then a number word ("2.7 one", "19 nineties"); a whole number of millions is
        // written "5 million", and "point" before a word is no decimal ("a 5 point plan")
        {"a number word after digits",
         QRegularExpression("\\d\\s+(?!(?:million|billion|trillion)\\b)(?:" + kNumberWords + ")\\b", QRegularExpression::CaseInsensitiveOption)},
        {"a number word before digits",
         QRegularExpression("\\b(?:" + kNumberWords + "|point)\\s+[-+$€]?\\d", QRegularExpression::CaseInsensitiveOption)},
        // two groups of digits with only blanks between ("17 76", "$12 95"); a country code
        // stands before its number ("+49 301234567")
        {"two groups of digits side by side", QRegularExpression("(?<!\\+)(?<![+\\d])\\d+(?:[.,:]\\d+)*\\s+[-+$€]?\\d")},
    };
    return list;
}

/// A number word outside the written "5 million" form.
bool hasNumberWord(QString text)
{
    static const QRegularExpression scaleAfterDigits("(?<=\\d) (?:million|billion|trillion)\\b");
    static const QRegularExpression word("\\b(?:" + kNumberWords + ")\\b", QRegularExpression::CaseInsensitiveOption);
    return text.remove(scaleAfterDigits).contains(word);
}

/// A run of number words chosen at random: most read as no one number ("twenty five six").
QString numberWordRun(std::mt19937_64& random)
{
    // The first word can start a number; a run that starts with "hundred" or "point" is a stray
    // word before one.
    static const QStringList starts = {"zero", "oh", "one", "two", "three", "five", "seven", "nine", "ten", "eleven", "twelve",
                                       "fifteen", "nineteen", "twenty", "thirty", "forty", "ninety"};
    static const QStringList words = starts + QStringList{"hundred", "thousand", "million", "point"};
    QStringList run = {starts[int(random() % starts.size())]};
    const int count = std::uniform_int_distribution<int>(1, 4)(random);
    for (int i = 0; i < count; ++i)
        run << words[int(random() % words.size())];
    return run.join(' ');
}

} // namespace

TEST(SpokenNumbersInvariant, NoSpokenNumberComesApart)
{
    // Plain words no rule reads, one between every two phrases, so each phrase's written form
    // can be found between them.
    const QStringList frames = {"maple", "river", "candle", "velvet", "harbor", "lantern", "meadow", "pebble", "orbit"};
    const auto classes = generators();
    std::mt19937_64 random(777);
    int reported = 0;
    for (int sentence = 0; sentence < 1500 && reported < 20; ++sentence) {
        const int phrases = std::uniform_int_distribution<int>(1, 3)(random);
        QStringList spoken;
        QStringList said;
        spoken << frames[0];
        for (int p = 0; p < phrases; ++p) {
            const bool run = random() % 3 == 0;
            said << (run ? numberWordRun(random) : classes[random() % classes.size()].second(random).phrase);
            spoken << said.back() << frames[p + 1];
        }
        const QString text = spoken.join(' ');
        const QString out = throughPipeline(text);

        const auto report = [&](const std::string& why) {
            ADD_FAILURE() << why << "\n  spoken:  " << text.toStdString() << "\n  written: " << out.toStdString();
            ++reported;
        };
        for (const Fault& fault : faults()) {
            if (const auto m = fault.pattern.match(out); m.hasMatch())
                report(std::string(fault.what) + ": \"" + m.captured(0).toStdString() + "\"");
        }
        // Each phrase, found between its frame words, is as spoken or written through.
        qsizetype from = 0;
        for (int p = 0; p < phrases; ++p) {
            const qsizetype start = out.indexOf(frames[p], from, Qt::CaseInsensitive);
            const qsizetype end = out.indexOf(frames[p + 1], start < 0 ? from : start, Qt::CaseInsensitive);
            if (start < 0 || end < 0) {
                report("a frame word went missing");
                break;
            }
            const QString piece = out.mid(start + frames[p].size(), end - start - frames[p].size()).trimmed();
            // Runs of three digit words or more are read as lists ("one two three" -> "1, 2,
            // 3"): each item between commas is one number of its own.
            for (const QString& item : piece.split(", ")) {
                if (hasNumberWord(item) && item.contains(QRegularExpression("\\d")))
                    report("half written: \"" + said[p].toStdString() + "\" became \"" + piece.toStdString() + "\"");
            }
            if (!piece.contains(", ") && piece.compare(said[p], Qt::CaseInsensitive) != 0 && hasNumberWord(piece))
                report("changed but not written: \"" + said[p].toStdString() + "\" became \"" + piece.toStdString() + "\"");
            from = end;
        }
    }
}
