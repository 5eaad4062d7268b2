// The journal timeline: days and hours newest first, hour states, apps by time, notes attached
// by exact start, and a fall-back day's repeated hour.

#include "Assistant/WorkJournalTimeline.h"
#include "WorkJournalTestSupport.h"

namespace {
const QTimeZone berlin("Europe/Berlin");
using State = WorkJournalTimeline::HourState;
}

TEST(JournalTimeline, DaysHoursStatesAndApps)
{
    EXPECT_TRUE(WorkJournalTimeline::build({}, {}, QDateTime::currentDateTimeUtc(), berlin).days.isEmpty());

    const QDateTime now = at("2026-03-04 10:20:00", berlin);
    QList<WorkJournalSample> samples;
    for (int i = 0; i < 5; ++i)
        samples << sampleAt(at("2026-03-04 09:00:00", berlin).addSecs(60 * i), "Notes");
    for (int i = 0; i < 3; ++i)
        samples << sampleAt(at("2026-03-04 09:30:00", berlin), "Safari") << sampleAt(at("2026-03-04 09:40:00", berlin), "Mail");
    samples << sampleAt(at("2026-03-04 10:00:00", berlin), "safari") << sampleAt(at("2026-03-04 10:05:00", berlin), "Safari");
    samples << sampleAt(at("2026-03-03 15:10:00", berlin), "Term");
    const QList<WorkJournalSummary> summaries = {
        summaryOf(WorkJournalSummaryKind::hour, at("2026-03-03 08:00:00", berlin), "pruned hour"),
        summaryOf(WorkJournalSummaryKind::hour, at("2026-03-04 09:00:00", berlin), "first"),
        summaryOf(WorkJournalSummaryKind::hour, at("2026-03-04 09:00:00", berlin), "later wins"),
        summaryOf(WorkJournalSummaryKind::day, at("2026-03-03 00:00:00", berlin), "the third"),
        summaryOf(WorkJournalSummaryKind::day, at("2026-03-01 00:00:00", berlin), "only a day note"),
    };
    const auto timeline = WorkJournalTimeline::build(samples, summaries, now, berlin);
    ASSERT_EQ(timeline.days.size(), 3);
    const auto& today = timeline.days[0];
    EXPECT_EQ(today.start, at("2026-03-04 00:00:00", berlin));
    EXPECT_FALSE(today.summary.has_value());
    ASSERT_EQ(today.hours.size(), 2);
    EXPECT_EQ(today.hours[0].start, at("2026-03-04 10:00:00", berlin)); // boundary sample counts in its hour
    EXPECT_EQ(today.hours[0].state, (State{State::Kind::inProgress, {}}));
    EXPECT_EQ(today.hours[0].apps, QStringList({"Safari", "safari"}));
    EXPECT_EQ(today.hours[1].state, (State{State::Kind::summarized, "later wins"}));
    EXPECT_EQ(today.hours[1].apps, QStringList({"Notes", "Mail", "Safari"}));
    EXPECT_EQ(today.hours[1].sampleCount, 11);
    const auto& yesterday = timeline.days[1];
    EXPECT_EQ(yesterday.summary, QString("the third"));
    ASSERT_EQ(yesterday.hours.size(), 2);
    EXPECT_EQ(yesterday.hours[0].state.kind, State::Kind::pending);
    EXPECT_EQ(yesterday.hours[1], (WorkJournalTimeline::Hour{at("2026-03-03 08:00:00", berlin), {State::Kind::summarized, "pruned hour"}, {}, 0}));
    EXPECT_EQ(timeline.days[2].summary, QString("only a day note"));
    EXPECT_TRUE(timeline.days[2].hours.isEmpty());
}

TEST(JournalTimeline, FallBackDayRepeatsAnHour)
{
    // 25 October 2026: Berlin's clocks go from 03:00 back to 02:00.
    const QDateTime firstTwo = QDateTime(QDate(2026, 10, 25), QTime(0, 30), QTimeZone::utc()); // 02:30 CEST
    const QDateTime secondTwo = firstTwo.addSecs(3600);                                          // 02:30 CET
    const auto timeline = WorkJournalTimeline::build({sampleAt(firstTwo), sampleAt(secondTwo)}, {}, secondTwo.addDays(1), berlin);
    ASSERT_EQ(timeline.days.size(), 1);
    ASSERT_EQ(timeline.days[0].hours.size(), 2);
    EXPECT_EQ(timeline.days[0].hours[0].start.toUTC(), QDateTime(QDate(2026, 10, 25), QTime(1, 0), QTimeZone::utc()));
    EXPECT_EQ(timeline.days[0].hours[1].start.toUTC(), QDateTime(QDate(2026, 10, 25), QTime(0, 0), QTimeZone::utc()));
}
