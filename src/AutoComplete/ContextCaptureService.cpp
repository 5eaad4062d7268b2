#include "AutoComplete/ContextCaptureService.h"

#include <QFutureWatcher>
#include <QtConcurrent>

#include "AutoComplete/AppIdentity.h"
#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/ScreenContextRules.h"
#include "AutoComplete/SuggestionTextChecks.h"
#include "AutoComplete/TerminalChromeFilters.h"
#include "Platform/Clock.h"
#include "System/BrowserURLDetector.h"
#include "Platform/WorkPool.h"


using namespace SuggestionTextChecks;

ContextCaptureService::ContextCaptureService(Dependencies env, QObject* parent)
    : QObject(parent), m_env(std::move(env)), m_clock(m_env.clock ? *m_env.clock : Clock::shared())
{
    m_pasteboardChangeCountAtAppSwitch = m_env.clipboardChangeCount ? m_env.clipboardChangeCount() : 0;
    startWorkerReads();
}

double ContextCaptureService::now() const { return m_clock.monotonicSeconds(); }

QString ContextCaptureService::appName(const FrontApp& app)
{
    if (!app.name.isEmpty())
        return app.name;
    if (!app.bundleId.isEmpty())
        return app.bundleId;
    return QStringLiteral("unknown");
}

void ContextCaptureService::handleAppActivation(const std::optional<FrontApp>& app)
{
    const std::optional<QString> id = app ? std::optional<QString>(app->bundleId) : std::nullopt;
    if (m_tracked && id == m_trackedFrontAppBundleId)
        return;
    m_tracked = true;
    m_trackedFrontAppBundleId = id;
    m_pasteboardChangeCountAtAppSwitch = m_env.clipboardChangeCount ? m_env.clipboardChangeCount() : 0;
    invalidateCaches();
    AutoCompleteLog::log(QStringLiteral("Auto-complete: front app changed to %1; clipboard snapshot=%2")
                             .arg(id.value_or(QStringLiteral("?")))
                             .arg(m_pasteboardChangeCountAtAppSwitch));
    if (app && !app->bundleId.isEmpty() && app->pid > 0)
        wakeUpAccessibility(*app);
}

void ContextCaptureService::wakeUpAccessibility(const FrontApp& app)
{
    if (m_axWakeUpPids.contains(app.pid))
        return;
    if (!AppIdentity::isElectronApp(app.bundleId) && !AppIdentity::chromiumBrowserBundleIds().contains(app.bundleId))
        return;
    if (m_env.accessibility)
        m_env.accessibility->wakeUp(app);
    m_axWakeUpPids.insert(app.pid);
    AutoCompleteLog::log(QStringLiteral("Auto-complete: AX wake-up sent to %1 (pid=%2)").arg(app.bundleId).arg(app.pid));
}

bool ContextCaptureService::isFocusedFieldSecure()
{
    const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
    if (!app || !access())
        return false;
    return secureVerdict(access()->focusedField(*app));
}

bool ContextCaptureService::secureVerdict(const std::optional<FocusedField>& field)
{
    // The verdict belongs to the focused element: a new element gets a fresh verdict even when
    // no focus notification said it changed.
    if (!field) {
        m_secureFieldCache = FocusedField{QString(), false};
        return false;
    }
    if (m_secureFieldCache && m_secureFieldCache->identity == field->identity && !field->identity.isEmpty())
        return m_secureFieldCache->secure;
    m_secureFieldCache = field;
    return field->secure;
}

std::optional<QString> ContextCaptureService::captureTextBeforeCursor()
{
    const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
    if (!app)
        return std::nullopt;
    if (isFocusedFieldSecure()) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: focused field is secure (password); skipping context capture"));
        return std::nullopt;
    }
    const QString typed = m_env.typedBuffer ? m_env.typedBuffer() : QString();
    if (const auto ax = access() ? access()->precedingText(*app, 1500) : std::nullopt) {
        const QString t = TerminalChromeFilters::filterTerminalChrome(TerminalChromeFilters::trimChromeAfterTypedTail(*ax, typed));
        const qsizetype axCount = scalars(*ax).size(), tCount = scalars(t).size();
        if (axCount != tCount)
            AutoCompleteLog::log(QStringLiteral("Auto-complete: dropped %1 chars of screen chrome after the typed tail (%2)")
                                     .arg(axCount - tCount)
                                     .arg(appName(*app)));
        bool letter = false;
        for (const char32_t c : scalars(trimmed(t)))
            letter = letter || isLetter(c);
        if (letter) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: context via accessibility (%1, %2 chars, %3 words)")
                                     .arg(appName(*app))
                                     .arg(tCount)
                                     .arg(splitWords(t).size()));
            m_lastContextWasFromAccessibility = true;
            return t;
        }
        AutoCompleteLog::log(QStringLiteral("Auto-complete: accessibility text whitespace-only (%1, %2 chars), trying keystroke buffer")
                                 .arg(appName(*app))
                                 .arg(tCount));
    }
    if (AppIdentity::isVSCodeLikeEditor(app->bundleId) && m_env.accessibilityPermission && m_env.accessibilityPermission())
        emit vsCodeHintWanted();
    if (!typed.isEmpty()) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: context via keystroke buffer (%1, %2 chars)")
                                 .arg(appName(*app))
                                 .arg(scalars(typed).size()));
        m_lastContextWasFromAccessibility = false;
        return typed;
    }
    AutoCompleteLog::log(QStringLiteral("Auto-complete: no context from %1").arg(appName(*app)));
    return std::nullopt;
}

QString ContextCaptureService::restOfCaretLine(const QString& value, int utf16Offset)
{
    if (utf16Offset < 0 || utf16Offset > value.size())
        return {};
    if (utf16Offset > 0 && utf16Offset < value.size() && value[utf16Offset].isLowSurrogate())
        return {};
    QString rest = value.mid(utf16Offset);
    const qsizetype lineFeed = rest.indexOf(QLatin1Char('\n'));
    if (lineFeed >= 0)
        rest.truncate(lineFeed);
    return trimSpacesAndTabs(TerminalChromeFilters::filterTerminalChrome(rest));
}

std::optional<QString> ContextCaptureService::captureTextAfterCursor(int maxLength)
{
    if (m_cachedFollowing && m_cachedFollowingTimestamp && now() - *m_cachedFollowingTimestamp < 2.0) {
        if (m_cachedFollowing->isEmpty())
            return std::nullopt;
        return firstCharacters(*m_cachedFollowing, maxLength);
    }
    const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
    if (!app || !access())
        return std::nullopt;
    if (AppIdentity::terminalBundleIds().contains(app->bundleId)) {
        QString result;
        if (const auto value = access()->focusedElementValue(*app))
            if (const auto offset = AppIdentity::typedTextAnchorOffset(*value, m_env.typedBuffer ? m_env.typedBuffer() : QString()))
                result = restOfCaretLine(*value, *offset);
        m_cachedFollowing = result;
        m_cachedFollowingTimestamp = now();
        if (result.isEmpty())
            return std::nullopt;
        return firstCharacters(result, maxLength);
    }
    const auto following = access()->followingText(*app, maxLength);
    if (following && !trimmed(*following).isEmpty()) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: after-cursor (%1 chars)").arg(scalars(*following).size()));
        m_cachedFollowing = *following;
        m_cachedFollowingTimestamp = now();
        return *following;
    }
    m_cachedFollowing = QString();
    m_cachedFollowingTimestamp = now();
    return std::nullopt;
}

std::optional<QString> ContextCaptureService::fieldIdentity()
{
    if (m_fieldDescriptorAttempted)
        return m_cachedFieldDescriptor;
    const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
    if (!app || !access())
        return std::nullopt;
    m_cachedFieldDescriptor = access()->fieldContext(*app);
    m_fieldDescriptorAttempted = true;
    if (m_cachedFieldDescriptor)
        AutoCompleteLog::log(QStringLiteral("Auto-complete: field identity (%1 chars)").arg(scalars(*m_cachedFieldDescriptor).size()));
    return m_cachedFieldDescriptor;
}

void ContextCaptureService::invalidateCaches()
{
    m_cachedScreenOCR.reset();
    m_cachedAXContent.reset();
    m_axContentTimestamp.reset();
    m_cachedFollowing.reset();
    m_cachedFollowingTimestamp.reset();
    m_cachedFieldDescriptor.reset();
    m_secureFieldCache.reset();
    clearReadSnapshot();
    m_screenOCRAttempted = false;
    ++m_screenOCRGeneration;
    m_axContentAttempted = false;
    m_fieldDescriptorAttempted = false;
}

std::optional<QString> ContextCaptureService::axContentContext()
{
    if (m_axContentAttempted) {
        if (!m_cachedAXContent)
            return std::nullopt;
        if (!(m_axContentTimestamp && now() - *m_axContentTimestamp > 30.0))
            return m_cachedAXContent;
    }
    const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
    if (!app || !access())
        return std::nullopt;
    m_cachedAXContent = access()->surroundingText(*app, 1500);
    m_axContentTimestamp = now();
    m_axContentAttempted = true;
    if (m_cachedAXContent) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: AX content context (%1 chars)").arg(scalars(*m_cachedAXContent).size()));
        return m_cachedAXContent;
    }
    AutoCompleteLog::log(QStringLiteral("Auto-complete: AX content context unavailable for %1 \u2014 falling back to OCR")
                             .arg(app->name.isEmpty() ? QStringLiteral("?") : app->name));
    if (m_env.browserUrl)
        if (const auto url = m_env.browserUrl(*app); url && BrowserURLDetector::isGoogleDocsURL(*url))
            emit googleDocsHintWanted();
    return std::nullopt;
}

std::optional<ContextCaptureService::ScreenOCRTarget> ContextCaptureService::screenOCRTarget()
{
    if (!(m_env.useScreenOCR && m_env.useScreenOCR()) || !(m_env.screenRecordingAllowed && m_env.screenRecordingAllowed()))
        return std::nullopt;
    const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
    if (!app)
        return std::nullopt;
    if (!lastFocusedElementFrame) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: OCR skipped \u2014 no focused-element frame (would have to OCR whole window)"));
        m_screenOCRAttempted = true;
        return std::nullopt;
    }
    if (!app->bundleId.isEmpty() && AppIdentity::isMultiPanelIDE(app->bundleId)) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: OCR skipped \u2014 multi-panel IDE %1 (would be garbled anyway)").arg(app->bundleId));
        m_screenOCRAttempted = true;
        return std::nullopt;
    }
    return ScreenOCRTarget{*app, flipped(*lastFocusedElementFrame)};
}

std::optional<QString> ContextCaptureService::screenOCRContext()
{
    if (!(m_env.useScreenOCR && m_env.useScreenOCR()) || !(m_env.screenRecordingAllowed && m_env.screenRecordingAllowed()))
        return std::nullopt;
    if (m_screenOCRAttempted)
        return m_cachedScreenOCR;
    const auto target = screenOCRTarget();
    if (!target)
        return std::nullopt;
    m_cachedScreenOCR = m_env.captureScreenOCR ? m_env.captureScreenOCR(target->app, target->field) : std::nullopt;
    m_screenOCRAttempted = true;
    return m_cachedScreenOCR;
}

void ContextCaptureService::prepareScreenOCR(std::function<void()> ready)
{
    if (!m_screenOCRWaiters.isEmpty()) { // a reading runs: wait for it
        m_screenOCRWaiters.append(std::move(ready));
        return;
    }
    const bool wanted = m_env.useScreenOCR && m_env.useScreenOCR() && m_env.screenRecordingAllowed && m_env.screenRecordingAllowed();
    const auto target = wanted && !m_screenOCRAttempted && m_env.captureScreenOCR ? screenOCRTarget() : std::nullopt;
    if (!target) {
        ready();
        return;
    }
    m_screenOCRWaiters.append(std::move(ready));
    const quint64 generation = m_screenOCRGeneration;
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        const auto waiters = std::exchange(m_screenOCRWaiters, {});
        if (generation != m_screenOCRGeneration) {
            // The field changed while the screen was read: read again for the new one.
            for (const auto& waiter : waiters)
                prepareScreenOCR(waiter);
            return;
        }
        m_cachedScreenOCR = watcher->result();
        m_screenOCRAttempted = true;
        for (const auto& waiter : waiters)
            waiter();
    });
    watcher->setFuture(QtConcurrent::run(WorkPool::instance(), [capture = m_env.captureScreenOCR, target = *target] { return capture(target.app, target.field); }));
}

bool ContextCaptureService::wantsClipboardText() const
{
    if (m_env.useClipboard && !m_env.useClipboard())
        return false;
    return (m_env.clipboardChangeCount ? m_env.clipboardChangeCount() : 0) != m_pasteboardChangeCountAtAppSwitch;
}

std::optional<QString> ContextCaptureService::clipboardContext()
{
    if (m_env.useClipboard && !m_env.useClipboard())
        return std::nullopt;
    if (!wantsClipboardText()) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: clipboard unchanged since app switch \u2014 skipping"));
        return std::nullopt;
    }
    const QString text = m_env.clipboardText ? m_env.clipboardText() : QString();
    const auto accepted = ScreenContextRules::acceptedClipboardText(text);
    if (accepted)
        AutoCompleteLog::log(QStringLiteral("Auto-complete: clipboard context (%1 chars)").arg(scalars(trimmed(text)).size()));
    return accepted;
}

#include "moc_ContextCaptureService.cpp"
