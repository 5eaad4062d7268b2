#pragma once
// Counting text the way each format counts it: grapheme clusters (what a person sees as one
// character), UTF-16 units (QString indices) and Unicode code points (AT-SPI offsets).

#include <QString>
#include <QStringList>

namespace TextUnits {
qsizetype graphemeCount(const QString& text);
/// The text split into grapheme clusters ("👋🏽" and "é" as one each).
QStringList graphemes(const QString& text);
/// The first / last `count` graphemes.
QString prefixGraphemes(const QString& text, qsizetype count);
QString suffixGraphemes(const QString& text, qsizetype count);
/// UTF-16 index of the start of grapheme number `graphemeIndex` (text.size() past the end).
qsizetype utf16IndexOfGrapheme(const QString& text, qsizetype graphemeIndex);

qsizetype codePointCount(const QString& text);
/// Whether the text has an emoji or another pictograph (the emoji and symbol blocks from
/// U+1F000, the miscellaneous symbols and dingbats U+2600 to U+27BF, the stars and arrows of
/// U+2B00 to U+2BFF, the emoji presentation selector U+FE0F): no keyboard layout has them as
/// keys, and some apps drop them when they arrive as key events.
bool hasPictographs(const QString& text);
/// Code-point offset -> UTF-16 index, clamped to the text.
qsizetype utf16FromCodePoint(const QString& text, qsizetype codePointOffset);
qsizetype codePointFromUtf16(const QString& text, qsizetype utf16Index);
}
