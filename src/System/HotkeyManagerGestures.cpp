#include "System/HotkeyManager.h"

#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "System/SettingsTable.h"

#include <algorithm>

using namespace KeyCodes;

namespace {
QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
}

// ---- hold, double press, toggle -------------------------------------------------------------

bool HotkeyManager::within(const std::optional<std::chrono::nanoseconds>& since, std::chrono::milliseconds window) const
{
    // Strict: an interval equal to the window does not count.
    return since && m_clock.monotonic() - *since < window;
}

void HotkeyManager::cancelTimer(quint64& id)
{
    if (id != 0)
        m_clock.cancel(id);
    id = 0;
}

bool HotkeyManager::heldPastThreshold(quint32 pressTime, quint32 releaseTime)
{
    // Server times wrap after 49 days: compare by their signed difference.
    return pressTime && releaseTime && qint32(releaseTime - pressTime) >= qint32(holdThreshold.count());
}

void HotkeyManager::dictationModifierPressed(quint32 time, bool anyStyle)
{
    if (!dictationIsModifierStyle() && !anyStyle)
        return;
    if (within(m_agentModeReleasedAt, agentModeCooldown)) {
        log(QStringLiteral("Skipping Direct mode - in Agent cooldown period"));
        return;
    }
    // The microphone opens now: the first word is said before the hold is recognised.
    emit dictationKeyPressed();
    if (within(m_lastDictationPressTime, doublePressThreshold)) {
        log(QStringLiteral("Double-press detected - toggling dictation"));
        m_lastDictationPressTime.reset();
        cancelTimer(m_holdTimer);
        toggleDictation();
        return;
    }
    m_lastDictationPressTime = m_clock.monotonic();
    if (m_dictationTriggerStyle == DictationTriggerStyle::doubleTap)
        return;
    log(QStringLiteral("Dictation modifier pressed - starting hold timer (0.15s)"));
    cancelTimer(m_holdTimer);
    m_holdPressTime = time;
    m_holdTimer = m_clock.singleShot(holdThreshold, [this] { dictationHoldTimerFired(); });
}

void HotkeyManager::dictationHoldTimerFired()
{
    m_holdTimer = 0;
    if (!m_isDictationModifierPressed) {
        log(QStringLiteral("Dictation modifier released before hold threshold"));
        return;
    }
    beginDictationHold();
}

void HotkeyManager::beginDictationHold()
{
    if (agentIsModifierOnly() && (m_isAgentModifierPressed || isAgentSessionActive())) {
        log(QStringLiteral("Agent mode active - skipping Dictation activation"));
        return;
    }
    if (m_isToggleMode) {
        if (dictationRunning())
            return;
        // The toggled dictation is over; the flag is stale and must not block this hold.
        m_isToggleMode = false;
    }
    log(QStringLiteral("HOLD DETECTED - Starting dictation!"));
    m_isHoldMode = true;
    setHotkeyActive(true);
    m_lastDictationActivationTime = m_clock.monotonic();
    emit startDictationRequested();
}

void HotkeyManager::dictationModifierReleased(quint32 time, bool anyStyle)
{
    if (!dictationIsModifierStyle() && !anyStyle)
        return;
    if (m_holdTimer != 0 && heldPastThreshold(m_holdPressTime, time)) {
        // Held long enough, but the release was handed over before the hold timer could fire:
        // the hold happened, and ends here.
        cancelTimer(m_holdTimer);
        log(QStringLiteral("Dictation modifier held past the hold threshold; its release arrived before the hold timer"));
        beginDictationHold();
    }
    log(QStringLiteral("Dictation modifier released (holdMode=%1, toggleMode=%2)").arg(boolText(m_isHoldMode), boolText(m_isToggleMode)));
    cancelTimer(m_holdTimer);
    if (m_isHoldMode && !m_isToggleMode) {
        log(QStringLiteral("Hold mode - stopping dictation on release"));
        m_isHoldMode = false;
        setHotkeyActive(false);
        emit stopDictationRequested();
        return;
    }
    emit dictationKeyPressEnded();
}

void HotkeyManager::noteKeyDuringModifierHold()
{
    if (!dictationIsModifierStyle() || !m_isDictationModifierPressed)
        return;
    m_lastDictationPressTime.reset();
    if (m_holdTimer != 0)
        emit dictationKeyPressEnded(); // a shortcut with the key, not a dictation
    cancelTimer(m_holdTimer);
    if (m_isHoldMode && !m_isToggleMode && within(m_lastDictationActivationTime, holdShortcutGrace)) {
        log(QStringLiteral("Key pressed right after hold start - treating as a shortcut, aborting dictation"));
        m_isHoldMode = false;
        setHotkeyActive(false);
        emit stopDictationRequested();
    }
}

void HotkeyManager::desktopDictationKey(bool down)
{
    if (down == m_desktopDictationDown)
        return; // the desktop repeats a held key
    m_desktopDictationDown = down;
    m_isDictationModifierPressed = down;
    // Times in milliseconds as the hold threshold counts them (0 stands for "unknown").
    const quint32 now = quint32(std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.monotonic()).count()) | 1u;
    log(QStringLiteral("Desktop shortcut: dictation key %1").arg(down ? QStringLiteral("down") : QStringLiteral("up")));
    if (down)
        dictationModifierPressed(now, true);
    else
        dictationModifierReleased(now, true);
}

void HotkeyManager::desktopAgentKey(bool down)
{
    if (down == m_desktopAgentDown)
        return; // the desktop repeats a held key
    m_desktopAgentDown = down;
    m_isAgentModifierPressed = down;
    const quint32 now = quint32(std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.monotonic()).count()) | 1u;
    log(QStringLiteral("Desktop shortcut: agent key %1").arg(down ? QStringLiteral("down") : QStringLiteral("up")));
    if (down)
        agentModifierPressed(now, true);
    else
        agentModifierReleased(now, true);
}

void HotkeyManager::desktopToggle(std::optional<std::chrono::milliseconds> launchedAt)
{
    using std::chrono::milliseconds;
    // A run that came to tell of is no held key's last one if another follows.
    cancelTimer(m_desktopToggleTakenForRepeat);
    const milliseconds pace = m_desktopToggleRepeatGap;
    const milliseconds window = std::clamp(3 * pace, desktopToggleRepeatWindow, desktopToggleRepeatWindowMax);
    bool repeat = false;
    std::optional<milliseconds> apart;
    if (launchedAt && m_lastDesktopToggleLaunch) {
        apart = *launchedAt > *m_lastDesktopToggleLaunch ? *launchedAt - *m_lastDesktopToggleLaunch : *m_lastDesktopToggleLaunch - *launchedAt;
        repeat = *apart < window;
    } else {
        if (m_lastDesktopToggle)
            apart = std::chrono::duration_cast<milliseconds>(m_clock.monotonic() - *m_lastDesktopToggle);
        repeat = within(m_lastDesktopToggle, window);
    }
    // After a lone run (no repeats yet), one that comes sooner than the desktop's repeat delay
    // would let the held key's first repeat come is the user's next press; a busy desktop that
    // queued a held key's runs starts them closer together than a person presses twice. Only a
    // press that would start the next dictation: a dictation stopped a moment after the press
    // that started it is nobody's wish, where a busy desktop starts that press's first repeat
    // late, as soon as that.
    if (repeat && pace == milliseconds(0) && apart && *apart >= desktopToggleQuickPress && *apart < desktopToggleFirstRepeat
        && !m_lastToggleStarted && m_desktopRepeatsAfterDelay) {
        log(QStringLiteral("Desktop shortcut run again %1 ms after a lone run: a new press").arg(apart->count()));
        repeat = false;
    }
    m_desktopToggleRepeatGap = repeat && apart ? *apart : milliseconds(0);
    m_lastDesktopToggle = m_clock.monotonic();
    if (launchedAt && (!m_lastDesktopToggleLaunch || *launchedAt > *m_lastDesktopToggleLaunch))
        m_lastDesktopToggleLaunch = launchedAt;
    if (repeat) {
        log(QStringLiteral("Desktop shortcut repeated while held (%1 ms after the last run); ignored").arg(apart ? apart->count() : -1));
        // A run off the held key's pace (its first repeat, or one after a pause) that would have
        // started a dictation may have been the user's next press: unless the key's runs go on,
        // the user is told that no dictation started.
        const bool keepsPace = apart && *apart < std::max(3 * pace, desktopToggleQuickPress);
        if (!keepsPace && m_dictation != DictationActivity::listening)
            m_desktopToggleTakenForRepeat = m_clock.singleShot(std::clamp(3 * apart.value_or(milliseconds(0)), desktopToggleRepeatWindow,
                                                                          desktopToggleRepeatWindowMax), [this] {
                m_desktopToggleTakenForRepeat = 0;
                if (m_dictation == DictationActivity::listening)
                    return;
                log(QStringLiteral("Desktop shortcut run taken for the held key, and no run followed; the user is told"));
                emit noticeRequested(QStringLiteral("Quorvel took that press of the dictation shortcut for the key still being held down, so no "
                                                    "dictation started. Press it again to dictate."));
            });
        return;
    }
    if (apart)
        log(QStringLiteral("Desktop shortcut pressed %1 ms after the last run").arg(apart->count()));
    toggleDictation();
}

void HotkeyManager::toggleDictation()
{
    // Only a dictation still listening is stopped: one being recognised or typed is over for the
    // user, and a press now starts the next (it goes in after that one).
    if (m_dictation == DictationActivity::listening) {
        log(QStringLiteral("Toggle: Stopping dictation"));
        m_isToggleMode = false;
        m_isHoldMode = false;
        setHotkeyActive(false);
        // The app's state reaches this thread later; a press that comes before it (the user
        // starting the next dictation at once) is a start, not this dictation's stop again.
        m_dictation = DictationActivity::processing;
        m_lastToggleStarted = false;
        emit stopDictationRequested();
    } else {
        log(QStringLiteral("Toggle: Starting dictation (toggle mode)"));
        m_lastToggleStarted = true;
        m_isToggleMode = true;
        m_isHoldMode = false;
        setHotkeyActive(true);
        emit startDictationRequested();
    }
}

void HotkeyManager::agentModifierPressed(quint32 time, bool anyStyle)
{
    if (!isAgentModeEnabled()) {
        log(QStringLiteral("Agent mode is disabled in settings, ignoring hotkey"));
        return;
    }
    if (!anyStyle && !agentIsModifierOnly()) {
        log(QStringLiteral("Agent uses modifier+key hotkey - skipping modifier-only activation"));
        return;
    }
    emit dictationKeyPressed(); // as for the dictation key: the microphone opens at the press
    if (within(m_lastAgentPressTime, doublePressThreshold)) {
        log(QStringLiteral("Agent double-press detected - toggling Agent dictation"));
        m_lastAgentPressTime.reset();
        cancelTimer(m_agentHoldTimer);
        toggleAgentDictation();
        return;
    }
    m_lastAgentPressTime = m_clock.monotonic();
    if (m_agentTriggerStyle != DictationTriggerStyle::hold)
        return;
    log(QStringLiteral("Agent modifier pressed - starting hold timer (0.15s)"));
    cancelTimer(m_holdTimer);
    m_isHoldMode = false;
    m_isDictationModifierPressed = false;
    cancelTimer(m_agentHoldTimer);
    m_agentHoldPressTime = time;
    m_agentHoldTimer = m_clock.singleShot(holdThreshold, [this] { agentHoldTimerFired(); });
}

void HotkeyManager::agentHoldTimerFired()
{
    m_agentHoldTimer = 0;
    if (!m_isAgentModifierPressed) {
        log(QStringLiteral("Agent modifier released before hold threshold"));
        return;
    }
    beginAgentHold();
}

void HotkeyManager::beginAgentHold()
{
    log(QStringLiteral("AGENT HOLD DETECTED - Starting Agent mode dictation!"));
    m_isAgentHoldMode = true;
    setHotkeyActive(true);
    emit startAgentDictationRequested();
}

void HotkeyManager::agentModifierReleased(quint32 time, bool anyStyle)
{
    if (!anyStyle && !agentIsModifierOnly())
        return;
    // With agent mode off the combination does nothing at all, not even the cool-down that
    // would swallow a dictation press right after it.
    if (!isAgentModeEnabled() && !m_isAgentHoldMode)
        return;
    if (m_agentHoldTimer != 0 && heldPastThreshold(m_agentHoldPressTime, time)) {
        // As for the dictation key: held long enough, released before the timer could fire.
        cancelTimer(m_agentHoldTimer);
        log(QStringLiteral("Agent modifier held past the hold threshold; its release arrived before the hold timer"));
        beginAgentHold();
    }
    log(QStringLiteral("Agent modifier released (agentHoldMode=%1)").arg(boolText(m_isAgentHoldMode)));
    m_agentModeReleasedAt = m_clock.monotonic();
    cancelTimer(m_agentHoldTimer);
    // Only a hold ends at the release; an agent dictation toggled on runs until toggled off.
    if (!m_isAgentHoldMode)
        emit dictationKeyPressEnded();
    if (m_isAgentHoldMode) {
        log(QStringLiteral("Agent hold mode - stopping dictation on release"));
        m_isAgentHoldMode = false;
        setHotkeyActive(false);
        emit stopDictationRequested();
    }
}

void HotkeyManager::toggleAgentDictation()
{
    if (!isAgentModeEnabled()) {
        log(QStringLiteral("Agent mode is disabled in settings, ignoring hotkey"));
        return;
    }
    if (dictationRunning()) {
        log(QStringLiteral("Agent toggle: Stopping agent dictation"));
        m_isAgentHoldMode = false;
        m_isAgentToggleMode = false;
        setHotkeyActive(false);
        emit stopDictationRequested();
    } else {
        log(QStringLiteral("Agent toggle: Starting agent dictation (toggle mode)"));
        m_isAgentToggleMode = true;
        setHotkeyActive(true);
        emit startAgentDictationRequested();
    }
}
