// The reads the typing makes of the field, on a worker thread with a deadline when the service
// has `workerAccessibility`: an app that answers slowly, or not at all, holds up neither the
// typing nor this app's windows. Each kind of read runs one at a time (they all wait on the
// same app); what comes back is taken on the service's thread, and dropped when the focus or the
// app moved meanwhile.

#include "AutoComplete/AppIdentity.h"
#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/ContextCaptureService.h"
#include "Platform/BackgroundWork.h"
#include "Platform/Clock.h"

#include <QPointer>

/// A request's reads as they were answered on the worker; this thread's calls answer from them
/// (none for what was not read, or for another app).
class ContextCaptureService::ReadSnapshot : public Accessibility {
public:
    Accessibility* wake = nullptr; ///< wakes apps up (on this thread)
    qint64 pid = -1;
    std::optional<FocusedField> field;
    std::optional<std::pair<int, std::optional<QString>>> preceding, following, surrounding;
    std::optional<std::optional<QString>> context, value;

    std::optional<FocusedField> focusedField(const FrontApp& app) override { return app.pid == pid ? field : std::nullopt; }
    std::optional<QString> precedingText(const FrontApp& app, int limit) override { return answer(app, preceding, limit); }
    std::optional<QString> followingText(const FrontApp& app, int limit) override { return answer(app, following, limit); }
    std::optional<QString> fieldContext(const FrontApp& app) override { return app.pid == pid && context ? *context : std::nullopt; }
    std::optional<QString> surroundingText(const FrontApp& app, int limit) override { return answer(app, surrounding, limit); }
    std::optional<QString> focusedElementValue(const FrontApp& app) override { return app.pid == pid && value ? *value : std::nullopt; }
    void wakeUp(const FrontApp& app) override
    {
        if (wake)
            wake->wakeUp(app);
    }

private:
    std::optional<QString> answer(const FrontApp& app, const std::optional<std::pair<int, std::optional<QString>>>& read, int limit) const
    {
        if (app.pid != pid || !read || read->first != limit)
            return std::nullopt;
        return read->second;
    }
};

namespace {
// The limits the request's calls ask with.
constexpr int livePrecedingLimit = 1500, liveFollowingLimit = 400, liveSurroundingLimit = 1500;

struct LiveRequestAnswer {
    std::optional<ContextCaptureService::FocusedField> field;
    std::optional<QString> preceding, following, context, surrounding, value;
    ContextCaptureService::Accessibility::Memo memo;
    bool notAnswering = false; ///< the app left the reads unanswered: no answer, as past the deadline
};

struct LiveSecureAnswer {
    std::optional<ContextCaptureService::FocusedField> field;
    bool notAnswering = false;
};

struct LiveCaretAnswer {
    std::optional<QPointF> point;
    double lineHeight = 18;
    double fontSize = 14;
    std::optional<QString> fontName, queryBundleId;
    CursorPositionSource source = CursorPositionSource::none;
    std::optional<QRectF> frame;
    std::optional<std::pair<CursorPositionSource, QString>> learned;
    ContextCaptureService::Accessibility::Memo memo;
    bool notAnswering = false;
};
}

ContextCaptureService::~ContextCaptureService() = default;

void ContextCaptureService::startWorkerReads()
{
    if (!readsOnWorker())
        return;
    clearReadSnapshot();
    m_requestReads = std::make_shared<BackgroundWork::Serial>(this, m_clock, m_env.workerDeadline);
    m_secureReads = std::make_shared<BackgroundWork::Serial>(this, m_clock, m_env.workerDeadline);
    m_caretReads = std::make_shared<BackgroundWork::Serial>(this, m_clock, m_env.workerDeadline);
}

bool ContextCaptureService::isReading() const
{
    for (const auto& reads : {m_requestReads, m_secureReads, m_caretReads})
        if (reads && reads->isRunning())
            return true;
    return false;
}

void ContextCaptureService::clearReadSnapshot()
{
    if (!readsOnWorker())
        return;
    m_snapshot = std::make_shared<ReadSnapshot>();
    m_snapshot->wake = m_env.accessibility;
}

ContextCaptureService::Accessibility* ContextCaptureService::access() const
{
    return m_snapshot ? m_snapshot.get() : m_env.accessibility;
}

void ContextCaptureService::prepareRequest(std::function<void(bool)> done)
{
    if (!readsOnWorker())
        return done(true);
    const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
    if (!app)
        return done(true); // nothing to read: the request stops at once
    // What the caches below hold is not read again.
    const double at = now();
    const bool terminal = AppIdentity::terminalBundleIds().contains(app->bundleId);
    const bool following = !(m_cachedFollowing && m_cachedFollowingTimestamp && at - *m_cachedFollowingTimestamp < 2.0);
    const bool context = !m_fieldDescriptorAttempted;
    const bool surrounding = !m_axContentAttempted || (m_cachedAXContent && m_axContentTimestamp && at - *m_axContentTimestamp > 30.0);
    const quint64 generation = m_screenOCRGeneration;
    auto job = [make = m_env.workerAccessibility, memo = m_memo, app = *app, terminal, following, context, surrounding] {
        LiveRequestAnswer r;
        const std::unique_ptr<Accessibility> a = make();
        if (!a)
            return r;
        a->setMemo(memo);
        a->beginRequestReads();
        r.field = a->focusedField(app);
        if (a->appNotAnswering()) { // nor will the rest be answered
            a->endRequestReads();
            r.notAnswering = true;
            return r;
        }
        if (!r.field || !r.field->secure) { // nothing more is read of a password field
            r.preceding = a->precedingText(app, livePrecedingLimit);
            if (following && terminal)
                r.value = a->focusedElementValue(app);
            else if (following)
                r.following = a->followingText(app, liveFollowingLimit);
            if (context)
                r.context = a->fieldContext(app);
            if (surrounding)
                r.surrounding = a->surroundingText(app, liveSurroundingLimit);
        }
        a->endRequestReads();
        r.memo = a->memo();
        r.notAnswering = a->appNotAnswering();
        return r;
    };
    m_requestReads->run<LiveRequestAnswer>(std::move(job), [this, done = std::move(done), app = *app, generation, following, context,
                                                        surrounding](std::optional<LiveRequestAnswer> r) {
        if (!r || r->notAnswering) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: %1 did not answer within %2 ms; no suggestion")
                                     .arg(appName(app))
                                     .arg(m_env.workerDeadline.count()));
            return done(false);
        }
        const auto front = m_env.frontApp ? m_env.frontApp() : std::nullopt;
        if (generation != m_screenOCRGeneration || !front || front->pid != app.pid) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: the focus moved while the field was read; reads dropped"));
            return done(false);
        }
        m_memo = r->memo;
        auto snapshot = std::make_shared<ReadSnapshot>();
        snapshot->wake = m_env.accessibility;
        snapshot->pid = app.pid;
        snapshot->field = r->field;
        snapshot->preceding = std::pair(livePrecedingLimit, r->preceding);
        if (following) {
            snapshot->following = std::pair(liveFollowingLimit, r->following);
            snapshot->value = r->value;
        }
        if (context)
            snapshot->context = r->context;
        if (surrounding)
            snapshot->surrounding = std::pair(liveSurroundingLimit, r->surrounding);
        m_snapshot = std::move(snapshot);
        done(true);
    });
}

void ContextCaptureService::checkFocusedFieldSecure(std::function<void(std::optional<bool>)> done)
{
    if (!readsOnWorker())
        return done(isFocusedFieldSecure());
    const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
    if (!app)
        return done(false);
    auto job = [make = m_env.workerAccessibility, app = *app] {
        LiveSecureAnswer r;
        if (const std::unique_ptr<Accessibility> a = make()) {
            r.field = a->focusedField(app);
            r.notAnswering = a->appNotAnswering();
        }
        return r;
    };
    m_secureReads->run<LiveSecureAnswer>(std::move(job), [this, done = std::move(done), app = *app](std::optional<LiveSecureAnswer> r) {
        // An app that does not answer has said neither that its field is no password field
        // nor that it has none.
        if (!r || r->notAnswering) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: %1 did not say within %2 ms whether its field is a password field")
                                     .arg(appName(app))
                                     .arg(m_env.workerDeadline.count()));
            return done(std::nullopt);
        }
        done(secureVerdict(r->field));
    });
}

void ContextCaptureService::findCursorPosition(bool allowScreenshot, std::function<void(std::optional<QPointF>)> done)
{
    if (!readsOnWorker())
        return done(getCursorPosition(allowScreenshot));
    const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
    if (!app) {
        lastCursorPositionSource = CursorPositionSource::none;
        lastFocusedElementFrame.reset();
        lastFontName.reset();
        return done(std::nullopt);
    }
    wakeUpAccessibility(*app); // here: the wake-up is this thread's
    Dependencies env = workerEnv();
    const ScreenshotFinder finder = allowScreenshot && m_env.workerScreenshotFinder ? m_env.workerScreenshotFinder() : ScreenshotFinder();
    struct Start {
        double lineHeight, fontSize;
        std::optional<QString> queryBundleId;
        bool fromAccessibility;
        QSet<qint64> woken;
    };
    const Start start{lastLineHeight, lastFontSize, lastCursorQueryBundleId, m_lastContextWasFromAccessibility, m_axWakeUpPids};
    auto job = [env, make = m_env.workerAccessibility, memo = m_memo, finder, start, allowScreenshot]() mutable {
        LiveCaretAnswer r;
        const std::unique_ptr<Accessibility> a = make();
        if (a)
            a->setMemo(memo);
        env.accessibility = a.get();
        ContextCaptureService* service = nullptr;
        if (finder)
            env.findCursorByScreenshot = [&service, &finder](const FrontApp& front) { return finder(front, *service); };
        env.recordLearnedStrategy = [&r](CursorPositionSource source, const QString& bundleId) { r.learned = std::pair(source, bundleId); };
        ContextCaptureService capture(env);
        service = &capture;
        capture.lastLineHeight = start.lineHeight;
        capture.lastFontSize = start.fontSize;
        capture.lastCursorQueryBundleId = start.queryBundleId;
        capture.m_lastContextWasFromAccessibility = start.fromAccessibility;
        capture.m_axWakeUpPids = start.woken;
        r.point = capture.getCursorPosition(allowScreenshot);
        r.lineHeight = capture.lastLineHeight;
        r.fontSize = capture.lastFontSize;
        r.fontName = capture.lastFontName;
        r.queryBundleId = capture.lastCursorQueryBundleId;
        r.source = capture.lastCursorPositionSource;
        r.frame = capture.lastFocusedElementFrame;
        if (a) {
            r.memo = a->memo();
            r.notAnswering = a->appNotAnswering();
        }
        return r;
    };
    const quint64 generation = m_screenOCRGeneration;
    m_caretReads->run<LiveCaretAnswer>(std::move(job), [this, done = std::move(done), app = *app, generation](std::optional<LiveCaretAnswer> r) {
        if (!r || r->notAnswering) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: %1 did not give its caret within %2 ms")
                                     .arg(appName(app))
                                     .arg(m_env.workerDeadline.count()),
                                 AutoCompleteLog::Level::warning);
            lastCursorPositionSource = CursorPositionSource::none;
            lastFocusedElementFrame.reset();
            return done(std::nullopt);
        }
        const auto front = m_env.frontApp ? m_env.frontApp() : std::nullopt;
        if (generation != m_screenOCRGeneration || !front || front->pid != app.pid || front->bundleId != app.bundleId) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: the focus moved while the caret was read; caret dropped"));
            return done(std::nullopt);
        }
        m_memo = r->memo;
        lastLineHeight = r->lineHeight;
        lastFontSize = r->fontSize;
        lastFontName = r->fontName;
        lastCursorQueryBundleId = r->queryBundleId;
        lastCursorPositionSource = r->source;
        lastFocusedElementFrame = r->frame;
        if (r->learned && m_env.recordLearnedStrategy)
            m_env.recordLearnedStrategy(r->learned->first, r->learned->second);
        done(r->point);
    });
}
