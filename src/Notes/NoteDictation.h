#pragma once
// Dictated text taken into a note: into the transcript after one space (always one, whatever
// the transcript ends with), or into the notes after one space unless they end with a space or
// a line feed.

#include "Store/Meeting.h"

enum class DictationTarget { notes, transcript };

namespace NoteDictation {
/// Appends `text` to the target field of `note`; the transcript also marks the note
/// "completed". Empty text changes nothing.
void insert(Meeting& note, const QString& text, DictationTarget target);
}
