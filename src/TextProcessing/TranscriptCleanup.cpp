#include "TextProcessing/TranscriptCleanup.h"

#include "Platform/IcuRegex.h"
#include "TextProcessing/LanguageGuess.h"
#include "TextProcessing/NemoTextProcessing.h"

#include <optional>

namespace {

const QString kTopLevelDomains = QStringLiteral(
    "com|org|net|edu|gov|mil|io|co|ai|app|dev|biz|info|me|tv|us|uk|ca|de|fr|jp|cn|in|au|nz|xyz|online|site|store|tech|cloud|ly|gg|fm|so");

struct Entry {
    QString table;
    QString pattern;
    unsigned flags;
    QString replacement; // template or literal text, as the table says
    QString keyword = {}; // a word the pattern cannot match without: absent, the rule is skipped
};

std::vector<Entry> buildEntries()
{
    const unsigned ci = IcuRegex::CaseInsensitive;
    std::vector<Entry> e;
    // Filler words, in order; every match goes.
    e.push_back({"filler", "\\bu+h+\\b[,.]?[^\\S\\n]*", ci, {}});
    e.push_back({"filler", "\\bu+m+\\b[,.]?[^\\S\\n]*", ci, {}});
    e.push_back({"filler", "\\bh+m+\\b[,.]?[^\\S\\n]*", ci, {}});
    e.push_back({"filler", "\\b[Ee]r+\\b[,.][^\\S\\n]*", IcuRegex::NoFlags, {}});
    e.push_back({"filler", "\\ba+h+\\b[,.]?[^\\S\\n]*", ci, {}});
    e.push_back({"filler", "(?=m)(?<!\\d)(?<!\\d\\s)\\bm+m+\\b[,.][^\\S\\n]*", ci, {}});

    // Spoken formatting commands, in order. A rule led by look-behinds starts with a look-ahead
    // for its word, so ICU tries the look-behinds only where the word stands, not at every
    // character of the text (ten times faster on a sentence with "number" in it).
    const QString bullet = QStringLiteral("(?=bullet)(?<!\\bthe\\s)(?<!\\ba\\s)\\bbullet\\b(?!\\s+(?:wound|wounds|hole|holes|proof|train|points?)\\b)");
    const QString numberPrefix = QStringLiteral(
        "(?<!\\bthe\\s)(?<!\\ba\\s)(?<!\\bmy\\s)(?<!\\bour\\s)(?<!\\byour\\s)(?<!\\bhis\\s)(?<!\\bher\\s)(?<!\\bits\\s)(?<!\\bis\\s)(?<!\\bwas\\s)(?<!\\bare\\s)(?<!\\bwere\\s)(?<!'s\\s)");
    // "number four" after a label word ("room number four twelve", "order number one") is part of
    // the label's number, not a list command.
    const QString labelled = QStringLiteral("(?<!\\b(?:") + NemoTextProcessing::numberLabelAlternation() + QStringLiteral(")\\s)");
    // "dash" inside a spoken mailbox ("sales dash team at example dot com") is the address's own
    // hyphen, which the normalisation writes.
    const QString dash = QStringLiteral(
        "(?=dash)(?<!\\ba\\s)(?<!\\bmeter\\s)(?<!\\bmetre\\s)(?<!\\byard\\s)\\bdash\\b(?!\\s+(?:of|cam|cams)\\b)"
        "(?!\\s+[a-z0-9]+(?:\\s+(?:dot|underscore|dash|hyphen)\\s+[a-z0-9]+)*\\s+at\\s+[a-z0-9]+(?:\\s+dot\\s+[a-z0-9-]+)+\\b)");
    const QString period = QStringLiteral(
        "(?=period)(?<!\\btrial\\s)(?<!\\bgrace\\s)(?<!\\btime\\s)(?<!\\bwaiting\\s)(?<!\\bprobation\\s)(?<!\\brest\\s)(?<!\\bclass\\s)(?<!\\bsame\\s)(?<!\\blong\\s)(?<!\\bshort\\s)(?<!\\bthis\\s)(?<!\\bthat\\s)\\bperiod\\b(?!\\s+(?:of|in|for|when|where|is|was|that|the|a|ends?|ended|ending)\\b)");
    const QString colon = QStringLiteral("(?=colon)(?<!\\bthe\\s)(?<!\\bmy\\s)(?<!\\bhis\\s)(?<!\\bher\\s)(?<!\\byour\\s)\\bcolon\\b(?!\\s+(?:cancer|cancers|health|cleanse|screening)\\b)");
    auto fmt = [&](const QString& pattern, const QString& replacement, const char* keyword) {
        e.push_back({"formatting", pattern, ci, replacement, QString::fromLatin1(keyword)});
    };
    fmt("\\bnew paragraph\\b", "\n\n", "paragraph");
    fmt("\\bnext paragraph\\b", "\n\n", "paragraph");
    fmt("\\bnew line\\b", "\n", "line");
    fmt("\\bnext line\\b", "\n", "line");
    fmt("\\bline break\\b", "\n", "break");
    fmt("\\bbullet point\\b", QStringLiteral("\n\u2022 "), "bullet");
    fmt(bullet, QStringLiteral("\n\u2022 "), "bullet");
    fmt("\\bnumbered list\\b", "\n1. ", "numbered");
    const QString atNumber = QStringLiteral("(?=number\\b)");
    fmt(atNumber + numberPrefix + labelled + "\\bnumber ten\\b", "\n10. ", "number");
    const char* numbers[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    for (int i = 0; i < 9; ++i)
        fmt(atNumber + numberPrefix + labelled + QStringLiteral("\\bnumber %1\\b").arg(QString::fromLatin1(numbers[i])), QStringLiteral("\n%1. ").arg(i + 1), "number");
    // A spoken dash stands free between single blanks ("well - known") and a spoken hyphen joins
    // its neighbours ("well-known"): both take the blanks around them, so no mark is left glued to
    // one side only.
    const QString blanks = QStringLiteral("[^\\S\\n]*");
    fmt(blanks + "\\bem dash\\b" + blanks, " - ", "dash");
    fmt(blanks + dash + blanks, " - ", "dash");
    fmt("\\bfull stop\\b", ".", "stop");
    fmt("\\bquestion mark\\b", "?", "question");
    fmt("\\bexclamation mark\\b", "!", "exclamation");
    fmt("\\bexclamation point\\b", "!", "exclamation");
    fmt("\\bopen parenthesis\\b", "(", "parenthesis");
    fmt("\\bclose parenthesis\\b", ")", "parenthesis");
    fmt("\\bopen quote\\b", QStringLiteral("\u201C"), "quote");
    fmt("\\bclose quote\\b", QStringLiteral("\u201D"), "quote");
    fmt(period, ".", "period");
    fmt("\\bcomma\\b", ",", "comma");
    fmt(colon, ":", "colon");
    fmt("\\bsemicolon\\b", ";", "semicolon");
    fmt(blanks + "\\bhyphen\\b" + blanks, "-", "hyphen");
    fmt("\\bellipsis\\b", QString(QChar(TranscriptCleanup::kEllipsisPlaceholder)), "ellipsis");

    // Spacing, in order. The first rule keeps the blank before a leading decimal point (".75")
    // and before a free-standing dash (" - "), the third is filtered in code so domains and
    // abbreviations keep their dots.
    e.push_back({"spacing", "\\s+(?!\\.\\d)(?!-(?:\\s|$))([.,?!:;)\\-])", IcuRegex::NoFlags, "$1"});
    e.push_back({"spacing", "\\s+(\\x{F8FE})", IcuRegex::NoFlags, "$1", QString(QChar(TranscriptCleanup::kEllipsisPlaceholder))});
    e.push_back({"spacing", "([(\u201C])\\s+", IcuRegex::NoFlags, "$1"});
    e.push_back({"spacing", "([.,?!:;])([A-Za-z])", IcuRegex::NoFlags, "$1 $2"});
    e.push_back({"spacing", "\\n{3,}", IcuRegex::NoFlags, "\n\n", "\n\n\n"});
    e.push_back({"spacing", "[^\\S\\n]*\\n[^\\S\\n]*", IcuRegex::NoFlags, "\n", "\n"});

    // Spoken emoji, in order; the emoji is inserted literally.
    const std::pair<const char*, const char16_t*> emoji[] = {
        {"thumbs up emoji", u"\U0001F44D"}, {"thumbs down emoji", u"\U0001F44E"}, {"smiley face emoji", u"\U0001F642"},
        {"smiley emoji", u"\U0001F642"}, {"red heart emoji", u"\u2764\uFE0F"}, {"heart emoji", u"\u2764\uFE0F"},
        {"fire emoji", u"\U0001F525"}, {"laughing emoji", u"\U0001F602"}, {"crying emoji", u"\U0001F622"},
        {"clapping emoji", u"\U0001F44F"}, {"clap emoji", u"\U0001F44F"}, {"check mark emoji", u"\u2705"},
        {"checkmark emoji", u"\u2705"}, {"party popper emoji", u"\U0001F389"}, {"party emoji", u"\U0001F389"},
        {"star emoji", u"\u2B50"}, {"eyes emoji", u"\U0001F440"}, {"thinking emoji", u"\U0001F914"},
        {"wave emoji", u"\U0001F44B"}, {"hundred emoji", u"\U0001F4AF"}};
    for (const auto& [phrase, symbol] : emoji)
        e.push_back({"emoji", QStringLiteral("\\b") + QString::fromLatin1(phrase) + QStringLiteral("\\b"), ci, QString::fromUtf16(symbol), "emoji"});

    e.push_back({"scratch", "\\b(?:scratch|delete)\\s+that\\b[,.]?[^\\S\\n]*", ci, {}, "that"});
    e.push_back({"other", "(?<!\\b[a-z])([.!?]\\s+)([a-z])", IcuRegex::NoFlags, {}}); // sentence starts
    e.push_back({"other", "[^\\S\\n]{2,}", IcuRegex::NoFlags, " "});                   // runs of blanks
    // Addresses whose dots survive when punctuation is stripped.
    e.push_back({"other", "[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)+", IcuRegex::NoFlags, {}});
    e.push_back({"other", QStringLiteral("\\b(?:https?://)?(?:[A-Za-z0-9\\-]+\\.)+(?:") + kTopLevelDomains
                     + QStringLiteral(")\\b(?:/[A-Za-z0-9._~%/\\-]*[A-Za-z0-9_~%/\\-])?"),
                 IcuRegex::CaseInsensitive, {}});
    return e;
}

struct Compiled {
    std::vector<Entry> entries;
    std::vector<std::optional<IcuRegex>> regex;
};

const Compiled& compiled()
{
    static const Compiled c = [] {
        Compiled c;
        c.entries = buildEntries();
        for (const Entry& entry : c.entries) {
            auto re = IcuRegex::compile(entry.pattern, entry.flags);
            c.regex.push_back(re ? std::optional<IcuRegex>(*re) : std::nullopt);
        }
        return c;
    }();
    return c;
}

/// Indices of the entries of one table, in order.
std::vector<size_t> tableIndices(const QString& table)
{
    std::vector<size_t> out;
    const Compiled& c = compiled();
    for (size_t i = 0; i < c.entries.size(); ++i) {
        if (c.entries[i].table == table)
            out.push_back(i);
    }
    return out;
}

const std::vector<size_t>& indices(const char* table)
{
    static const std::vector<size_t> filler = tableIndices("filler");
    static const std::vector<size_t> formatting = tableIndices("formatting");
    static const std::vector<size_t> spacing = tableIndices("spacing");
    static const std::vector<size_t> emoji = tableIndices("emoji");
    static const std::vector<size_t> scratch = tableIndices("scratch");
    static const std::vector<size_t> other = tableIndices("other");
    const QLatin1String t(table);
    if (t == QLatin1String("filler")) return filler;
    if (t == QLatin1String("formatting")) return formatting;
    if (t == QLatin1String("spacing")) return spacing;
    if (t == QLatin1String("emoji")) return emoji;
    if (t == QLatin1String("scratch")) return scratch;
    return other;
}

const IcuRegex* regexAt(size_t index)
{
    const auto& r = compiled().regex[index];
    return r ? &*r : nullptr;
}

/// The rule's pattern, or null when it did not compile or cannot match `text` (it lacks the
/// rule's keyword).
const IcuRegex* regexFor(size_t index, const QString& text)
{
    const QString& keyword = compiled().entries[index].keyword;
    if (!keyword.isEmpty() && !text.contains(keyword, Qt::CaseInsensitive))
        return nullptr;
    return regexAt(index);
}

const IcuRegex* otherRegex(int k)
{
    return regexAt(indices("other")[size_t(k)]);
}

QString literalReplace(const IcuRegex* re, const QString& text, const QString& literal)
{
    if (!re || text.isEmpty())
        return text;
    return re->replaceAll(text, [&](const IcuRegex::Match&) { return literal; });
}

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QString trimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool isTopLevelDomain(const QString& label)
{
    static const QStringList domains = kTopLevelDomains.split(QLatin1Char('|'));
    return domains.contains(label);
}

bool isAsciiWordChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

/// Whether a "." at `dot` followed by a letter belongs to a domain ("example.com",
/// "docs.example.org") or an abbreviation ("e.g.", "U.S."), where no blank goes in.
bool dotInsideWord(const QString& text, qsizetype dot)
{
    if (dot == 0 || !isAsciiWordChar(text[dot - 1]))
        return false;
    // the label after the dot
    qsizetype end = dot + 1;
    while (end < text.size() && (isAsciiWordChar(text[end]) || text[end] == QLatin1Char('-')))
        ++end;
    const QString label = text.mid(dot + 1, end - dot - 1);
    // abbreviation: a single letter on both sides of the dot
    const bool singleBefore = text[dot - 1].isLetter() && (dot < 2 || !text[dot - 2].isLetterOrNumber());
    if (singleBefore && label.size() == 1 && label[0].isLetter())
        return true;
    // the local part of an e-mail address ("jane.doe@example.com")
    if (end < text.size() && text[end] == QLatin1Char('@'))
        return true;
    // domain: the label is a lower-case top-level domain, or more labels follow
    if (end < text.size() && text[end] == QLatin1Char('.') && end + 1 < text.size() && isAsciiWordChar(text[end + 1]))
        return true;
    const bool endsHere = end >= text.size() || !text[end].isLetterOrNumber();
    return endsHere && isTopLevelDomain(label);
}

QString applySpacingRule3(const IcuRegex* re, const QString& text)
{
    if (!re || text.isEmpty())
        return text;
    return re->replaceAll(text, [&](const IcuRegex::Match& m) {
        if (m.group(1) == QLatin1String(".") && dotInsideWord(text, m.start))
            return m.group(0);
        return m.group(1) + QLatin1Char(' ') + m.group(2);
    });
}

QString restoreEllipsis(QString text)
{
    text.replace(QChar(TranscriptCleanup::kEllipsisPlaceholder), QStringLiteral("..."));
    return text;
}

/// Drops . , ; : ! ? except between two digits (".", ",", ":") and inside e-mail and web
/// addresses, so "2.5 mg", "€3.20", "10:30" and "jane@example.com" keep their marks.
QString stripPunctuation(const QString& text)
{
    static const QString marks = QStringLiteral(".,;:!?");
    std::vector<bool> keep(size_t(text.size()), false);
    for (const int k : {2, 3}) {
        if (const IcuRegex* re = otherRegex(k)) {
            for (const auto& m : re->allMatches(text)) {
                for (qsizetype i = m.start; i < m.start + m.length; ++i)
                    keep[size_t(i)] = true;
            }
        }
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!marks.contains(c) || keep[size_t(i)]) {
            out += c;
            continue;
        }
        const bool betweenDigits = (c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char(':')) && i > 0
            && i + 1 < text.size() && text[i - 1].isDigit() && text[i + 1].isDigit();
        if (betweenDigits)
            out += c;
    }
    return out;
}

}

std::vector<TranscriptCleanup::PatternSpec> TranscriptCleanup::patternTable()
{
    std::vector<PatternSpec> out;
    for (const Entry& e : compiled().entries)
        out.push_back({e.table, e.pattern, e.flags});
    return out;
}

QString TranscriptCleanup::stripFillerWords(const QString& text)
{
    QString result = text;
    for (const size_t i : indices("filler"))
        result = literalReplace(regexFor(i, result), result, QString());
    if (const IcuRegex* blanks = otherRegex(1))
        result = blanks->replaceAll(result, QStringLiteral(" "));
    result = capitalizeSentenceStarts(result);
    return trimBlanks(result);
}

QString TranscriptCleanup::capitalizeSentenceStarts(const QString& text)
{
    const IcuRegex* re = otherRegex(0);
    if (!re)
        return text;
    QString result = re->replaceAll(text, [](const IcuRegex::Match& m) { return m.group(1) + m.group(2).toUpper(); });
    if (!result.isEmpty() && result[0].isLower())
        result = capitalizeFirstLetter(result);
    return result;
}

QString TranscriptCleanup::capitalizeFirstLetter(const QString& text)
{
    if (text.isEmpty() || !text[0].isLower())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

QString TranscriptCleanup::applyFormattingCommands(const QString& text)
{
    QString result = text;
    for (const size_t i : indices("formatting"))
        result = literalReplace(regexFor(i, result), result, compiled().entries[i].replacement);
    return result;
}

QString TranscriptCleanup::normalizeSpacing(const QString& text)
{
    QString result = text;
    const auto& spacing = indices("spacing");
    for (size_t k = 0; k < spacing.size(); ++k) {
        const size_t i = spacing[k];
        if (k == 3)
            result = applySpacingRule3(regexAt(i), result);
        else if (const IcuRegex* re = regexFor(i, result))
            result = re->replaceAll(result, compiled().entries[i].replacement);
    }
    return result;
}

QString TranscriptCleanup::replaceSpokenEmoji(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString result = text;
    for (const size_t i : indices("emoji"))
        result = literalReplace(regexFor(i, result), result, compiled().entries[i].replacement);
    return result;
}

QString TranscriptCleanup::applyScratchThat(const QString& text)
{
    if (text.isEmpty())
        return text;
    const IcuRegex* re = regexFor(indices("scratch").front(), text);
    if (!re)
        return text;
    QString result = text;
    while (const auto match = re->firstMatch(result)) {
        const QString before = result.left(match->start);
        const QString after = result.mid(match->start + match->length);
        QString kept;
        for (qsizetype i = before.size() - 1; i >= 0; --i) {
            const QChar c = before[i];
            if (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') || c == QLatin1Char('\n')) {
                kept = trimBlanks(before.left(i + 1));
                break;
            }
        }
        QString rest = trimBlanks(after);
        if (!rest.isEmpty() && rest[0].isLower())
            rest = rest.left(1).toUpper() + rest.mid(1);
        if (kept.isEmpty())
            result = rest;
        else if (rest.isEmpty())
            result = kept;
        else if (kept.endsWith(QLatin1Char('\n')))
            result = kept + rest;
        else
            result = kept + QLatin1Char(' ') + rest;
    }
    if (result == text)
        return text;
    return capitalizeFirstLetter(result);
}

void TranscriptCleanup::prepare() { indices("other"); }

QString TranscriptCleanup::cleanTranscript(const QString& input, bool autoPunctuation, bool removeFillerWords)
{
    return cleanTranscript(input, autoPunctuation, removeFillerWords, LanguageGuess::selectedLanguageSetting());
}

QString TranscriptCleanup::cleanTranscript(const QString& input, bool autoPunctuation, bool removeFillerWords, const QString& language)
{
    QString text = input;
    if (removeFillerWords && LanguageGuess::effectiveLanguage(language, text).toLower().startsWith(QLatin1String("en")))
        text = stripFillerWords(text);
    if (!text.isEmpty()) {
        text = applyFormattingCommands(text);
        text = normalizeSpacing(text);
    }
    text = replaceSpokenEmoji(text);
    text = applyScratchThat(text);
    text = NemoTextProcessing::normalize(text, language);
    if (autoPunctuation) {
        text = NemoTextProcessing::capitalizeSentences(text);
        text = restoreEllipsis(text);
    } else {
        text = stripPunctuation(restoreEllipsis(text));
        while (text.contains(QLatin1String("  ")))
            text.replace(QLatin1String("  "), QLatin1String(" "));
        text = trimBlanks(text);
    }
    while (text.startsWith(QLatin1Char('\n')))
        text.remove(0, 1);
    return text;
}
