#pragma once
// Pieces shared by the files of NemoTextProcessing: the compiled rule patterns with their named
// groups, the value tables and the way a rule rewrites its matches.

#include "Platform/IcuRegex.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace NemoSupport {

/// The non-empty pieces between the characters `isSeparator` takes.
template <class IsSeparator>
QStringList splitWhere(const QString& text, IsSeparator&& isSeparator)
{
    QStringList pieces;
    QString current;
    for (const QChar c : text) {
        if (isSeparator(c)) {
            if (!current.isEmpty())
                pieces << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        pieces << current;
    return pieces;
}

/// Removes spaces and tabs from both ends (line breaks stay).
inline QString trimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == QLatin1Char(' ') || text[start] == QLatin1Char('\t')))
        ++start;
    while (end > start && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t')))
        --end;
    return text.mid(start, end - start);
}

/// `apply` on each line of the text (empty lines kept), the lines joined again with line feeds.
template <class Apply>
QString eachLine(const QString& text, Apply&& apply)
{
    if (!text.contains(QLatin1Char('\n')))
        return apply(text);
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = apply(line);
    return lines.join(QLatin1Char('\n'));
}

/// A compiled pattern with the numbers of its named groups.
struct Rule {
    const IcuRegex* regex = nullptr;
    QHash<QString, int> names;
    QList<QStringList> keywords;

    explicit operator bool() const { return regex != nullptr; }
    /// False when the text lacks a word the pattern needs (so it cannot match).
    bool mayMatch(const QString& text) const
    {
        for (const QStringList& anyOf : keywords) {
            bool found = false;
            for (const QString& word : anyOf) {
                if (text.contains(word, Qt::CaseInsensitive)) {
                    found = true;
                    break;
                }
            }
            if (!found)
                return false;
        }
        return true;
    }
    int group(const QString& name) const { return names.value(name, -1); }
};

/// The rule of that name from the pattern table (regex null when it did not compile).
const Rule& rule(const QString& name);

/// The number of each named group "(?<name>" in a pattern, counting capturing groups the way
/// ICU does (escapes and character classes skipped).
QHash<QString, int> namedGroups(const QString& pattern);

/// A group of a match by name; null when it did not take part.
QString group(const Rule& rule, const IcuRegex::Match& match, const QString& name);
bool took(const Rule& rule, const IcuRegex::Match& match, const QString& name);

/// Visits every match (found in one pass) and writes what `convert` returns over the whole
/// match; a match for which it returns nothing stays as it was.
template <class Convert>
QString rewrite(const Rule& rule, const QString& text, Convert&& convert)
{
    if (!rule || text.isEmpty() || !rule.mayMatch(text))
        return text;
    const auto matches = rule.regex->allMatches(text);
    if (matches.empty())
        return text;
    QString out;
    qsizetype copied = 0;
    bool changed = false;
    for (const IcuRegex::Match& match : matches) {
        const std::optional<QString> replacement = convert(match);
        if (!replacement)
            continue;
        out += QStringView(text).mid(copied, match.start - copied);
        out += *replacement;
        copied = match.start + match.length;
        changed = true;
    }
    if (!changed)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

/// Template replacement over the whole text ("$1" and so on).
QString replaceAll(const Rule& rule, const QString& text, const QString& templ);

// Value tables (keys lower case).
const QHash<QString, int>& onesValues();
const QHash<QString, int>& teenValues();
const QHash<QString, int>& tensValues();
const QHash<QString, int>& smallNumberValues();
const QHash<QString, QString>& digitWordValues();

/// An optional sign, then ASCII digits only, without overflow.
std::optional<qint64> readInteger(const QString& text);

QString upperFirst(const QString& text);

}
