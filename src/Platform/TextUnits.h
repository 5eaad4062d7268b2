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
/// Code-point offset -> UTF-16 index, clamped to the text.
qsizetype utf16FromCodePoint(const QString& text, qsizetype codePointOffset);
qsizetype codePointFromUtf16(const QString& text, qsizetype utf16Index);
}
