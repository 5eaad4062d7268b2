#pragma once
// The work journal's clock: while the journal is on and not paused, once a minute it asks the
// probe what the user works on, decides whether the minute may be recorded and appends a
// sample; on the same ticks it prunes old samples at most hourly and starts a summary run at
// most every ten minutes. Main thread; its times come from the injected clock.

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "Assistant/WorkJournalProbe.h"
#include "Platform/ClockFwd.h"

class WorkJournalSettings;
class WorkJournalStore;
class WorkJournalSummarizer;

class WorkJournalSampler : public QObject {
    Q_OBJECT
public:
    using Outcome = std::optional<WorkJournalSkipReason>;

    WorkJournalSampler(WorkJournalSettings& settings, WorkJournalStore& store, std::shared_ptr<WorkJournalProbing> probe,
                       std::unique_ptr<WorkJournalSummarizer> summarizer, std::optional<QString> ownBundleID,
                       Clock& clock = sharedClock(), QObject* parent = nullptr);
    ~WorkJournalSampler() override;
    /// The app's: shared settings and store, the live probe, the summarizer over the store.
    static WorkJournalSampler& shared();

    /// Follows the settings from now on and prunes once. Called once at launch.
    void start();
    /// Starts or stops the minute timer to match the settings.
    void updateTimer();
    bool isTimerRunning() const { return m_timer != 0; }

    /// One minute's work; `done` gets the minute's outcome.
    void tick(const QDateTime& now, std::function<void(Outcome)> done = {});
    /// The recording decision and the sample; `done` gets no reason when a sample was stored.
    void sampleOnce(const QDateTime& now, std::function<void(Outcome)> done);
    /// One summary run unless one is going on.
    void summarizeNow(const QDateTime& now, std::function<void()> done = {});
    /// Turns the journal off and deletes every file and the key; a summary run going on
    /// stores nothing afterwards.
    void deleteJournal();

    Outcome lastOutcome() const { return m_lastOutcome; }
    std::optional<QDateTime> lastSampleAt() const { return m_lastSampleAt; }
    bool isSummarizing() const { return m_isSummarizing; }
    WorkJournalSummarizer& summarizer() { return *m_summarizer; }

signals:
    void stateChanged();

private:
    /// Why no sample is taken now whatever the desktop shows: the journal is off or paused.
    std::optional<WorkJournalSkipReason> heldBack() const;
    /// `sampleOnce` once the app in front is known.
    void sampleApp(const QDateTime& now, const WorkJournalFrontApp& front, std::function<void(Outcome)> done);
    WorkJournalSettings& m_settings;
    WorkJournalStore& m_store;
    std::shared_ptr<WorkJournalProbing> m_probe;
    std::unique_ptr<WorkJournalSummarizer> m_summarizer;
    std::optional<QString> m_ownBundleID;
    Clock& m_clock;
    Outcome m_lastOutcome;
    std::optional<QDateTime> m_lastSampleAt;
    bool m_isSummarizing = false;
    ClockTimerId m_timer = 0;
    std::optional<QDateTime> m_lastSummarizeRun;
    std::optional<QDateTime> m_lastPrune;
    bool m_started = false;
};
