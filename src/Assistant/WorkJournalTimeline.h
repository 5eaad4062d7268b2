#pragma once
// The Work Journal window's view of the journal: days newest first, each with its day note and
// its hours newest first, each hour with its note or whether it waits or is still going on,
// the apps seen in it (most samples first) and how many samples it holds. Pure; computed on
// demand.

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTimeZone>
#include <optional>

#include "Assistant/WorkJournalRecords.h"

struct WorkJournalTimeline {
    struct HourState {
        enum class Kind { summarized, pending, inProgress };
        Kind kind = Kind::pending;
        QString text; ///< summarized
        bool operator==(const HourState&) const = default;
    };
    struct Hour {
        QDateTime start;
        HourState state;
        QStringList apps;
        qint64 sampleCount = 0;
        bool operator==(const Hour&) const = default;
    };
    struct Day {
        QDateTime start;
        std::optional<QString> summary;
        QList<Hour> hours;
        bool operator==(const Day&) const = default;
    };
    QList<Day> days;
    bool operator==(const WorkJournalTimeline&) const = default;

    static WorkJournalTimeline build(const QList<WorkJournalSample>& samples, const QList<WorkJournalSummary>& summaries,
                                     const QDateTime& now, const QTimeZone& zone);
};
