#include "Assistant/WorkJournalTimeline.h"

#include "Assistant/WorkJournalSummarizer.h"

#include <QHash>
#include <QMap>
#include <algorithm>

WorkJournalTimeline WorkJournalTimeline::build(const QList<WorkJournalSample>& samples, const QList<WorkJournalSummary>& summaries,
                                               const QDateTime& now, const QTimeZone& zone)
{
    // Keys are instants (milliseconds since the epoch), so a repeated wall-clock hour stays two hours.
    QHash<qint64, QList<WorkJournalSample>> byHour;
    for (const WorkJournalSample& s : samples)
        byHour[WorkJournalCalendar::hourStart(s.timestamp, zone).toMSecsSinceEpoch()].append(s);
    QHash<qint64, QString> hourNotes, dayNotes;
    for (const WorkJournalSummary& s : summaries)
        (s.kind == WorkJournalSummaryKind::hour ? hourNotes : dayNotes).insert(s.periodStart.toMSecsSinceEpoch(), s.text);
    const qint64 current = WorkJournalCalendar::hourStart(now, zone).toMSecsSinceEpoch();

    QList<qint64> hourKeys = byHour.keys();
    for (qint64 key : hourNotes.keys())
        if (!byHour.contains(key))
            hourKeys << key;
    QMap<qint64, QList<Hour>> byDay;
    for (qint64 key : hourKeys) {
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(key, zone);
        const QList<WorkJournalSample> hourSamples = byHour.value(key);
        Hour hour{start, {}, WorkJournalSummarizer::appsByTime(hourSamples), hourSamples.size()};
        if (hourNotes.contains(key))
            hour.state = HourState{HourState::Kind::summarized, hourNotes.value(key)};
        else
            hour.state.kind = key == current ? HourState::Kind::inProgress : HourState::Kind::pending;
        byDay[WorkJournalCalendar::dayStart(start, zone).toMSecsSinceEpoch()].append(hour);
    }
    for (qint64 key : dayNotes.keys())
        byDay[key];

    WorkJournalTimeline timeline;
    for (auto it = byDay.constEnd(); it != byDay.constBegin();) {
        --it;
        Day day{QDateTime::fromMSecsSinceEpoch(it.key(), zone), std::nullopt, it.value()};
        if (dayNotes.contains(it.key()))
            day.summary = dayNotes.value(it.key());
        std::sort(day.hours.begin(), day.hours.end(), [](const Hour& a, const Hour& b) { return a.start > b.start; });
        timeline.days << day;
    }
    return timeline;
}
