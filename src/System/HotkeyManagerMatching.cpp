#include "System/HotkeyManager.h"

#include "Platform/SettingsStore.h"
#include "System/SettingsTable.h"

#include <QSet>

using namespace KeyCodes;

namespace {
// F1 to F20: the Globe bit is not compared for a dictation binding on one of these.
const QSet<quint16>& functionKeyCodes()
{
    static const QSet<quint16> codes{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    return codes;
}
}

// ---- matching ----------------------------------------------------------------------------------

bool HotkeyManager::containsRequiredModifiers(quint64 flags, quint64 modifiers)
{
    const quint64 required = modifiers & allModifierFlags;
    return (flags & required) == required;
}

quint64 HotkeyManager::heldByDictationKeys() const
{
    return (m_dictationModifiers | m_agentModifiers) & (sideModifierFlags | globeFlag);
}

bool HotkeyManager::stopModifiersMatch(quint64 flags) const
{
    const quint64 held = heldByDictationKeys() & ~m_stopModifiers;
    return ((flags & ~held) & sideModifierFlags) == (m_stopModifiers & sideModifierFlags);
}

bool HotkeyManager::sideModifiersMatchExactly(quint64 flags, quint64 modifiers)
{
    return (flags & sideModifierFlags) == (modifiers & sideModifierFlags);
}

bool HotkeyManager::dictationModifiersMatchExactly(quint64 flags) const
{
    if (!sideModifiersMatchExactly(flags, m_dictationModifiers))
        return false;
    if (functionKeyCodes().contains(m_dictationKeyCode))
        return true;
    return (flags & globeFlag) == (m_dictationModifiers & globeFlag);
}

bool HotkeyManager::dictationIsModifierStyle() const
{
    return m_dictationKeyCode == capsLockKey || m_dictationKeyCode == globeKey || m_dictationKeyCode == noKey;
}

bool HotkeyManager::handleKeyEvent(const KeyEvent& event)
{
    // Keys the app typed itself (dictated text, say) never trigger anything.
    if (event.postedByThisApp)
        return false;
    // Times wrap after 49 days: compare by their signed difference.
    if (m_captures > 0)
        return false;
    // A modifier pressed for the recorder counts like a key: it must not start a hold either.
    const bool press = event.type == KeyEvent::Type::keyDown || event.keyIsDown;
    if (press && event.time && m_ignoreKeyPressesUpTo && qint32(event.time - m_ignoreKeyPressesUpTo) <= 0)
        return false;
    return event.type == KeyEvent::Type::flagsChanged ? handleFlagsChanged(event) : handleKeyDown(event);
}

bool HotkeyManager::handleFlagsChanged(const KeyEvent& event)
{
    const quint64 flags = event.flags;
    if (event.keyCode == capsLockKey) {
        if (m_dictationKeyCode != capsLockKey)
            return false;
        m_source->clearCapsLock();
        const bool down = event.keyIsDown;
        if (down && !m_isDictationModifierPressed)
            dictationModifierPressed(event.time);
        else if (!down && m_isDictationModifierPressed)
            dictationModifierReleased(event.time);
        m_isDictationModifierPressed = down;
        return true;
    }

    if (containsRequiredModifiers(flags, m_agentModifiers)) {
        if (!m_isAgentModifierPressed) {
            log(QStringLiteral("Key event: Agent modifier PRESS detected (modifiers: ") + agentHotkeyDescription() + QStringLiteral(")"));
            m_isAgentModifierPressed = true;
            agentModifierPressed(event.time);
        }
        m_isAgentModifierPressed = true;
        if (agentIsModifierOnly() || isAgentSessionActive()) {
            m_isDictationModifierPressed = false;
            return false;
        }
    } else {
        if (m_isAgentModifierPressed) {
            log(QStringLiteral("Key event: Agent modifier RELEASE detected"));
            m_isAgentModifierPressed = false;
            agentModifierReleased(event.time);
        }
        m_isAgentModifierPressed = false;
    }

    if (m_dictationKeyCode == capsLockKey)
        return false;

    const bool held = containsRequiredModifiers(flags, m_dictationModifiers);
    if (held && dictationModifiersMatchExactly(flags)) {
        if (!m_isDictationModifierPressed) {
            log(QStringLiteral("Key event: Dictation modifier PRESS detected"));
            m_isDictationModifierPressed = true;
            dictationModifierPressed(event.time);
        }
    } else if (held) {
        if (!m_isDictationModifierPressed)
            cancelTimer(m_holdTimer);
    } else if (m_isDictationModifierPressed) {
        log(QStringLiteral("Key event: Dictation modifier RELEASE detected"));
        m_isDictationModifierPressed = false;
        dictationModifierReleased(event.time);
    }
    m_isDictationModifierPressed = held;
    return false;
}

bool HotkeyManager::handleKeyDown(const KeyEvent& event)
{
    const quint64 flags = event.flags;
    const quint16 key = event.keyCode;
    noteKeyDuringModifierHold();

    const bool arrow = key >= leftArrowKey && key <= upArrowKey;
    if ((key == tabKey || key == returnKey || key == escapeKey || arrow) && m_autoCompleteActive) {
        if (key == tabKey && !(flags & (controlFlag | commandFlag | optionFlag))) {
            emit acceptSuggestionRequested();
            return true;
        }
        if (key == escapeKey && !(flags & optionFlag)) {
            emit dismissSuggestionRequested();
            return true;
        }
        // The Right arrow is the keystroke monitor's: it takes the suggestion's next word.
        if (key == returnKey || (arrow && key != rightArrowKey))
            emit dismissSuggestionRequested();
    }

    if (key == m_agentKeyCode && !agentIsModifierOnly() && containsRequiredModifiers(flags, m_agentModifiers)) {
        // With agent mode off the key is left alone: it reaches the focused app (and may still
        // be another hotkey below).
        if (!isAgentModeEnabled()) {
            log(QStringLiteral("Agent mode is disabled in settings, ignoring hotkey"));
        } else {
            log(QStringLiteral("Key event: Agent hotkey (modifier+key) detected"));
            toggleAgentDictation();
            return true;
        }
    }
    if (m_dictationKeyCode != noKey && key == m_dictationKeyCode && containsRequiredModifiers(flags, m_dictationModifiers)
        && dictationModifiersMatchExactly(flags)) {
        log(QStringLiteral("Key event: Dictation hotkey (modifier+key) detected"));
        toggleDictation();
        return true;
    }
    if (key == m_readAloudKeyCode && sideModifiersMatchExactly(flags, m_readAloudModifiers)) {
        log(QStringLiteral("Key event: Read aloud hotkey detected"));
        log(QStringLiteral("Triggering read aloud"));
        emit readAloudRequested(true);
        return true;
    }
    if (key == m_stopKeyCode && stopModifiersMatch(flags) && m_processActive) {
        log(QStringLiteral("Key event: Stop hotkey detected - stopping active process"));
        log(QStringLiteral("Triggering stop all"));
        emit stopAllRequested();
        return true;
    }
    if (m_chatHotkeyEnabled && m_chatKeyCode != noKey && key == m_chatKeyCode && sideModifiersMatchExactly(flags, m_chatModifiers)) {
        log(QStringLiteral("Key event: AI chat hotkey detected"));
        log(QStringLiteral("Triggering AI chat mode"));
        emit chatDictationRequested();
        return true;
    }
    return false;
}

QList<KeyGrab> HotkeyManager::desiredGrabs() const
{
    QList<KeyGrab> grabs;
    auto add = [&](KeyGrab g) {
        if (g.keyCode == noKey || !keysymForKeyCode(g.keyCode))
            return;
        for (const KeyGrab& e : grabs)
            if (e.keyCode == g.keyCode && e.requiredFlags == g.requiredFlags && e.optionalFlags == g.optionalFlags)
                return;
        grabs.append(g);
    };
    const QString autoComplete = QStringLiteral("Auto-Complete");
    if (m_autoCompleteActive) {
        // Alt combinations are the window manager's here (Alt+Tab, Alt+Escape): a grab that
        // included them would be refused as a whole, and the suggestion keys with it.
        add({tabKey, 0, shiftFlag, autoComplete});
        add({escapeKey, 0, shiftFlag | controlFlag | commandFlag, autoComplete});
    }
    if (!agentIsModifierOnly() && m_agentKeyCode != globeKey && m_agentKeyCode != capsLockKey && isAgentModeEnabled())
        add({m_agentKeyCode, m_agentModifiers & allModifierFlags, sideModifierFlags, QStringLiteral("Agent")});
    // Caps Lock as the dictation key is not grabbed: a grab would hold the whole keyboard while
    // the key is down and swallow whatever is typed meanwhile. Its lock is switched off at each
    // change instead (handleFlagsChanged), which is what consuming it achieves.
    if (!dictationIsModifierStyle())
        add({m_dictationKeyCode, m_dictationModifiers & allModifierFlags, 0, QStringLiteral("Dictation")});
    add({m_readAloudKeyCode, m_readAloudModifiers & sideModifierFlags, 0, QStringLiteral("Read Aloud")});
    // The stop key is taken as it is and with the modifiers the dictation key, or the agent
    // key, holds down while pressed, so that Escape pressed while Right Ctrl is held never
    // reaches the app as well. Each is a grab of its own: a combination the window manager
    // holds (Alt+Escape) leaves the others taken.
    if (m_processActive) {
        const quint64 stop = m_stopModifiers & sideModifierFlags;
        add({m_stopKeyCode, stop, 0, QStringLiteral("Stop")});
        for (quint64 held : {m_dictationModifiers, m_agentModifiers}) {
            const quint64 with = stop | (held & (sideModifierFlags | globeFlag));
            if (with != stop)
                add({m_stopKeyCode, with, 0, QStringLiteral("Stop")});
        }
    }
    if (m_chatHotkeyEnabled)
        add({m_chatKeyCode, m_chatModifiers & sideModifierFlags, 0, QStringLiteral("AI Chat")});
    return grabs;
}

void HotkeyManager::beginCapture()
{
    if (m_captures++ > 0)
        return;
    cancelTimer(m_holdTimer);
    cancelTimer(m_agentHoldTimer);
    if (m_source && m_source->isRunning())
        m_source->setGrabs({}); // the conflicts found so far stay listed
    emit capturingChanged(true);
}

void HotkeyManager::endCapture(quint32 lastKeyTime)
{
    if (m_captures == 0)
        return;
    if (lastKeyTime && (!m_ignoreKeyPressesUpTo || qint32(lastKeyTime - m_ignoreKeyPressesUpTo) > 0))
        m_ignoreKeyPressesUpTo = lastKeyTime;
    if (--m_captures == 0) {
        updateGrabs();
        emit capturingChanged(false);
    }
}

void HotkeyManager::updateGrabs()
{
    if (!m_source || !m_source->isRunning() || m_captures > 0)
        return;
    m_grabRequest = m_source->setGrabs(desiredGrabs());
}

void HotkeyManager::grabsSet(quint64 request, const QList<KeyGrab>& conflicts)
{
    // Only the answer to the latest request counts: an earlier one is out of date, and the
    // let-go of a capture (or of a stop) keeps the conflicts found so far.
    if (request != m_grabRequest)
        return;
    m_grabRequest = 0;
    if (!m_source->isRunning())
        return;
    if (conflicts != m_grabConflicts) {
        for (const KeyGrab& g : conflicts)
            if (!m_grabConflicts.contains(g))
                log(QStringLiteral("Hotkey %1 (%2) is held by another program").arg(g.owner, hotkeyDisplayString(g.keyCode, g.requiredFlags)));
        m_grabConflicts = conflicts;
        emit conflictsChanged();
    }
}
