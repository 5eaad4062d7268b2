#pragma once
// Cleaning of text read from terminals and the coding agents running in them: the decoration
// printed after what the user typed, interface hint lines, box-drawing frames, arrows and
// icon-font glyphs. Pure functions.

#include <QString>

namespace TerminalChromeFilters {
/// Cuts `text` right after the last occurrence of the last typed line when only decoration
/// follows it, keeping the spaces and tabs the user typed last.
QString trimChromeAfterTypedTail(const QString& text, const QString& typed);
/// Drops interface-marker lines and glyph-only lines, collapses space runs and blank lines.
QString filterTerminalChrome(const QString& text);
/// The line without its terminal glyph scalars.
QString stripTerminalGlyphs(const QString& line);
}
