#include "System/HotkeyManager.h"

#include "Platform/ShortcutText.h"

#include "Base/DebugConsole.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "System/SettingsTable.h"
#include "Platform/SharedRegistry.h"
#include "Platform/StdoutLog.h"
#include "Platform/X11KeyEventSource.h"

#include <QSet>

using namespace KeyCodes;

namespace {

// The event mask the original tap used (key down and flags changed); kept for the log line.
constexpr int kTapEventMask = 0x1400;

// F1 to F20: the Globe bit is not compared for a dictation binding on one of these.
const QSet<quint16>& functionKeyCodes()
{
    static const QSet<quint16> codes{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    return codes;
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

std::optional<quint16> storedKeyCode(SettingsStore& s, const Setting<qint64>& key)
{
    const auto v = s.lookup(key);
    if (!v || *v < 0 || *v > 65535)
        return std::nullopt;
    return quint16(*v);
}

std::optional<quint64> storedModifiers(SettingsStore& s, const Setting<qint64>& key)
{
    const auto v = s.lookup(key);
    if (!v || *v < 0)
        return std::nullopt;
    return quint64(*v);
}
}

// ---- creation -------------------------------------------------------------------------------

HotkeyManager::HotkeyManager(SettingsStore& settings) : HotkeyManager(settings, Clock::shared()) {}

HotkeyManager::HotkeyManager(SettingsStore& settings, Clock& clock, std::unique_ptr<KeyEventSource> source, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock)
    , m_source(source ? std::move(source) : std::make_unique<X11KeyEventSource>())
{
    connect(m_source.get(), &KeyEventSource::keyEvent, this, [this](const KeyEvent& e) { handleKeyEvent(e); });
    connect(m_source.get(), &KeyEventSource::mediaKeyDown, this,
            [this](int type) { log(QStringLiteral("Media key down: type=%1").arg(type)); });
    connect(&m_settings, &SettingsStore::changed, this, [this](const QString& key) {
        if (key == Settings::agentModeEnabled.key) {
            updateGrabs();
            emit conflictsChanged();
        }
    });
    log(QStringLiteral("Initialized"));
}

HotkeyManager::~HotkeyManager()
{
    cancelTimer(m_holdTimer);
    cancelTimer(m_agentHoldTimer);
    if (m_source)
        m_source->stop();
}

HotkeyManager& HotkeyManager::shared()
{
    return SharedRegistry::get<HotkeyManager>([] { return std::make_unique<HotkeyManager>(SettingsStore::shared()); });
}

void HotkeyManager::log(const QString& message)
{
    StdoutLog::line(QStringLiteral("HotkeyManager"), message);
    DebugConsole::shared().log(message, DebugConsole::LogLevel::debug, QStringLiteral("Hotkey"));
    emit messageLogged(message);
}

QString HotkeyManager::rawValue(DictationTriggerStyle style)
{
    return style == DictationTriggerStyle::hold ? QStringLiteral("hold") : QStringLiteral("doubleTap");
}

std::optional<HotkeyManager::DictationTriggerStyle> HotkeyManager::triggerStyleFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("hold"))
        return DictationTriggerStyle::hold;
    if (raw == QLatin1String("doubleTap"))
        return DictationTriggerStyle::doubleTap;
    return std::nullopt;
}

// ---- start-up and tear-down -------------------------------------------------------------------

void HotkeyManager::setupHotkeys()
{
    log(QStringLiteral("setupHotkeys() called"));
    // The stored bindings are loaded whether or not the keyboard can be watched: the settings
    // screens show them and the app-state wiring (stop hotkey) must not depend on it.
    loadHotkeys();
    stopMonitoring();
    if (!m_source->start()) {
        m_unavailableReason = m_source->problem();
        log(QStringLiteral("ERROR: Accessibility permission NOT granted"));
        log(QStringLiteral("Global hotkeys unavailable: ") + m_unavailableReason);
        emit availabilityChanged();
        return;
    }
    m_unavailableReason.clear();
    log(QStringLiteral("Accessibility permission confirmed"));
    log(QStringLiteral("Creating event tap with mask: %1").arg(kTapEventMask));
    log(QStringLiteral("SUCCESS: CGEvent tap created and enabled"));
    log(QStringLiteral("Dictation hotkey: ") + dictationHotkeyDescription());
    log(QStringLiteral("Agent hotkey: ") + agentHotkeyDescription());
    updateGrabs();
    emit availabilityChanged();
}

void HotkeyManager::stopMonitoring()
{
    if (m_source->isRunning())
        m_source->stop();
    if (!m_grabConflicts.isEmpty()) {
        m_grabConflicts.clear();
        emit conflictsChanged();
    }
    cancelTimer(m_holdTimer);
    cancelTimer(m_agentHoldTimer);
}

bool HotkeyManager::isMonitoring() const { return m_source->isRunning(); }

// ---- bindings ---------------------------------------------------------------------------------

void HotkeyManager::storeDictation()
{
    m_settings.set(Settings::dictationKeyCode, m_dictationKeyCode);
    m_settings.set(Settings::dictationModifiers, qint64(m_dictationModifiers));
    m_settings.set(Settings::dictationTriggerStyle, rawValue(m_dictationTriggerStyle));
}

void HotkeyManager::storeAgent()
{
    m_settings.set(Settings::agentKeyCode, m_agentKeyCode);
    m_settings.set(Settings::agentModifiers, qint64(m_agentModifiers));
    m_settings.set(Settings::agentTriggerStyle, rawValue(m_agentTriggerStyle));
}

void HotkeyManager::bindingsUpdated(const QString& logLine)
{
    emit bindingsChanged();
    if (!logLine.isEmpty())
        log(logLine);
    updateGrabs();
    emit conflictsChanged();
}

void HotkeyManager::storeBinding(quint16& key, quint64& modifiers, quint16 newKey, quint64 newModifiers,
                                 const Setting<qint64>& keySetting, const Setting<qint64>& modifiersSetting)
{
    key = newKey;
    modifiers = newModifiers;
    m_settings.set(keySetting, newKey);
    m_settings.set(modifiersSetting, qint64(newModifiers));
}

void HotkeyManager::updateDictationHotkey(quint16 keyCode, quint64 modifiers, DictationTriggerStyle style)
{
    m_dictationKeyCode = keyCode;
    m_dictationModifiers = modifiers;
    m_dictationTriggerStyle = style;
    storeDictation();
    bindingsUpdated(QStringLiteral("Updated dictation hotkey to: ") + dictationHotkeyDescription());
}

void HotkeyManager::updateAgentHotkey(quint16 keyCode, quint64 modifiers, DictationTriggerStyle style)
{
    m_agentKeyCode = keyCode;
    m_agentModifiers = modifiers;
    m_agentTriggerStyle = style;
    storeAgent();
    bindingsUpdated(QStringLiteral("Updated agent hotkey to: ") + agentHotkeyDescription());
}

void HotkeyManager::updateReadAloudHotkey(quint16 keyCode, quint64 modifiers)
{
    if (keyCode == noKey) {
        keyCode = defaultReadAloudKeyCode;
        modifiers = defaultReadAloudModifiers;
    }
    storeBinding(m_readAloudKeyCode, m_readAloudModifiers, keyCode, modifiers, Settings::readAloudKeyCode, Settings::readAloudModifiers);
    bindingsUpdated(QStringLiteral("Updated read aloud hotkey to: ") + hotkeyDisplayString(keyCode, modifiers));
}

void HotkeyManager::updateStopHotkey(quint16 keyCode, quint64 modifiers)
{
    if (keyCode == noKey) {
        keyCode = defaultStopKeyCode;
        modifiers = defaultStopModifiers;
    }
    storeBinding(m_stopKeyCode, m_stopModifiers, keyCode, modifiers, Settings::stopKeyCode, Settings::stopModifiers);
    bindingsUpdated(QStringLiteral("Updated stop hotkey to: ") + hotkeyDisplayString(keyCode, modifiers));
}

void HotkeyManager::updateChatHotkey(quint16 keyCode, quint64 modifiers)
{
    storeBinding(m_chatKeyCode, m_chatModifiers, keyCode, modifiers, Settings::chatKeyCode, Settings::chatModifiers);
    bindingsUpdated(QStringLiteral("Updated AI chat hotkey to: ") + hotkeyDisplayString(keyCode, modifiers));
}

void HotkeyManager::setChatHotkeyEnabled(bool enabled)
{
    m_chatHotkeyEnabled = enabled;
    m_settings.set(Settings::chatHotkeyEnabled, enabled);
    bindingsUpdated({});
}

void HotkeyManager::loadHotkeys()
{
    if (auto v = storedKeyCode(m_settings, Settings::dictationKeyCode))
        m_dictationKeyCode = *v;
    if (auto v = storedModifiers(m_settings, Settings::dictationModifiers))
        m_dictationModifiers = *v;
    if (auto s = m_settings.lookup(Settings::dictationTriggerStyle))
        if (auto style = triggerStyleFromRawValue(*s))
            m_dictationTriggerStyle = *style;

    if (auto v = storedKeyCode(m_settings, Settings::agentKeyCode)) {
        m_agentKeyCode = *v;
        log(QStringLiteral("Loaded agentKeyCode from UserDefaults: %1").arg(*v));
    } else {
        log(QStringLiteral("No saved agentKeyCode, using default: modifier-only"));
    }
    if (auto s = m_settings.lookup(Settings::agentTriggerStyle))
        if (auto style = triggerStyleFromRawValue(*s))
            m_agentTriggerStyle = *style;
    if (auto v = storedModifiers(m_settings, Settings::agentModifiers)) {
        m_agentModifiers = *v;
        log(QStringLiteral("Loaded agentModifiers from UserDefaults: %1").arg(*v));
    } else {
        log(QStringLiteral("No saved agentModifiers, using default: [.maskAlternate, .maskShift] = %1").arg(defaultAgentModifiers));
    }
    if (m_agentKeyCode == 8 && m_agentModifiers == optionFlag) {
        log(QStringLiteral("WARNING: Agent hotkey appears corrupted (shows Option+C which is Chat hotkey), resetting to default"));
        resetAgentHotkey();
    }

    if (auto v = storedKeyCode(m_settings, Settings::readAloudKeyCode))
        m_readAloudKeyCode = *v;
    if (auto v = storedModifiers(m_settings, Settings::readAloudModifiers))
        m_readAloudModifiers = *v;
    if (auto v = storedKeyCode(m_settings, Settings::stopKeyCode))
        m_stopKeyCode = *v;
    if (auto v = storedModifiers(m_settings, Settings::stopModifiers))
        m_stopModifiers = *v;
    if (auto v = storedKeyCode(m_settings, Settings::chatKeyCode))
        m_chatKeyCode = *v;
    if (auto v = storedModifiers(m_settings, Settings::chatModifiers))
        m_chatModifiers = *v;
    if (auto v = m_settings.lookup(Settings::chatHotkeyEnabled))
        m_chatHotkeyEnabled = *v;

    log(QStringLiteral("Loaded hotkeys - Dictation: ") + dictationHotkeyDescription() + QStringLiteral(", Agent: ")
        + agentHotkeyDescription());
    log(QStringLiteral("Agent modifiers raw value: %1, contains Fn: %2, contains Shift: %3")
            .arg(m_agentModifiers)
            .arg(boolText(m_agentModifiers & globeFlag), boolText(m_agentModifiers & shiftFlag)));
    bindingsUpdated({});
}

void HotkeyManager::resetAgentHotkey()
{
    m_agentKeyCode = defaultAgentKeyCode;
    m_agentModifiers = defaultAgentModifiers;
    m_agentTriggerStyle = DictationTriggerStyle::hold;
    storeAgent();
    emit bindingsChanged();
    log(QStringLiteral("Reset agent hotkey to default: ") + agentHotkeyDescription());
}

bool HotkeyManager::isAgentModeEnabled() const { return m_settings.value(Settings::agentModeEnabled); }

// ---- descriptions ----------------------------------------------------------------------------

QString HotkeyManager::modifierSymbols(quint64 modifiers)
{
    const QString s = ShortcutText::modifiers(modifiers);
    return s.isEmpty() ? QStringLiteral("None") : s;
}

QString HotkeyManager::keyName(quint16 keyCode) { return ShortcutText::keyName(keyCode); }

QString HotkeyManager::hotkeyDisplayString(quint16 keyCode, quint64 modifiers)
{
    return ShortcutText::combination(keyCode, modifiers & allModifierFlags);
}

QString HotkeyManager::readAloudHotkeyDescription() const { return hotkeyDisplayString(m_readAloudKeyCode, m_readAloudModifiers); }

QString HotkeyManager::dictationHotkeyDescription() const
{
    QString base;
    if (m_dictationKeyCode == capsLockKey)
        base = ShortcutText::keyName(capsLockKey);
    else if (m_dictationKeyCode == noKey || m_dictationKeyCode == globeKey)
        base = modifierSymbols(m_dictationModifiers);
    else
        return hotkeyDisplayString(m_dictationKeyCode, m_dictationModifiers) + QStringLiteral(" (toggle)");
    if (m_dictationTriggerStyle == DictationTriggerStyle::doubleTap)
        return base + QStringLiteral(" (double-tap)");
    return base + QStringLiteral(" (hold/2x)");
}

QString HotkeyManager::agentHotkeyDescription() const
{
    if (m_agentKeyCode == noKey || m_agentKeyCode == globeKey) {
        const QString base = modifierSymbols(m_agentModifiers);
        if (m_agentTriggerStyle == DictationTriggerStyle::doubleTap)
            return base + QStringLiteral(" (double-tap)");
        return base + QStringLiteral(" (hold)");
    }
    return hotkeyDisplayString(m_agentKeyCode, m_agentModifiers) + QStringLiteral(" (toggle)");
}

QStringList HotkeyManager::hotkeyConflicts() const
{
    QList<Binding> bindings{
        {QStringLiteral("Dictation"), m_dictationKeyCode, m_dictationModifiers, dictationHotkeyDescription()},
        {QStringLiteral("Read Aloud"), m_readAloudKeyCode, m_readAloudModifiers, hotkeyDisplayString(m_readAloudKeyCode, m_readAloudModifiers)},
        {QStringLiteral("Stop"), m_stopKeyCode, m_stopModifiers, hotkeyDisplayString(m_stopKeyCode, m_stopModifiers)},
    };
    const bool agentEnabled = isAgentModeEnabled();
    if (agentEnabled)
        bindings.append({QStringLiteral("Agent"), m_agentKeyCode, m_agentModifiers, agentHotkeyDescription()});
    if (m_chatHotkeyEnabled)
        bindings.append({QStringLiteral("AI Chat"), m_chatKeyCode, m_chatModifiers, hotkeyDisplayString(m_chatKeyCode, m_chatModifiers)});

    QStringList warnings;
    constexpr quint64 compared = 0x9e0000;
    for (int i = 0; i < bindings.size(); ++i)
        for (int j = i + 1; j < bindings.size(); ++j)
            if (bindings[i].keyCode == bindings[j].keyCode
                && (bindings[i].modifiers & compared) == (bindings[j].modifiers & compared))
                warnings.append(bindings[i].name + QStringLiteral(" and ") + bindings[j].name + QStringLiteral(" both use ")
                                + bindings[i].display + QStringLiteral(". Only one of them will fire."));
    if (m_agentKeyCode == noKey && agentEnabled)
        if (auto w = agentHotkeyWarning(m_agentKeyCode, m_agentModifiers); w && !warnings.contains(*w))
            warnings.append(*w);
    // Combinations another program has grabbed: both programs react to them.
    for (const KeyGrab& g : m_grabConflicts) {
        const QString text = g.owner + QStringLiteral(" (") + hotkeyDisplayString(g.keyCode, g.requiredFlags)
            + QStringLiteral(") is already taken by another program, so it also reaches that program. Choose another shortcut.");
        if (!warnings.contains(text))
            warnings.append(text);
    }
    return warnings;
}

std::optional<QString> HotkeyManager::agentHotkeyWarning(quint16 keyCode, quint64 modifiers) const
{
    if (keyCode == noKey && modifiers == m_dictationModifiers)
        return QStringLiteral("This is the same as your Dictation hotkey. Agent mode would always override dictation.");
    return std::nullopt;
}

// ---- published state and app state --------------------------------------------------------

void HotkeyManager::setHotkeyActive(bool active)
{
    if (m_dictationHotkeyPressed != active) {
        m_dictationHotkeyPressed = active;
        emit dictationHotkeyPressedChanged(active);
    }
    if (m_isHotkeyActive != active) {
        m_isHotkeyActive = active;
        emit isHotkeyActiveChanged(active);
    }
}

void HotkeyManager::setAppStateValues(DictationActivity dictation, bool isListening, bool isReading, bool isGeneratingAudio)
{
    const bool wasRunning = dictationRunning();
    m_dictation = dictation;
    // A dictation that ended, whatever ended it (the stop hotkey, the app's own controls, an
    // error), ends the hotkey session too; otherwise a stale toggle flag would block holds.
    if (wasRunning && !dictationRunning() && (m_isToggleMode || m_isHoldMode || isAgentSessionActive())) {
        log(QStringLiteral("Dictation ended - clearing hotkey session state"));
        m_isToggleMode = false;
        m_isHoldMode = false;
        m_isAgentHoldMode = false;
        m_isAgentToggleMode = false;
        setHotkeyActive(false);
    }
    const bool active = dictation != DictationActivity::idle || isListening || isReading || isGeneratingAudio;
    if (active != m_processActive) {
        m_processActive = active;
        updateGrabs();
    }
}

void HotkeyManager::setAutoCompleteActive(bool active)
{
    if (active == m_autoCompleteActive)
        return;
    m_autoCompleteActive = active;
    updateGrabs();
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
            log(QStringLiteral("CGEvent: Agent modifier PRESS detected (modifiers: ") + agentHotkeyDescription() + QStringLiteral(")"));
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
            log(QStringLiteral("CGEvent: Agent modifier RELEASE detected"));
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
            log(QStringLiteral("CGEvent: Dictation modifier PRESS detected"));
            m_isDictationModifierPressed = true;
            dictationModifierPressed(event.time);
        }
    } else if (held) {
        if (!m_isDictationModifierPressed)
            cancelTimer(m_holdTimer);
    } else if (m_isDictationModifierPressed) {
        log(QStringLiteral("CGEvent: Dictation modifier RELEASE detected"));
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
            log(QStringLiteral("CGEvent: Agent hotkey (modifier+key) detected"));
            toggleAgentDictation();
            return true;
        }
    }
    if (m_dictationKeyCode != noKey && key == m_dictationKeyCode && containsRequiredModifiers(flags, m_dictationModifiers)
        && dictationModifiersMatchExactly(flags)) {
        log(QStringLiteral("CGEvent: Dictation hotkey (modifier+key) detected"));
        toggleDictation();
        return true;
    }
    if (key == m_readAloudKeyCode && sideModifiersMatchExactly(flags, m_readAloudModifiers)) {
        log(QStringLiteral("CGEvent: Read aloud hotkey detected"));
        log(QStringLiteral("Triggering read aloud"));
        emit readAloudRequested(true);
        return true;
    }
    if (key == m_stopKeyCode && stopModifiersMatch(flags) && m_processActive) {
        log(QStringLiteral("CGEvent: Stop hotkey detected - stopping active process"));
        log(QStringLiteral("Triggering stop all"));
        emit stopAllRequested();
        return true;
    }
    if (m_chatHotkeyEnabled && m_chatKeyCode != noKey && key == m_chatKeyCode && sideModifiersMatchExactly(flags, m_chatModifiers)) {
        log(QStringLiteral("CGEvent: AI chat hotkey detected"));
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
    const QList<KeyGrab> conflicts = m_source->setGrabs(desiredGrabs());
    if (conflicts != m_grabConflicts) {
        for (const KeyGrab& g : conflicts)
            if (!m_grabConflicts.contains(g))
                log(QStringLiteral("Hotkey %1 (%2) is held by another program").arg(g.owner, hotkeyDisplayString(g.keyCode, g.requiredFlags)));
        m_grabConflicts = conflicts;
        emit conflictsChanged();
    }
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

void HotkeyManager::desktopToggle(std::optional<std::chrono::milliseconds> launchedAt)
{
    bool repeat = false;
    if (launchedAt && m_lastDesktopToggleLaunch) {
        const auto apart = *launchedAt > *m_lastDesktopToggleLaunch ? *launchedAt - *m_lastDesktopToggleLaunch : *m_lastDesktopToggleLaunch - *launchedAt;
        repeat = apart < desktopToggleRepeatWindow;
    } else {
        repeat = within(m_lastDesktopToggle, desktopToggleRepeatWindow);
    }
    m_lastDesktopToggle = m_clock.monotonic();
    if (launchedAt && (!m_lastDesktopToggleLaunch || *launchedAt > *m_lastDesktopToggleLaunch))
        m_lastDesktopToggleLaunch = launchedAt;
    if (repeat) {
        log(QStringLiteral("Desktop shortcut repeated while held; ignored"));
        return;
    }
    toggleDictation();
}

void HotkeyManager::toggleDictation()
{
    if (dictationRunning()) {
        log(QStringLiteral("Toggle: Stopping dictation"));
        m_isToggleMode = false;
        m_isHoldMode = false;
        setHotkeyActive(false);
        emit stopDictationRequested();
    } else {
        log(QStringLiteral("Toggle: Starting dictation (toggle mode)"));
        m_isToggleMode = true;
        m_isHoldMode = false;
        setHotkeyActive(true);
        emit startDictationRequested();
    }
}

void HotkeyManager::agentModifierPressed(quint32 time)
{
    if (!isAgentModeEnabled()) {
        log(QStringLiteral("Agent mode is disabled in settings, ignoring hotkey"));
        return;
    }
    if (!agentIsModifierOnly()) {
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

void HotkeyManager::agentModifierReleased(quint32 time)
{
    if (!agentIsModifierOnly())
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

#include "moc_HotkeyManager.cpp"
