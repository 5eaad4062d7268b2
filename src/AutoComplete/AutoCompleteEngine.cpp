#include "AutoComplete/AutoCompleteEngine.h"

#include "Platform/Clock.h"
#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/ContextCaptureService.h"
#include "AutoComplete/FocusObserver.h"
#include "AutoComplete/SuggestionGenerator.h"
#include "AutoComplete/SuggestionTextChecks.h"

using namespace SuggestionTextChecks;
using Level = AutoCompleteLog::Level;

AutoCompleteEngine::AutoCompleteEngine(Dependencies env, QObject* parent)
    : QObject(parent), m_env(std::move(env)), m_clock(m_env.clock ? *m_env.clock : Clock::shared()), m_cache(m_clock)
{
}

void AutoCompleteEngine::setObservingFocus(bool on)
{
    m_observingFocus = on;
    if (!m_env.focusObserver)
        return;
    if (!on) {
        m_env.focusObserver->stopObserving();
        return;
    }
    if (const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt)
        m_env.focusObserver->observe(app->pid);
}

AutoCompleteEngine::~AutoCompleteEngine()
{
    *m_alive = false;
    cancelDebounce();
}

bool AutoCompleteEngine::isEnabled() const { return m_env.inputs ? m_env.inputs().isEnabled : true; }

void AutoCompleteEngine::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    emit isActiveChanged(active);
}

void AutoCompleteEngine::setSuggestion(const QString& text)
{
    if (m_currentSuggestion == text)
        return;
    m_currentSuggestion = text;
    emit currentSuggestionChanged(text);
}

void AutoCompleteEngine::setGenerating(bool generating)
{
    if (m_isGenerating == generating)
        return;
    m_isGenerating = generating;
    emit isGeneratingChanged(generating);
}

void AutoCompleteEngine::cancelDebounce()
{
    if (m_debounceTimer)
        m_clock.cancel(m_debounceTimer);
    m_debounceTimer = 0;
}

void AutoCompleteEngine::cancelGenerationTask()
{
    if (m_generationTask)
        m_generationTask->cancelled = true;
    m_generationTask.reset();
}

bool AutoCompleteEngine::blockedForApp(const std::optional<FrontApp>& app, bool logIt)
{
    if (!app || app->bundleId.isEmpty())
        return true;
    return m_env.isDisabledForApp && m_env.isDisabledForApp(app->bundleId);
}

void AutoCompleteEngine::handleTyping(const QString& characters, bool secureChecked)
{
    if (!isEnabled())
        return;
    const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
    if (blockedForApp(app, false)) {
        dismissSuggestion();
        return;
    }
    if (!secureChecked && m_env.capture && m_env.capture->isFocusedFieldSecure()) {
        dismissSuggestion();
        return;
    }
    ++m_keySequence;
    if (showEmojiIfQuery())
        return;
    if (m_isActive && !m_currentSuggestion.isEmpty() && !characters.isEmpty() && advanceLocally(characters))
        return;
    cancelGenerationTask();
    dismissSuggestion();
    cancelDebounce();
    const Inputs in = m_env.inputs ? m_env.inputs() : Inputs{};
    const double delay = AutoCompleteRules::debounceDelay(in.debounceDelay, m_lastGenerationLatency);
    m_debounceTimer = m_clock.singleShot(Clock::Duration(qint64(delay * 1000.0 + 0.5)), [this, alive = m_alive] {
        if (!*alive)
            return;
        m_debounceTimer = 0;
        requestSuggestion();
    });
}

void AutoCompleteEngine::requestSuggestion()
{
    if (!m_env.capture)
        return startRequest();
    // The field is read first (elsewhere, where the capture reads on a worker); an answer after
    // the user typed on, or after the focus moved, belongs to no request.
    const quint64 epoch = m_generationEpoch, keys = m_keySequence;
    m_env.capture->prepareRequest([this, epoch, keys, alive = m_alive](bool read) {
        if (!*alive || !read)
            return;
        if (epoch != m_generationEpoch || keys != m_keySequence) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: typed on or moved while the field was read; request dropped"));
            return;
        }
        startRequest();
    });
}

void AutoCompleteEngine::startRequest()
{
    // The capture, the gate and the context blocks run at once on this thread: they read the
    // focused field once, and what follows reuses that read.
    const ContextCaptureService::RequestReads reads(m_env.capture);
    const std::optional<QString> text = m_env.capture ? m_env.capture->captureTextBeforeCursor() : std::nullopt;
    const bool fromAccessibility = m_env.capture && m_env.capture->lastContextWasFromAccessibility();
    const AutoCompleteRules::GateResult gate = AutoCompleteRules::gate(text, fromAccessibility);
    if (gate.stop != AutoCompleteRules::GateResult::Stop::none) {
        AutoCompleteLog::log(gate.logLine());
        return;
    }
    if (*text == m_lastContext && m_isActive && !m_currentSuggestion.isEmpty())
        return;
    m_lastContext = *text;
    const QString buffer = m_env.monitor ? m_env.monitor->keystrokeBuffer() : QString();
    const int sinceClick = m_env.monitor ? m_env.monitor->charsSinceClick() : 0;
    m_contextTail = sinceClick > 0 && !buffer.isEmpty() ? buffer.back() : text->back();

    const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
    m_currentAppBundleId = app ? std::optional<QString>(app->bundleId) : std::nullopt;
    const Inputs in = m_env.inputs ? m_env.inputs() : Inputs{};
    if (m_currentAppBundleId && !m_currentAppBundleId->isEmpty() && in.excludedAppBundleIds.contains(*m_currentAppBundleId)) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: app '%1' is in user exclusion list, skipping").arg(*m_currentAppBundleId));
        return;
    }
    const double now = m_clock.monotonicSeconds();
    if (!m_lastProfileRebuild || now - *m_lastProfileRebuild > 300) {
        if (m_env.rebuildWritingProfile)
            m_env.rebuildWritingProfile();
        m_lastProfileRebuild = now;
    }
    if (blockedForApp(app, true)) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: disabled for current app by compatibility profile"));
        return;
    }
    if (m_env.panel)
        m_env.panel->setCurrentStyle(AutoCompleteStyle::ghostText);

    cancelGenerationTask();
    auto task = std::make_shared<Task>();
    m_generationTask = task;
    const quint64 epoch = m_generationEpoch;
    if (const auto rest = m_cache.continuation(*text, m_generationEpoch)) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: serving cached continuation (%1 chars)").arg(scalars(*rest).size()),
                             Level::info);
        if (task->cancelled || epoch != m_generationEpoch)
            return;
        showSuggestion(*rest, 1, epoch, false, task, [](bool) {});
        return;
    }
    generate(*text, false, epoch, false, task);
}

void AutoCompleteEngine::generate(const QString& context, bool fromDictation, quint64 epoch, bool skipEpochCheck,
                                  std::shared_ptr<Task> task)
{
    const Inputs in = m_env.inputs ? m_env.inputs() : Inputs{};
    // No back end can answer without a downloaded base model or a chosen model.
    if (in.selectedLLMModel.isEmpty() && !in.baseModelDownloaded)
        return;
    if (!m_env.generate)
        return;
    const quint64 sequence = ++m_generationSequence;
    setGenerating(true);
    AutoCompleteLog::log(QStringLiteral("Auto-complete: generating from %1 context (%2 chars)")
                             .arg(fromDictation ? QStringLiteral("dictation") : QStringLiteral("typing"))
                             .arg(scalars(context).size()),
                         Level::info);
    const double start = m_clock.monotonicSeconds();
    m_env.generate(context, fromDictation, m_currentAppBundleId, [=, this, alive = m_alive](QString g) {
        if (!*alive)
            return;
        m_lastGenerationLatency = m_clock.monotonicSeconds() - start;
        if (!g.isEmpty())
            m_cache.store(context, g, skipEpochCheck ? m_generationEpoch : epoch);
        const auto finish = [this, sequence] {
            if (m_generationSequence == sequence)
                setGenerating(false);
        };
        if (task && task->cancelled)
            return finish();
        if (!skipEpochCheck && epoch != m_generationEpoch) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: discarding stale suggestion (focus changed during generation)"));
            return finish();
        }
        if (g.isEmpty()) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: no suggestion shown (reason: %1)")
                                     .arg(m_env.lastSuppressionReason ? m_env.lastSuppressionReason() : QStringLiteral("none")),
                                 Level::info);
            return finish();
        }
        const std::optional<double> since = m_lastAcceptedAt ? std::optional<double>(m_clock.monotonicSeconds() - *m_lastAcceptedAt)
                                                             : std::nullopt;
        if (AutoCompleteRules::isAcceptanceEcho(g, m_lastAcceptedText, since)) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: discarding stale acceptance echo (%1 chars)").arg(scalars(trimmed(g)).size()));
            return finish();
        }
        if (fromDictation) {
            // A dictation answer is shown in the app in front at show time: the same rules as typing.
            const auto app = m_env.frontApp ? m_env.frontApp() : std::nullopt;
            const Inputs now = m_env.inputs ? m_env.inputs() : Inputs{};
            if (blockedForApp(app, true) || now.excludedAppBundleIds.contains(app->bundleId)
                || (m_env.capture && m_env.capture->isFocusedFieldSecure())) {
                AutoCompleteLog::log(QStringLiteral("Auto-complete: dictation suggestion not shown (app excluded, disabled or password field)"));
                return finish();
            }
        }
        showSuggestion(g, 0, epoch, skipEpochCheck, task, [this, g, finish](bool shown) {
            if (shown)
                AutoCompleteLog::log(QStringLiteral("Auto-complete: suggestion ready (%1 chars)").arg(scalars(g).size()), Level::success);
            finish();
        });
    });
}

void AutoCompleteEngine::showSuggestion(const QString& text, int wordsAccepted, quint64 epoch, bool skipEpochCheck,
                                        std::shared_ptr<Task> task, std::function<void(bool)> done)
{
    const quint64 keys = m_keySequence;
    const auto place = [=, this, alive = m_alive](std::optional<QPointF> p) {
        if (!*alive)
            return;
        if ((task && task->cancelled) || (task && keys != m_keySequence))
            return done(false);
        if (!skipEpochCheck && epoch != m_generationEpoch) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: discarding suggestion (focus changed while anchoring)"));
            return done(false);
        }
        if (m_env.capture)
            m_detectedFontSize = m_env.capture->lastFontSize;
        const CursorPositionSource source = m_env.capture ? m_env.capture->lastCursorPositionSource : CursorPositionSource::none;
        if (source == CursorPositionSource::none && !p) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: no caret position; skipping overlay"));
            setSuggestion(QString());
            setActive(false);
            return done(false);
        }
        std::optional<QPointF> anchor = p;
        if (!anchor && m_env.capture && m_env.capture->lastFocusedElementFrame)
            anchor = m_env.capture->lastFocusedElementFrame->topLeft();
        if (!anchor) {
            AutoCompleteLog::log(QStringLiteral("Auto-complete: no overlay anchor available"));
            setSuggestion(QString());
            setActive(false);
            return done(false);
        }
        setSuggestion(text);
        m_wordsAccepted = wordsAccepted;
        setActive(true);
        if (m_env.panel)
            m_env.panel->setLastCursorPosition(*anchor);
        m_localAdvancesSinceRepin = 0;
        m_lastLocalAdvanceEndedAtSpace = false;
        if (m_env.focusObserver)
            m_env.focusObserver->setCaretNotificationsEnabled(true);
        if (m_env.panel)
            m_env.panel->show();
        done(true);
    };
    if (m_env.caret)
        m_env.caret->getCursorPosition(true, place);
    else
        place(std::nullopt);
}

bool AutoCompleteEngine::showEmojiIfQuery()
{
    const Inputs in = m_env.inputs ? m_env.inputs() : Inputs{};
    if (in.emojiEnabled && m_env.emojiSuggest && m_env.monitor) {
        if (const auto emoji = m_env.emojiSuggest(lastCharacters(m_env.monitor->keystrokeBuffer(), 40))) {
            cancelGenerationTask();
            cancelDebounce();
            m_emojiQueryLength = emoji->second;
            setSuggestion(emoji->first);
            setActive(true);
            if (m_env.panel)
                m_env.panel->setCurrentStyle(AutoCompleteStyle::ghostText);
            if (m_env.focusObserver)
                m_env.focusObserver->setCaretNotificationsEnabled(true);
            const quint64 epoch = m_generationEpoch;
            if (m_env.caret)
                m_env.caret->getCursorPosition(false, [this, epoch, keys = m_keySequence, alive = m_alive](std::optional<QPointF> p) {
                    if (!*alive || m_emojiQueryLength <= 0 || epoch != m_generationEpoch || keys != m_keySequence)
                        return;
                    if (m_env.capture)
                        m_detectedFontSize = m_env.capture->lastFontSize;
                    if (p && m_env.panel)
                        m_env.panel->setLastCursorPosition(*p);
                    if (m_env.panel)
                        m_env.panel->show();
                });
            return true;
        }
    }
    if (m_emojiQueryLength > 0)
        dismissSuggestion();
    return false;
}

void AutoCompleteEngine::dismissSuggestion()
{
    setSuggestion(QString());
    m_wordsAccepted = 0;
    m_emojiQueryLength = 0;
    cancelDebounce();
    if (m_isActive) {
        setActive(false);
        if (m_env.panel)
            m_env.panel->hide();
    }
    if (m_env.focusObserver)
        m_env.focusObserver->setCaretNotificationsEnabled(false);
}

void AutoCompleteEngine::handleFocusChange()
{
    ++m_generationEpoch;
    if (m_env.capture)
        m_env.capture->invalidateCaches();
    AutoCompleteLog::log(QStringLiteral("Auto-complete: screen context cache invalidated (focus change)"));
    if (m_isActive || !m_currentSuggestion.isEmpty()) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: focused element/window changed, dismissing suggestion"));
        dismissSuggestion();
    }
}

void AutoCompleteEngine::handleCaretMove()
{
    if (!m_isActive || m_currentSuggestion.isEmpty())
        return;
    if (m_lastLocalAdvanceAt && m_clock.monotonicSeconds() - *m_lastLocalAdvanceAt < 0.15) {
        if (m_env.capture && m_env.capture->lastFontName)
            return;
        if (!(m_localAdvancesSinceRepin > 7 || m_lastLocalAdvanceEndedAtSpace))
            return;
    }
    if (!m_env.caret)
        return;
    const quint64 epoch = m_generationEpoch;
    m_env.caret->getCursorPosition(false, [this, epoch, keys = m_keySequence, alive = m_alive](std::optional<QPointF> p) {
        if (!*alive || !m_isActive || m_currentSuggestion.isEmpty() || epoch != m_generationEpoch || keys != m_keySequence)
            return;
        if (m_env.capture)
            m_detectedFontSize = m_env.capture->lastFontSize;
        if (p) {
            m_localAdvancesSinceRepin = 0;
            m_lastLocalAdvanceEndedAtSpace = false;
            if (m_env.panel) {
                m_env.panel->setLastCursorPosition(*p);
                m_env.panel->show();
            }
        }
    });
}

void AutoCompleteEngine::handleAppActivation(const std::optional<FrontApp>& app, bool isThisApp)
{
    if (!app || app->bundleId.isEmpty() || isThisApp)
        return;
    ++m_generationEpoch;
    if (m_currentAppBundleId && *m_currentAppBundleId != app->bundleId && (m_isActive || !m_currentSuggestion.isEmpty())) {
        AutoCompleteLog::log(QStringLiteral("Auto-complete: app switched %1 \u2192 %2, dismissing suggestion")
                                 .arg(*m_currentAppBundleId, app->bundleId));
        dismissSuggestion();
    }
    if (m_env.focusObserver && m_observingFocus)
        m_env.focusObserver->observe(app->pid);
}

void AutoCompleteEngine::handleTranscriptChange(const QString& transcript)
{
    const Inputs in = m_env.inputs ? m_env.inputs() : Inputs{};
    if (!in.isEnabled || !in.enableDuringDictation || !in.isListening || transcript.isEmpty()
        || splitWords(transcript).size() <= 1)
        return;
    generate(transcript, true, 0, true, nullptr);
}

void AutoCompleteEngine::prewarmModel()
{
    m_clock.singleShot(std::chrono::seconds(3), [this, alive = m_alive] {
        if (!*alive || !isEnabled())
            return;
        const Inputs in = m_env.inputs ? m_env.inputs() : Inputs{};
        const QString id = in.baseModelDownloaded ? QString::fromLatin1(SuggestionGenerator::baseModelId) : in.selectedLLMModel;
        if (id.isEmpty() || !m_env.prewarmModel || (m_env.isPrewarmable && !m_env.isPrewarmable(id)))
            return;
        const double start = m_clock.monotonicSeconds();
        m_env.prewarmModel(id, [this, start, alive](bool ok) {
            if (!*alive || !ok)
                return;
            AutoCompleteLog::log(QStringLiteral("Auto-complete: model prewarmed in %1ms")
                                     .arg((m_clock.monotonicSeconds() - start) * 1000.0, 0, 'f', 0),
                                 Level::info);
        });
    });
}

void AutoCompleteEngine::noteAccepted(const QString& text)
{
    m_lastAcceptedText = trimmed(text);
    m_lastAcceptedAt = m_clock.monotonicSeconds();
}

void AutoCompleteEngine::noteLocalAdvance(bool endedAtSpace)
{
    m_lastLocalAdvanceAt = m_clock.monotonicSeconds();
    ++m_localAdvancesSinceRepin;
    m_lastLocalAdvanceEndedAtSpace = endedAtSpace;
}


#include "moc_AutoCompleteEngine.cpp"
