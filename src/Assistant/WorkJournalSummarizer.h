#pragma once
// Turns the journal's samples into short notes: one for every finished hour with samples, one
// for every finished day from its hour notes. Each note is one "summarize_journal" action of
// the assistant dispatcher (which runs the on-device model and logs it); at most six calls a
// run, oldest first, and a period that failed three times rests for six hours.
// Main thread; a run answers through its completion.

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTimeZone>
#include <functional>
#include <memory>

#include "Assistant/AssistantDispatcher.h"
#include "Assistant/WorkJournalRecords.h"

class WorkJournalStore;

class WorkJournalSummarizer {
public:
    using Dispatch = std::function<void(const AssistantActionRequest&, AssistantDispatcher::Completion)>;

    static const QString instructions;

    WorkJournalSummarizer(WorkJournalStore& store, Dispatch dispatch, std::function<bool()> engineAvailable,
                          QTimeZone timeZone = QTimeZone::systemTimeZone(), int maxPerRun = 6, int maxFailures = 3,
                          double failureBackoff = 21600);
    /// The app's: the shared store and dispatcher, the local model when one is downloaded.
    static std::unique_ptr<WorkJournalSummarizer> makeShared(WorkJournalStore& store);

    /// One run for `now`; `done` gets the number of summaries stored.
    void run(const QDateTime& now, std::function<void(int)> done);
    /// Results of runs going on now are dropped instead of stored (the journal was deleted).
    void dropRunsInProgress() { ++m_generation; }

    QList<QDateTime> dueHours(const QDateTime& now);
    QList<QDateTime> dueDays(const QDateTime& now);
    AssistantGenerationRequest hourRequest(const QList<WorkJournalSample>& samples, const QDateTime& hourStart) const;
    AssistantGenerationRequest dayRequest(const QList<WorkJournalSummary>& hourSummaries, const QDateTime& day) const;
    static QStringList appsByTime(const QList<WorkJournalSample>& samples);
    void recordFailure(WorkJournalSummaryKind kind, const QDateTime& periodStart, const QDateTime& now);

    QString timeText(const QDateTime& date) const;
    QString dayLabel(const QDateTime& day) const;
    QString fullDayText(const QDateTime& day) const;
    QDateTime hourStart(const QDateTime& date) const;
    QDateTime dayStart(const QDateTime& date) const;

    QLocale locale; ///< formats times and dates in prompts and labels

    struct Failure {
        qint64 count = 0;
        QDateTime last;
    };
    const QHash<QString, Failure>& failures() const { return m_failures; }

private:
    struct Run;
    static QString failureKey(WorkJournalSummaryKind kind, const QDateTime& periodStart);
    void step(std::shared_ptr<Run> run);
    void finish(std::shared_ptr<Run> run);

    WorkJournalStore& m_store;
    Dispatch m_dispatch;
    std::function<bool()> m_engineAvailable;
    QTimeZone m_zone;
    int m_maxPerRun;
    int m_maxFailures;
    double m_failureBackoff;
    QHash<QString, Failure> m_failures;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
