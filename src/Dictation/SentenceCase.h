#pragma once
// The first letter of dictated text fitted to the text before the caret: a capital where a new
// sentence begins (or in an empty field), a small letter in the middle of a sentence. The word
// "I" (and "I'm", "I'll", ...) and words written all in capitals ("NASA") keep their capitals.

#include <QString>
#include <optional>

/// `text` with its first character upper- or lower-cased for `precedingText` (the text before
/// the insertion point; none: unchanged). Only the first grapheme ever changes, with the full
/// case mapping ("ß" becomes "SS").
QString sentenceCaseToContext(const QString& text, const std::optional<QString>& precedingText);
/// Whether `text` ends a sentence: a full stop, "!" or "?" at its end, or before one closing
/// quotation mark, apostrophe or bracket.
bool endsSentence(const QString& text);
