#pragma once
// The SRT cue time "HH:MM:SS,mmm" of a time in seconds: whole seconds truncated, milliseconds
// the truncated fraction. Negative or non-finite times show as 00:00:00,000.

#include <QString>

QString srtTimestamp(double seconds);
