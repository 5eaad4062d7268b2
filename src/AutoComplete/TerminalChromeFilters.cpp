#include "AutoComplete/TerminalChromeFilters.h"

#include "AutoComplete/SuggestionTextChecks.h"

#include <QRegularExpression>
#include <QStringList>

using namespace SuggestionTextChecks;

namespace TerminalChromeFilters {

QString trimChromeAfterTypedTail(const QString& text, const QString& typed)
{
    const QString lastLine = typed.split(QLatin1Char('\n')).last();
    const QString tail = trimSpacesAndTabs(lastLine);
    if (scalars(tail).size() < 6 || text.endsWith(tail))
        return text;
    const qsizetype at = text.lastIndexOf(tail);
    if (at < 0)
        return text;
    const qsizetype end = at + tail.size();
    for (const char32_t c : scalars(text.mid(end)))
        if (isLetterOrNumber(c))
            return text;
    qsizetype spaces = lastLine.size();
    while (spaces > 0 && (lastLine[spaces - 1] == QLatin1Char(' ') || lastLine[spaces - 1] == QLatin1Char('\t')))
        --spaces;
    return text.left(end) + lastLine.mid(spaces);
}

QString stripTerminalGlyphs(const QString& line)
{
    std::u32string out;
    for (const char32_t c : scalars(line))
        if (!isTerminalGlyph(c))
            out.push_back(c);
    return fromScalars(out);
}

QString filterTerminalChrome(const QString& text)
{
    static const QStringList markers = {
        QStringLiteral("shift+tab"), QStringLiteral("? for shortcuts"), QStringLiteral("esc to interrupt"),
        QStringLiteral("ctrl+c to"), QStringLiteral("ctrl-c to"), QStringLiteral("accept edits"),
        QStringLiteral("auto-accept"), QStringLiteral("bypass permissions"), QStringLiteral("plan mode on"),
        QStringLiteral("press enter to"), QStringLiteral("tab to accept")};
    static const QRegularExpression spaceRuns(QStringLiteral("  +"));
    QStringList kept;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString clean = stripTerminalGlyphs(line);
        const QString lower = clean.toLower();
        bool marker = false;
        for (const QString& m : markers)
            marker = marker || lower.contains(m);
        if (marker)
            continue;
        const QString t = trimSpacesAndTabs(clean);
        bool keep;
        if (!t.isEmpty()) {
            bool letterOrDigit = false;
            for (const char32_t c : scalars(t))
                letterOrDigit = letterOrDigit || isLetterOrNumber(c);
            keep = letterOrDigit || !containsTerminalGlyphs(line);
        } else {
            keep = clean.size() == line.size();
        }
        if (keep)
            kept << QString(clean).replace(spaceRuns, QStringLiteral(" "));
    }
    QString joined = kept.join(QLatin1Char('\n'));
    while (joined.contains(QStringLiteral("\n\n\n")))
        joined.replace(QStringLiteral("\n\n\n"), QStringLiteral("\n\n"));
    return joined;
}
}
