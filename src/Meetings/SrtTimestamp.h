#pragma once
// The SRT cue time "HH:MM:SS,mmm" of a time in seconds, rounded to the nearest millisecond
// (2.57 s is 00:00:02,570). Negative or non-finite times show as 00:00:00,000.

#include <QString>

QString srtTimestamp(double seconds);
