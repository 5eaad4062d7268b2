#include "Assistant/WorkJournalSampler.h"

#include "Platform/Clock.h"
#include "Base/DebugConsole.h"
#include "Assistant/LiveWorkJournalProbe.h"
#include "Assistant/WorkJournalSettings.h"
#include "Assistant/WorkJournalStore.h"
#include "Assistant/WorkJournalSummarizer.h"
#include "Platform/SharedRegistry.h"
#include "Platform/Workspace.h"

#include <QPointer>

WorkJournalSampler::WorkJournalSampler(WorkJournalSettings& settings, WorkJournalStore& store,
                                       std::shared_ptr<WorkJournalProbing> probe, std::unique_ptr<WorkJournalSummarizer> summarizer,
                                       std::optional<QString> ownBundleID, Clock& clock, QObject* parent)
    : QObject(parent), m_settings(settings), m_store(store), m_probe(std::move(probe)), m_summarizer(std::move(summarizer)),
      m_ownBundleID(std::move(ownBundleID)), m_clock(clock)
{
}

WorkJournalSampler::~WorkJournalSampler()
{
    if (m_timer)
        m_clock.cancel(m_timer);
}

WorkJournalSampler& WorkJournalSampler::shared()
{
    return SharedRegistry::get<WorkJournalSampler>([] {
        WorkJournalStore& store = WorkJournalStore::shared();
        const QString own = Workspace::currentBundleIdentifier();
        return std::make_unique<WorkJournalSampler>(WorkJournalSettings::shared(), store, std::make_shared<LiveWorkJournalProbe>(),
                                                    WorkJournalSummarizer::makeShared(store),
                                                    own.isEmpty() ? std::nullopt : std::optional<QString>(own));
    });
}

void WorkJournalSampler::start()
{
    if (!m_started) {
        m_started = true;
        // Settings deliveries come on a later pass of the event loop, after the change is stored.
        connect(&m_settings, &WorkJournalSettings::isEnabledChanged, this, &WorkJournalSampler::updateTimer, Qt::QueuedConnection);
        connect(&m_settings, &WorkJournalSettings::isPausedChanged, this, &WorkJournalSampler::updateTimer, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, &WorkJournalSampler::updateTimer, Qt::QueuedConnection);
    }
    m_store.pruneSamples(m_clock.now());
}

void WorkJournalSampler::updateTimer()
{
    if (!m_settings.isEnabled() || m_settings.isPaused()) {
        if (m_timer)
            m_clock.cancel(m_timer);
        m_timer = 0;
        return;
    }
    if (m_timer)
        return;
    QPointer<WorkJournalSampler> self(this);
    m_timer = m_clock.repeating(std::chrono::seconds(60), [self] {
        if (self)
            self->tick(self->m_clock.now());
    });
    DebugConsole::shared().log(QStringLiteral("Work journal: sampling every minute"), DebugConsole::LogEntry::LogLevel::info,
                               QStringLiteral("Assistant"));
}

void WorkJournalSampler::tick(const QDateTime& now, std::function<void(Outcome)> done)
{
    QPointer<WorkJournalSampler> self(this);
    sampleOnce(now, [self, now, done = std::move(done)](Outcome outcome) {
        if (!self)
            return;
        self->m_lastOutcome = outcome;
        emit self->stateChanged();
        if (!self->m_lastPrune || self->m_lastPrune->secsTo(now) >= 3600) {
            self->m_lastPrune = now;
            self->m_store.pruneSamples(now);
        }
        if (!self->m_lastSummarizeRun || self->m_lastSummarizeRun->secsTo(now) >= 600) {
            self->m_lastSummarizeRun = now;
            self->summarizeNow(now, [done, outcome] {
                if (done)
                    done(outcome);
            });
            return;
        }
        if (done)
            done(outcome);
    });
}

std::optional<WorkJournalSkipReason> WorkJournalSampler::heldBack() const
{
    if (!m_settings.isEnabled())
        return WorkJournalSkipReason::off;
    if (m_settings.isPaused())
        return WorkJournalSkipReason::paused;
    return std::nullopt;
}

void WorkJournalSampler::sampleOnce(const QDateTime& now, std::function<void(Outcome)> done)
{
    using R = WorkJournalSkipReason;
    if (const auto held = heldBack())
        return done(*held);
    constexpr double idleLimit = 300;
    QPointer<WorkJournalSampler> self(this);
    m_probe->activity(idleLimit, [self, now, done = std::move(done)](const WorkJournalProbing::Activity& activity) mutable {
        if (!self)
            return;
        // The settings may have changed while the activity was read.
        if (const auto held = self->heldBack())
            return done(*held);
        if (activity.known && activity.idleSeconds >= idleLimit)
            return done(R::idle);
        if (!activity.known || !activity.front)
            return done(R::noFrontApp);
        self->sampleApp(now, *activity.front, std::move(done));
    });
}

void WorkJournalSampler::sampleApp(const QDateTime& now, const WorkJournalFrontApp& front, std::function<void(Outcome)> done)
{
    using R = WorkJournalSkipReason;
    const std::optional<WorkJournalFrontApp> app = front;
    if (m_ownBundleID && *m_ownBundleID == app->bundleID)
        return done(R::ownApp);
    if (m_settings.isExcluded(app->bundleID))
        return done(R::excludedApp);
    QPointer<WorkJournalSampler> self(this);
    m_probe->focus(app->bundleID, app->pid, [self, now, app = *app, done = std::move(done)](const WorkJournalFocusRead& read) {
        if (!self)
            return;
        // The settings may have changed while the focus was read.
        if (const auto held = self->heldBack())
            return done(*held);
        if (read.isSecureField)
            return done(R::secureField);
        if (WorkJournalRules::isPrivateWindow(app.bundleID, read.windowTitle))
            return done(R::privateWindow);
        WorkJournalSample sample{WorkJournalCoding::newID(), now, app.name, app.bundleID, std::nullopt, std::nullopt};
        if (read.windowTitle) {
            const QString title = read.windowTitle->trimmed();
            if (!title.isEmpty())
                sample.windowTitle = WorkJournalRules::prefixCharacters(title, 200);
        }
        if (read.text) {
            const QString excerpt = WorkJournalRules::focusExcerpt(*read.text, read.caretLocation);
            if (!excerpt.isEmpty())
                sample.text = excerpt;
        }
        self->m_store.append(sample);
        self->m_lastSampleAt = now;
        emit self->stateChanged();
        done(std::nullopt);
    });
}

void WorkJournalSampler::summarizeNow(const QDateTime& now, std::function<void()> done)
{
    if (m_isSummarizing) {
        if (done)
            done();
        return;
    }
    m_isSummarizing = true;
    emit stateChanged();
    QPointer<WorkJournalSampler> self(this);
    m_summarizer->run(now, [self, done = std::move(done)](int) {
        if (self) {
            self->m_isSummarizing = false;
            emit self->stateChanged();
        }
        if (done)
            done();
    });
}

void WorkJournalSampler::deleteJournal()
{
    m_settings.setIsEnabled(false);
    m_settings.setIsPaused(false);
    m_summarizer->dropRunsInProgress();
    m_store.deleteAll();
    m_lastSampleAt.reset();
    m_lastOutcome.reset();
    emit stateChanged();
}

#include "moc_WorkJournalSampler.cpp"
