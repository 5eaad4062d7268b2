#pragma once
// Timed pieces of a transcript that the recognition engines return: a segment (text, start,
// end in seconds from the start of the audio) and a word timing (its text, start and end).

#include <QList>
#include <QString>

struct TimedWord {
    QString word;
    double startTime = 0;
    double endTime = 0;
    bool operator==(const TimedWord&) const = default;
};

struct TimedSegment {
    QString text;
    double start = 0;
    double end = 0;
    QList<TimedWord> words; ///< word timings inside the segment, where the engine has them
    bool operator==(const TimedSegment&) const = default;
};
