#include "AutoComplete/SuggestionTextChecks.h"

#include <QRegularExpression>
#include <algorithm>

namespace SuggestionTextChecks {

std::u32string scalars(const QString& text)
{
    std::u32string out;
    out.reserve(size_t(text.size()));
    for (const char32_t c : QStringView(text).toUcs4())
        out.push_back(c);
    return out;
}

QString fromScalars(const std::u32string& s)
{
    return QString::fromUcs4(s.data(), qsizetype(s.size()));
}

bool isLetter(char32_t c) { return QChar::isLetter(c); }
bool isNumber(char32_t c) { return QChar::isNumber(c); }
bool isLetterOrNumber(char32_t c) { return QChar::isLetterOrNumber(c); }
bool isAlphanumeric(char32_t c) { return QChar::isLetterOrNumber(c) || QChar::isMark(c); }
bool isWhitespace(char32_t c)
{
    return QChar::isSpace(c) || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isPunctuation(char32_t c) { return QChar::isPunct(c); }

namespace {
bool isControl(char32_t c)
{
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Other_Control || cat == QChar::Other_Format;
}
}

QString trimmed(const QString& text)
{
    const std::u32string s = scalars(text);
    size_t b = 0, e = s.size();
    while (b < e && isWhitespace(s[b]))
        ++b;
    while (e > b && isWhitespace(s[e - 1]))
        --e;
    return fromScalars(s.substr(b, e - b));
}

QString lastCharacters(const QString& text, int count)
{
    const std::u32string s = scalars(text);
    if (count <= 0)
        return {};
    if (s.size() <= size_t(count))
        return text;
    return fromScalars(s.substr(s.size() - size_t(count)));
}

QString firstCharacters(const QString& text, int count)
{
    const std::u32string s = scalars(text);
    if (count <= 0)
        return {};
    if (s.size() <= size_t(count))
        return text;
    return fromScalars(s.substr(0, size_t(count)));
}

QStringList splitWords(const QString& text)
{
    QStringList words;
    std::u32string current;
    for (const char32_t c : scalars(text)) {
        if (isWhitespace(c)) {
            if (!current.empty())
                words << fromScalars(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        words << fromScalars(current);
    return words;
}

QString copyCheckForm(const QString& text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.toLower().replace(spaces, QStringLiteral(" ")).trimmed();
}

const QSet<QString>& suggestionStopWords()
{
    static const QSet<QString> words = [] {
        const char* list[] = {"the", "a", "an", "and", "or", "but", "in", "on", "at", "to", "for", "of", "with", "by",
                              "from", "is", "are", "was", "were", "be", "been", "being", "have", "has", "had", "do",
                              "does", "did", "will", "would", "could", "should", "may", "might", "can", "this",
                              "that", "these", "those", "it", "its", "not", "no", "so", "if", "then", "than", "too",
                              "very", "just", "more", "some", "any", "all", "again", "here", "there", "when",
                              "where", "how", "what", "which", "who", "why", "because", "i", "me", "my", "we", "us",
                              "our", "you", "your", "he", "him", "his", "she", "her", "they", "them", "their"};
        QSet<QString> s;
        for (const char* w : list)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

QString removingControlCharacters(const QString& text)
{
    std::u32string out;
    for (const char32_t c : scalars(text))
        if (c == 0x09 || c == 0x0A || !isControl(c))
            out.push_back(c);
    return fromScalars(out);
}

QString trimTrailingSpacesAndTabs(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t')))
        --end;
    return text.left(end);
}

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype begin = 0;
    while (begin < text.size() && (text[begin] == QLatin1Char(' ') || text[begin] == QLatin1Char('\t')))
        ++begin;
    return trimTrailingSpacesAndTabs(text.mid(begin));
}

QString sanitizeTypedText(const QString& text)
{
    QString s = removingControlCharacters(text);
    s.replace(QChar(0x00A0), QLatin1Char(' '));
    const std::u32string u = scalars(s);
    size_t b = 0;
    while (b < u.size() && isWhitespace(u[b]))
        ++b;
    return trimTrailingSpacesAndTabs(fromScalars(u.substr(b)));
}

bool isAtLineEnd(const QString& textAfterCaret)
{
    for (const char32_t c : scalars(textAfterCaret)) {
        if (c == U'\n' || c == U'\r')
            return true;
        if (isWhitespace(c))
            continue;
        return false;
    }
    return true;
}

QString alphanumericsOnly(const QString& text)
{
    std::u32string out;
    for (const char32_t c : scalars(text))
        if (isAlphanumeric(c))
            out.push_back(c);
    return fromScalars(out);
}

int occurrenceCount(const QString& needle, const QString& text)
{
    if (needle.isEmpty())
        return 0;
    int count = 0;
    qsizetype from = 0;
    while ((from = text.indexOf(needle, from)) >= 0) {
        ++count;
        from += needle.size();
    }
    return count;
}

bool looksLikeUIChrome(const QString& text)
{
    if (scalars(text).size() < 81)
        return false;
    const int bullets = int(text.count(QChar(0x2022)));
    const int ellipses = occurrenceCount(QStringLiteral("..."), text);
    return bullets > 2 || ellipses > 2 || bullets + ellipses > 3;
}

QString cutAtSpecialTokens(const QString& text)
{
    static const QStringList markers = {
        QStringLiteral("<end_of_turn>"), QStringLiteral("</end_of_turn>"), QStringLiteral("<start_of_turn>"),
        QStringLiteral("</start_of_turn>"), QStringLiteral("<eos>"), QStringLiteral("<bos>"), QStringLiteral("<pad>"),
        QStringLiteral("<|im_end|>"), QStringLiteral("<|im_start|>"), QStringLiteral("<|endoftext|>"),
        QStringLiteral("<|fim_pad|>"), QStringLiteral("<|file_separator|>")};
    qsizetype cut = -1;
    for (const QString& m : markers) {
        const qsizetype at = text.indexOf(m);
        if (at >= 0 && (cut < 0 || at < cut))
            cut = at;
    }
    return cut < 0 ? text : text.left(cut);
}

QString stripTypedOverlap(const QString& suggestion, const QString& typed)
{
    const QStringList s = splitWords(suggestion);
    const QStringList t = splitWords(typed);
    if (s.isEmpty() || t.isEmpty())
        return suggestion;
    const int n = std::min({int(s.size()), int(t.size()), 15});
    int best = 0;
    for (int k = 1; k <= n; ++k) {
        bool equal = true;
        for (int i = 0; i < k && equal; ++i)
            equal = t[t.size() - k + i].compare(s[i], Qt::CaseInsensitive) == 0;
        if (equal)
            best = k;
    }
    if (best == 0)
        return suggestion;
    if (best == s.size())
        return {};
    return s.mid(best).join(QLatin1Char(' '));
}

int commonPrefixLength(const QString& a, const QString& b)
{
    const std::u32string x = scalars(a), y = scalars(b);
    size_t i = 0;
    while (i < x.size() && i < y.size() && x[i] == y[i])
        ++i;
    return int(i);
}

bool restatesText(const QString& suggestion, const QString& other)
{
    const QString a = alphanumericsOnly(suggestion.toLower());
    const QString b = alphanumericsOnly(other.toLower());
    const int la = int(scalars(a).size()), lb = int(scalars(b).size());
    if (la < 3 || lb < 3)
        return false;
    if (a.startsWith(b) || b.startsWith(a))
        return true;
    const int common = commonPrefixLength(a, b);
    return la < 6 ? common >= 3 : common >= la / 2;
}

bool gluesOntoOpenWord(const QString& suggestion, const QString& typed)
{
    const std::u32string t = scalars(typed);
    if (t.empty() || !isLetterOrNumber(t.back()))
        return false;
    const std::u32string s = scalars(suggestion);
    if (s.empty() || !isLetterOrNumber(s.front()))
        return false;
    static const std::u32string closers = U".,!?;:'\u2019\")]}-\u2013\u2014\u2026/%";
    for (const char32_t c : s) {
        if (isLetterOrNumber(c))
            continue;
        if (isWhitespace(c))
            return false;
        return closers.find(c) == std::u32string::npos;
    }
    return false;
}

QStringList normalizedWords(const QString& text)
{
    QStringList out;
    for (const QString& word : splitWords(text.toLower())) {
        std::u32string w = scalars(word);
        size_t b = 0, e = w.size();
        while (b < e && isPunctuation(w[b]))
            ++b;
        while (e > b && isPunctuation(w[e - 1]))
            --e;
        if (e > b)
            out << fromScalars(w.substr(b, e - b));
    }
    return out;
}

bool repeatsTypedText(const QString& suggestion, const QString& typed)
{
    const QStringList s = normalizedWords(suggestion);
    const QStringList t = normalizedWords(typed);
    if (s.size() == 1 && !t.isEmpty() && s.first() == t.last())
        return true;
    if (s.size() < 2)
        return false;
    const QString tail = lastCharacters(typed.toLower(), 80);
    if (tail.contains(suggestion.toLower()))
        return true;
    const QStringList w = normalizedWords(tail);
    const QSet<QString> set(w.begin(), w.end());
    int hits = 0;
    for (const QString& word : s)
        if (set.contains(word))
            ++hits;
    const int h = int(s.size());
    if ((h > 3 && hits == h) || (h > 4 && double(hits) / h >= 0.8))
        return true;
    QStringList content;
    for (const QString& word : s)
        if (!suggestionStopWords().contains(word))
            content << word;
    if (content.size() >= 3 && !set.isEmpty()
        && std::all_of(content.begin(), content.end(), [&](const QString& c) { return set.contains(c); }))
        return true;
    if (h < 4 || w.size() < 4)
        return false;
    const QString head = s.mid(0, 4).join(QLatin1Char(' '));
    for (qsizetype i = 0; i + 4 <= w.size(); ++i)
        if (w.mid(i, 4).join(QLatin1Char(' ')) == head)
            return true;
    return false;
}

bool appearsVerbatimIn(const QString& suggestion, const QString& context)
{
    if (context.isEmpty())
        return false;
    const QString n = copyCheckForm(suggestion);
    if (n.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() <= 2)
        return false;
    return copyCheckForm(context).contains(n);
}

bool hasVariety(const QString& suggestion)
{
    const QString t = trimmed(suggestion);
    if (t.isEmpty())
        return false;
    QString c = t;
    c.remove(QLatin1Char(' '));
    const std::u32string s = scalars(c);
    if (s.size() < 8)
        return true;
    const size_t maxUnit = std::min<size_t>(s.size() / 4, 8);
    for (size_t u = 1; u <= maxUnit; ++u) {
        const std::u32string unit = s.substr(0, u);
        size_t pos = 0, chunks = 0;
        while (pos + u <= s.size() && s.compare(pos, u, unit) == 0) {
            pos += u;
            ++chunks;
        }
        if (chunks > 3 && pos == s.size())
            return false;
    }
    return true;
}

bool isTerminalGlyph(char32_t c)
{
    return (c >= 0x2500 && c <= 0x25FF) || (c >= 0x2190 && c <= 0x21FF) || (c >= 0x23E9 && c <= 0x23FA)
        || (c >= 0x2800 && c <= 0x28FF) || (c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD
        || (c >= 0xF0000 && c <= 0x10FFFF);
}

bool containsTerminalGlyphs(const QString& text)
{
    const std::u32string s = scalars(text);
    return std::any_of(s.begin(), s.end(), isTerminalGlyph);
}
}
