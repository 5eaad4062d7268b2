#include "Platform/TextUnits.h"

#include <algorithm>

#include <QTextBoundaryFinder>

namespace TextUnits {

QStringList graphemes(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype last = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype pos = finder.position();
        if (pos > last)
            out << text.mid(last, pos - last);
        last = pos;
    }
    return out;
}

qsizetype graphemeCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    // Below U+0300 (where the combining marks begin) every character is a grapheme of its own,
    // but for CR before LF: such a text's count is its length, without the boundary finder.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x300 && c != u'\r'; }))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

qsizetype utf16IndexOfGrapheme(const QString& text, qsizetype graphemeIndex)
{
    if (graphemeIndex <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == graphemeIndex)
            return finder.position();
    }
    return text.size();
}

QString prefixGraphemes(const QString& text, qsizetype count)
{
    return text.left(utf16IndexOfGrapheme(text, count));
}

QString suffixGraphemes(const QString& text, qsizetype count)
{
    const qsizetype total = graphemeCount(text);
    if (count >= total)
        return text;
    return text.mid(utf16IndexOfGrapheme(text, total - count));
}

bool hasPictographs(const QString& text)
{
    for (const uint c : text.toUcs4()) {
        if ((c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) || c == 0xFE0F)
            return true;
    }
    return false;
}

qsizetype codePointCount(const QString& text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

qsizetype utf16FromCodePoint(const QString& text, qsizetype codePointOffset)
{
    qsizetype i = 0;
    for (qsizetype cp = 0; cp < codePointOffset && i < text.size(); ++cp) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            i += 2;
        else
            i += 1;
    }
    return i;
}

qsizetype codePointFromUtf16(const QString& text, qsizetype utf16Index)
{
    return codePointCount(text.left(qBound<qsizetype>(0, utf16Index, text.size())));
}

}
