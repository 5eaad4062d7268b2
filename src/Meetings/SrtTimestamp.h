#pragma once
// The cue times of every subtitle writer: SRT "HH:MM:SS,mmm" and WebVTT "HH:MM:SS.mmm" of a time
// in seconds, hours not wrapped (360000 s is 100:00:00,000). The time is first rounded to whole
// milliseconds, so a binary fraction just below a unit is not cut: 2.57 s gives 00:00:02,570.
// Negative, non-finite or out-of-range times show as 00:00:00,000.

#include <QString>

/// Whole milliseconds of `seconds`, rounded to the nearest; 0 for negative, non-finite or
/// out-of-range times. Every time text of a cue or a transcript counts from this.
qint64 wholeMilliseconds(double seconds);

QString srtTimestamp(double seconds);
QString vttTimestamp(double seconds);
