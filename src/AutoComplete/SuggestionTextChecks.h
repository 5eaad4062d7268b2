#pragma once
// Pure text checks of the autocomplete pipeline: sanitizing the typing, the line-end test, the
// interface-chrome test for on-screen text, the cut at chat markers, the echoed-head repair and
// the predicates by which the cleaner drops a suggestion. No state; callable from any thread.
// Character classes follow Unicode properties; lengths count characters (UTF-16 code units for
// the ASCII-heavy thresholds, code points where a step walks scalars).

#include <QSet>
#include <QString>
#include <QStringList>

namespace SuggestionTextChecks {

/// Words split at Unicode whitespace, empty pieces omitted.
QStringList splitWords(const QString& text);
/// Lowercased, every whitespace run one space, trimmed.
QString copyCheckForm(const QString& text);
/// The 81 English function words `repeatsTypedText` ignores.
const QSet<QString>& suggestionStopWords();

bool isLetter(char32_t c);
bool isNumber(char32_t c);
bool isLetterOrNumber(char32_t c);
/// Letters, marks and digits of any script.
bool isAlphanumeric(char32_t c);
bool isWhitespace(char32_t c);
bool isPunctuation(char32_t c);
/// The scalars of `text`.
std::u32string scalars(const QString& text);
QString fromScalars(const std::u32string& s);

QString removingControlCharacters(const QString& text);
QString sanitizeTypedText(const QString& text);
QString trimTrailingSpacesAndTabs(const QString& text);
/// Spaces and tabs trimmed from both ends (line feeds stay).
QString trimSpacesAndTabs(const QString& text);
bool isAtLineEnd(const QString& textAfterCaret);
QString alphanumericsOnly(const QString& text);
int occurrenceCount(const QString& needle, const QString& text);
bool looksLikeUIChrome(const QString& text);
QString cutAtSpecialTokens(const QString& text);
QString stripTypedOverlap(const QString& suggestion, const QString& typed);
int commonPrefixLength(const QString& a, const QString& b);
bool restatesText(const QString& suggestion, const QString& other);
bool gluesOntoOpenWord(const QString& suggestion, const QString& typed);
QStringList normalizedWords(const QString& text);
bool repeatsTypedText(const QString& suggestion, const QString& typed);
bool appearsVerbatimIn(const QString& suggestion, const QString& context);
bool hasVariety(const QString& suggestion);
bool containsTerminalGlyphs(const QString& text);
bool isTerminalGlyph(char32_t c);
/// Whitespace and line breaks trimmed from both ends.
QString trimmed(const QString& text);
/// The last `count` characters (code points kept whole).
QString lastCharacters(const QString& text, int count);
QString firstCharacters(const QString& text, int count);
}
