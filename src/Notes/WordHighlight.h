#pragma once
// The rules of a transcript that follows playback word by word: which word is current, the
// text built from the words (a space between them except before punctuation), the part of the
// transcript the words do not cover, the styles of the current word and its two-word trail,
// and the "seek://<seconds>" links a click on a word follows.
//
// A link's seconds are read from the link's own text: a URL parser takes "seek://12.5" for a
// host and rewrites it as the IPv4 address 12.0.0.5.

#include "Dictation/TimedSegment.h"

#include <QList>
#include <QString>
#include <optional>

namespace WordHighlight {

/// The last word whose start is not after `currentTime`; none before the first word.
std::optional<int> currentWordIndex(const QList<TimedWord>& words, double currentTime);

/// For each word, the earliest start of it and of the words after it (a start that is not a
/// number counts as before any time). The list never falls, so the current word is found in it
/// by halving, however long the note and whatever the order of the starts: a playback tick of an
/// hour's transcript costs what a minute's does.
QList<double> earliestStarts(const QList<TimedWord>& words);
/// The same word as `currentWordIndex(words, currentTime)`, from `earliestStarts(words)`.
std::optional<int> currentWordIndex(const QList<double>& earliestStarts, double currentTime);

enum class Style { plain, trail, current };
/// The style of word `index` when `current` is the current word.
Style styleOf(int index, std::optional<int> current);

/// "seek://" and the seconds in the shortest form that reads back to the same double
/// ("seek://1.5", "seek://0", "seek://1e-05").
QString seekLink(double seconds);

enum class LinkAction { handled, openWithSystem };
/// The seconds of a "seek://" link (scheme compared case-sensitively), or none for any other
/// link or one whose rest is not a number.
std::optional<double> seekSeconds(const QString& link);

/// Whether a space goes before a word: not when it starts with , . ! ? ; or :.
bool spaceBefore(const QString& word);

/// The words joined by the spacing rule, with where each word starts.
struct Built {
    QString text;
    QList<int> starts;
};
Built build(const QList<TimedWord>& words);

/// What follows the built text inside `text` once both have their white space runs made single
/// spaces and are trimmed; empty when the built text does not occur there or covers it all.
QString untimedTail(const QString& builtText, const QString& text);

}
