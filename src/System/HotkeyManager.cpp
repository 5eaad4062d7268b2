#include "System/HotkeyManager.h"

#include "Platform/SwayConfig.h"

#include <QCoreApplication>
#include <QPointer>

#include "Platform/ShortcutText.h"

#include "Base/DebugConsole.h"
#include "Platform/AppInstanceService.h"
#include "Platform/Clock.h"
#include "Platform/DesktopSession.h"
#include "Platform/GlobalShortcutsPortal.h"
#include "Platform/SettingsStore.h"
#include "System/SettingsTable.h"
#include "Platform/SharedRegistry.h"
#include "Platform/StdoutLog.h"
#include "Platform/WaylandPanelRules.h"
#include "Platform/WorkPool.h"
#include "Platform/X11KeyEventSource.h"

#include <QSet>

using namespace KeyCodes;

namespace {


QString hotkeyBoolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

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
    , m_desktopRepeatsAfterDelay(DesktopSession::current().compositor == DesktopSession::Compositor::gnome)
{
    connect(m_source.get(), &KeyEventSource::keyEvent, this, [this](const KeyEvent& e) { handleKeyEvent(e); });
    connect(m_source.get(), &KeyEventSource::grabsSet, this, &HotkeyManager::grabsSet);
    // An X server that answered too late for setupHotkeys() to wait for it, and then refused.
    connect(m_source.get(), &KeyEventSource::startFailed, this, [this](const QString& problem) {
        m_unavailableReason = problem;
        m_grabRequest = 0;
        log(QStringLiteral("Global hotkeys unavailable: ") + m_unavailableReason);
        emit availabilityChanged();
    });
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
    cancelTimer(m_desktopToggleTakenForRepeat);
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
    if (DesktopSession::current().hotkeyRoute() == DesktopSession::HotkeyRoute::shortcutsPortal) {
        openShortcutsPortal();
        return;
    }
    readCompositorBindings(); // sway: the keys its configuration binds, for the texts that name them
    if (!m_source->start()) {
        m_unavailableReason = m_source->problem();
        log(QStringLiteral("ERROR: Global hotkeys unavailable: ") + m_unavailableReason);
        emit availabilityChanged();
        return;
    }
    m_unavailableReason.clear();
    log(QStringLiteral("SUCCESS: Listening for the hotkeys' keys"));
    log(QStringLiteral("Dictation hotkey: ") + dictationHotkeyDescription());
    log(QStringLiteral("Agent hotkey: ") + agentHotkeyDescription());
    updateGrabs();
    emit availabilityChanged();
}

void HotkeyManager::openShortcutsPortal()
{
    if (m_portal)
        return; // one session for the app's life: the desktop keeps the keys the user gave it
    m_unavailableReason = QStringLiteral("Waiting for %1 to bind Quorvel's shortcuts").arg(DesktopSession::current().displayName());
    m_portal = std::make_unique<GlobalShortcutsPortal>();
    connect(m_portal.get(), &GlobalShortcutsPortal::opened, this, [this] {
        m_unavailableReason.clear();
        log(QStringLiteral("Desktop shortcuts bound through the GlobalShortcuts portal (dictation: %1)")
                .arg(desktopDictationTrigger().isEmpty() ? QStringLiteral("no keys yet") : desktopDictationTrigger()));
        emit availabilityChanged();
    });
    connect(m_portal.get(), &GlobalShortcutsPortal::failed, this, [this](const QString& why) {
        m_unavailableReason = QStringLiteral("%1 did not bind Quorvel's shortcuts (%2)").arg(DesktopSession::current().displayName(), why);
        log(QStringLiteral("Global hotkeys unavailable: ") + m_unavailableReason);
        emit availabilityChanged();
    });
    // Activated and Deactivated are the dictation and agent keys' press and release (hold to
    // talk, double press and toggle all work); the read-selection and AI chat shortcuts act at
    // their press.
    connect(m_portal.get(), &GlobalShortcutsPortal::pressed, this, [this](const QString& id) {
        if (id == QLatin1String("dictation"))
            desktopDictationKey(true);
        else if (id == QLatin1String("agent"))
            desktopAgentKey(true);
        else if (id == QLatin1String("read-selection"))
            emit readAloudRequested(true);
        else if (id == QLatin1String("chat") && m_chatHotkeyEnabled) {
            log(QStringLiteral("Desktop shortcut: AI chat"));
            emit chatDictationRequested();
        }
    });
    // The keys the user gives the shortcuts in the desktop's settings show wherever they are named.
    connect(m_portal.get(), &GlobalShortcutsPortal::triggersChanged, this, [this] {
        log(QStringLiteral("Desktop shortcuts' keys changed (dictation: %1)")
                .arg(desktopDictationTrigger().isEmpty() ? QStringLiteral("no keys") : desktopDictationTrigger()));
        emit bindingsChanged();
    });
    connect(m_portal.get(), &GlobalShortcutsPortal::released, this, [this](const QString& id) {
        if (id == QLatin1String("dictation"))
            desktopDictationKey(false);
        else if (id == QLatin1String("agent"))
            desktopAgentKey(false);
    });
    // Every shortcut is given, the AI chat's too while it is off: the desktop takes them only as
    // the session opens, once for the app's life.
    m_portal->open({{QStringLiteral("dictation"), QStringLiteral("Dictation (hold to talk, or press to start and stop)"),
                     GlobalShortcutsPortal::triggerFor(m_dictationKeyCode, m_dictationModifiers)},
                    {QStringLiteral("agent"), QStringLiteral("Agent dictation (hold to talk, or press twice to start and stop)"),
                     GlobalShortcutsPortal::triggerFor(m_agentKeyCode, m_agentModifiers)},
                    {QStringLiteral("read-selection"), QStringLiteral("Read the selected text aloud"),
                     GlobalShortcutsPortal::triggerFor(m_readAloudKeyCode, m_readAloudModifiers)},
                    {QStringLiteral("chat"), QStringLiteral("AI chat"), GlobalShortcutsPortal::triggerFor(m_chatKeyCode, m_chatModifiers)}});
    emit availabilityChanged();
}

QString HotkeyManager::desktopDictationTrigger() const
{
    return m_portal ? m_portal->triggers().value(QStringLiteral("dictation")) : QString();
}

QString HotkeyManager::desktopAgentTrigger() const
{
    return m_portal ? m_portal->triggers().value(QStringLiteral("agent")) : QString();
}

QString HotkeyManager::desktopChatTrigger() const
{
    return m_portal ? m_portal->triggers().value(QStringLiteral("chat")) : QString();
}

// ---- what acts on this desktop ---------------------------------------------------------------

// Which of the app's shortcuts act on the desktop the app runs on, and with which keys. Under X11
// Quorvel sees every key itself; on Wayland only what the desktop's own shortcuts run acts: the
// GlobalShortcutsPortal's shortcuts on KDE Plasma (dictation, agent, read-selection, AI chat),
// sway's bindsym lines (the dictation key's press and release, the read-selection command),
// GNOME's custom shortcut (the dictation toggle).

std::optional<QString> HotkeyManager::shortcutOn(Hotkey hotkey, const DesktopSession& session) const
{
    switch (session.hotkeyRoute()) {
    case DesktopSession::HotkeyRoute::x11Grab:
    case DesktopSession::HotkeyRoute::none:
        switch (hotkey) {
        case Hotkey::dictation: return dictationHotkeyDescription();
        case Hotkey::agent: return agentHotkeyDescription();
        case Hotkey::readAloud: return readAloudHotkeyDescription();
        case Hotkey::stop: return hotkeyDisplayString(m_stopKeyCode, m_stopModifiers);
        case Hotkey::chat:
            if (!m_chatHotkeyEnabled)
                return std::nullopt;
            return hotkeyDisplayString(m_chatKeyCode, m_chatModifiers);
        case Hotkey::selectionAssistant: return QString();
        }
        break;
    case DesktopSession::HotkeyRoute::shortcutsPortal:
        switch (hotkey) {
        case Hotkey::dictation: return desktopDictationTrigger();
        case Hotkey::agent: return desktopAgentTrigger();
        case Hotkey::readAloud: return desktopReadAloudTrigger();
        case Hotkey::chat:
            if (!m_chatHotkeyEnabled)
                return std::nullopt;
            return desktopChatTrigger();
        case Hotkey::stop:
        case Hotkey::selectionAssistant: return std::nullopt;
        }
        break;
    case DesktopSession::HotkeyRoute::compositorBinding:
        if (hotkey == Hotkey::dictation)
            return m_compositorKeys ? m_compositorKeys->value(QStringLiteral("dictation")) : QString();
        if (hotkey == Hotkey::readAloud)
            return m_compositorKeys ? m_compositorKeys->value(QStringLiteral("readAloud")) : QString();
        return std::nullopt;
    case DesktopSession::HotkeyRoute::customCommand:
        if (hotkey == Hotkey::dictation)
            return QString();
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> HotkeyManager::shortcutHere(Hotkey hotkey) const { return shortcutOn(hotkey, DesktopSession::current()); }

QString HotkeyManager::desktopReadAloudTrigger() const
{
    return m_portal ? m_portal->triggers().value(QStringLiteral("read-selection")) : QString();
}

QString HotkeyManager::desktopKeyBehaviour(DictationTriggerStyle style)
{
    return style == DictationTriggerStyle::hold ? QStringLiteral("Hold to talk, release to stop; press twice quickly to keep listening until you press twice again")
                                                : QStringLiteral("Press twice quickly to start, twice again to stop");
}

QString HotkeyManager::swayKeysShown(const SwayConfig::Binding& binding)
{
    if (binding.keys.isEmpty())
        return {};
    const QString keys = DesktopSession::readableSwayKeys(binding.keys);
    return binding.mode.isEmpty() ? keys : QStringLiteral("%1 in the \"%2\" mode").arg(keys, binding.mode);
}

void HotkeyManager::readCompositorBindings()
{
    const QString socket = DesktopSession::current().swaySocket;
    if (DesktopSession::current().hotkeyRoute() != DesktopSession::HotkeyRoute::compositorBinding || socket.isEmpty())
        return;
    const quint64 read = ++m_compositorRead;
    QPointer<HotkeyManager> self(this);
    WorkPool::instance()->start([self, socket, read] {
        const std::optional<QString> config = WaylandPanelRules::readSwayConfig(socket);
        std::optional<QHash<QString, QString>> keys;
        if (config) {
            // The files it includes are read as sway reads them, from the folder of the file sway
            // loaded and in sway's own environment.
            QProcessEnvironment env;
            const QString path = SwayConfig::configPath(socket, &env);
            const QHash<QString, SwayConfig::Binding> bound = SwayConfig::boundCommands(*config, path, env);
            const auto shown = [&](const QString& command) { return swayKeysShown(bound.value(command)); };
            const QString down = shown(QStringLiteral("--dictation-key-down"));
            keys = QHash<QString, QString>{{QStringLiteral("dictation"), down.isEmpty() ? shown(QStringLiteral("--toggle-dictation")) : down},
                                           {QStringLiteral("readAloud"), shown(QStringLiteral("--read-selection"))}};
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, read, keys] {
            if (!self || read != self->m_compositorRead)
                return;
            if (!keys) {
                self->log(QStringLiteral("The compositor did not give its configuration"));
                return;
            }
            self->m_compositorKeys = keys;
            self->log(QStringLiteral("The compositor binds the dictation key to %1").arg(keys->value(QStringLiteral("dictation")).isEmpty()
                                                                                             ? QStringLiteral("no keys")
                                                                                             : keys->value(QStringLiteral("dictation"))));
            emit self->bindingsChanged();
        }, Qt::QueuedConnection);
    });
}

QList<HotkeyManager::BindingLines> HotkeyManager::compositorBindingLines(const DesktopSession& session) const
{
    if (session.hotkeyRoute() != DesktopSession::HotkeyRoute::compositorBinding)
        return {};
    auto keys = [](quint16 keyCode, quint64 modifiers) {
        const QString named = DesktopSession::swayKeys(keyCode, modifiers);
        return named.isEmpty() ? QStringLiteral("KEYS") : named;
    };
    const QString down = AppInstanceService::commandLine(QStringLiteral("--dictation-key-down"));
    const QString up = AppInstanceService::commandLine(QStringLiteral("--dictation-key-up"));
    const QString read = AppInstanceService::commandLine(QStringLiteral("--read-selection"));
    const QString does = QStringLiteral("The dictation key: %1.").arg(desktopKeyBehaviour(m_dictationTriggerStyle));
    if (!session.isSway()) {
        // Another wlroots compositor, with a syntax of its own for bindings: what to bind, not how.
        return {
            {QStringLiteral("dictation"), {QStringLiteral("Let it run at the press: ") + down, QStringLiteral("Let it run at the release: ") + up},
             does + QStringLiteral(" Where only a key's press can be bound, let it run %1 instead: the first press starts a dictation, the next one ends it.")
                        .arg(AppInstanceService::commandLine(QStringLiteral("--toggle-dictation")))},
            {QStringLiteral("readAloud"), {QStringLiteral("Let it run: ") + read}, QStringLiteral("Reads the selected text aloud.")},
        };
    }
    const QString dictation = keys(m_dictationKeyCode, m_dictationModifiers);
    const QString readKeys = keys(m_readAloudKeyCode, m_readAloudModifiers);
    return {
        {QStringLiteral("dictation"),
         {QStringLiteral("bindsym --no-repeat %1 exec %2").arg(dictation, down), QStringLiteral("bindsym --release %1 exec %2").arg(dictation, up)},
         does},
        {QStringLiteral("readAloud"), {QStringLiteral("bindsym %1 exec %2").arg(readKeys, read)}, QStringLiteral("Reads the selected text aloud.")},
    };
}

QList<HotkeyManager::BindingLines> HotkeyManager::compositorBindingLines() const { return compositorBindingLines(DesktopSession::current()); }

QStringList HotkeyManager::desktopBindingSteps() const { return desktopBindingSteps(DesktopSession::current()); }

QStringList HotkeyManager::desktopBindingSteps(const DesktopSession& session) const
{
    const QList<BindingLines> groups = compositorBindingLines(session);
    if (groups.isEmpty())
        return session.hotkeyBindingSteps();
    QStringList steps{session.isSway() ? QStringLiteral("%1 keeps the keys to itself: add these lines to its configuration "
                                                        "(~/.config/sway/config), then reload it (swaymsg reload)").arg(session.displayName())
                                       : QStringLiteral("%1 keeps the keys to itself: bind keys in its configuration to run these commands, "
                                                        "then reload it").arg(session.displayName())};
    for (const BindingLines& group : groups) {
        steps << group.lines;
        QString does = group.does;
        if (does.endsWith(QLatin1Char('.')))
            does.chop(1);
        steps << does;
    }
    return steps;
}

void HotkeyManager::stopMonitoring()
{
    if (m_source->isRunning())
        m_source->stop();
    m_grabRequest = 0;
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
            .arg(hotkeyBoolText(m_agentModifiers & globeFlag), hotkeyBoolText(m_agentModifiers & shiftFlag)));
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

#include "moc_HotkeyManager.cpp"
