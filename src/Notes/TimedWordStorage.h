#pragma once
// The word timings of a note recording, kept beside the audio file: "<audio>.words.json", a
// compact JSON array of {"word", "start", "end"} objects in transcript order.

#include "Dictation/TimedSegment.h"

#include <QList>
#include <QString>

namespace TimedWordStorage {
/// `<audio path>.words.json`.
QString wordsFilePath(const QString& audioPath);
/// Writes the words whole, replacing an earlier file (owner-only). An empty list writes
/// nothing. A failure is logged (counts only), never raised.
void save(const QList<TimedWord>& words, const QString& audioPath);
/// The stored words; empty when there is no file or it is not an array of such objects.
QList<TimedWord> load(const QString& audioPath);
}
