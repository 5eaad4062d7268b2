#pragma once
// The app's five global hotkeys: dictation, agent dictation, read aloud, stop and AI chat.
// Owns the bindings (stored in the settings), their descriptions and conflict warnings, the
// hold / double-press / toggle state machines of the dictation and agent keys, and the
// matching of every key event against the bindings.
//
// Key events come from a KeyEventSource (X11 on the desktop) on the main thread; everything
// here runs on the main thread. Combinations that a hotkey consumes are grabbed by the source
// in advance (X11 can't take back a key once delivered), so `desiredGrabs()` and the
// consumption answer of `handleKeyEvent` follow the same rules.
//
// What the hotkeys ask of the app goes out through signals (connect them queued, so the app
// state changes after the key event is handled); what they need to know of the app comes in
// through `setAppStateValues` and `setAutoCompleteActive` (App/AppWiring keeps them in step with
// the app state).

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class Clock;
#include "Platform/KeyCodes.h"
#include "Platform/KeyEventSource.h"
#include "Platform/Setting.h"

class DesktopSession;
class GlobalShortcutsPortal;
class SettingsStore;
namespace SwayConfig {
struct Binding;
}

class HotkeyManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dictationHotkeyPressed READ dictationHotkeyPressed NOTIFY dictationHotkeyPressedChanged)
    Q_PROPERTY(bool isHotkeyActive READ isHotkeyActive NOTIFY isHotkeyActiveChanged)
public:
    enum class DictationTriggerStyle { hold, doubleTap };
    static QString rawValue(DictationTriggerStyle style);
    static std::optional<DictationTriggerStyle> triggerStyleFromRawValue(const QString& raw);
    static QList<DictationTriggerStyle> allTriggerStyles() { return {DictationTriggerStyle::hold, DictationTriggerStyle::doubleTap}; }

    /// The app's dictation state as far as the hotkeys need it.
    enum class DictationActivity { idle, listening, processing, error };

    /// One binding while conflicts are computed.
    struct Binding {
        QString name;
        quint16 keyCode = 0;
        quint64 modifiers = 0;
        QString display;
    };

    static constexpr std::chrono::milliseconds holdThreshold{150};
    static constexpr std::chrono::milliseconds doublePressThreshold{400};
    static constexpr std::chrono::milliseconds agentModeCooldown{300};
    static constexpr std::chrono::milliseconds holdShortcutGrace{500};

    // Defaults. AI chat is Command(Super)-Shift-C: Control-Shift-C is Copy in every Linux
    // terminal, and grabbing it there would break copying.
    static constexpr quint16 defaultDictationKeyCode = KeyCodes::globeKey;
    static constexpr quint64 defaultDictationModifiers = KeyCodes::globeFlag;
    static constexpr quint16 defaultAgentKeyCode = KeyCodes::noKey;
    static constexpr quint64 defaultAgentModifiers = KeyCodes::optionFlag | KeyCodes::shiftFlag;
    static constexpr quint16 defaultReadAloudKeyCode = 1;
    static constexpr quint64 defaultReadAloudModifiers = KeyCodes::commandFlag | KeyCodes::shiftFlag;
    static constexpr quint16 defaultStopKeyCode = KeyCodes::escapeKey;
    static constexpr quint64 defaultStopModifiers = 0;
    static constexpr quint16 defaultChatKeyCode = 8;
    static constexpr quint64 defaultChatModifiers = KeyCodes::commandFlag | KeyCodes::shiftFlag;

    /// On the shared clock, with the X11 source.
    explicit HotkeyManager(SettingsStore& settings);
    /// `source` null: the X11 source.
    HotkeyManager(SettingsStore& settings, Clock& clock, std::unique_ptr<KeyEventSource> source = nullptr, QObject* parent = nullptr);
    ~HotkeyManager() override;
    static HotkeyManager& shared();

    // ---- start-up and tear-down ------------------------------------------------------------
    /// Loads the stored bindings and starts watching the keyboard (once at launch).
    void setupHotkeys();
    /// Stops watching and releases every grab; bindings and key state stay.
    void stopMonitoring();
    bool isMonitoring() const;
    /// Why global hotkeys don't work on this desktop (empty while they do).
    QString unavailableReason() const { return m_unavailableReason; }
    KeyEventSource& eventSource() { return *m_source; }

    /// The dictation key as the desktop's own shortcut reports it (a Wayland desktop keeps the
    /// keys to itself and runs `quorvel --dictation-key-down` / `--dictation-key-up`): a press
    /// and its release behave as the dictation key's (held: push-to-talk; pressed twice:
    /// toggle). A press while already down is a repeat of the held key and changes nothing.
    void desktopDictationKey(bool down);
    /// The agent key as the desktop's own shortcut reports it: as `desktopDictationKey`, for an
    /// agent dictation (held: push-to-talk; pressed twice: toggle), whatever keys it has.
    void desktopAgentKey(bool down);
    /// `quorvel --toggle-dictation` from a desktop shortcut that runs on press only: starts or
    /// ends a dictation. The runs that come while the key is held (every 30-70 ms after half a
    /// second) are one press: a toggle within `desktopToggleRepeatWindow` of the last is dropped,
    /// or within three times the last repeats' spacing where they come further apart (a loaded
    /// machine starts each run later; two seconds at most), except a quick second press after a
    /// lone run that stopped a dictation, which comes before the desktop's repeat delay. A run dropped off the repeats'
    /// pace that would have started a dictation, and that no run follows, is told on screen
    /// (`noticeRequested`): it may have been the user's press.
    /// `launchedAt` (when the desktop ran the command, since boot) counts where given: on a
    /// loaded machine the commands arrive late, spread and out of order.
    void desktopToggle(std::optional<std::chrono::milliseconds> launchedAt = std::nullopt);
    /// The keys the desktop holds for the dictation key, as it describes them, where its
    /// GlobalShortcuts portal binds it (empty elsewhere, or where it does not say).
    QString desktopDictationTrigger() const;
    /// The same for the agent and AI chat keys.
    QString desktopAgentTrigger() const;
    QString desktopChatTrigger() const;
    QString desktopReadAloudTrigger() const;
    static constexpr std::chrono::milliseconds desktopToggleRepeatWindow{700};
    static constexpr std::chrono::milliseconds desktopToggleRepeatWindowMax{2000};
    /// A held key repeats only after the desktop's repeat delay (GNOME: 500 ms): a run sooner than
    /// `desktopToggleFirstRepeat` after a lone one is a new press, but for runs closer together
    /// than `desktopToggleQuickPress`, which a busy desktop starts in a burst.
    static constexpr std::chrono::milliseconds desktopToggleFirstRepeat{400};
    static constexpr std::chrono::milliseconds desktopToggleQuickPress{150};
    /// Whether the desktop repeats a held press-only shortcut only after its repeat delay, so a
    /// quick press after a lone stopping run is told from a repeat: GNOME's (other desktops may
    /// start a held key's runs at once). Read from the session; tests set it.
    void setDesktopRepeatsAfterDelay(bool delayed) { m_desktopRepeatsAfterDelay = delayed; }

    // ---- what acts on this desktop -------------------------------------------------------------
    /// The app's global shortcuts, as the shortcut texts list them.
    enum class Hotkey { dictation, agent, readAloud, stop, chat, selectionAssistant };
    /// What runs `hotkey` on `session`'s desktop, as a shortcut text shows it: the app's own
    /// binding where Quorvel sees the keys (X11); the keys the desktop holds where it binds them
    /// (KDE Plasma's shortcuts portal: empty while it holds none; sway's configuration, once read:
    /// empty where no line binds it); empty where the desktop holds keys it does not tell
    /// (GNOME's custom shortcut, sway before its configuration has been read);
    /// none where nothing runs it there (the Stop key's Escape on every Wayland desktop). The
    /// selection assistant's keys are a setting of its own: empty here wherever it acts.
    std::optional<QString> shortcutOn(Hotkey hotkey, const DesktopSession& session) const;
    std::optional<QString> shortcutHere(Hotkey hotkey) const;
    /// Lines for a compositor's configuration where its bindings run Quorvel's commands (sway),
    /// each group with what it does; empty elsewhere. The keys are the app's own bindings where
    /// bindsym can name them (the default Right Ctrl is Control_R), else "KEYS".
    struct BindingLines {
        QString hotkey; ///< "dictation", "readAloud"
        QStringList lines;
        QString does;
    };
    QList<BindingLines> compositorBindingLines(const DesktopSession& session) const;
    QList<BindingLines> compositorBindingLines() const;
    /// How the user binds the dictation key on `session`'s Wayland desktop, step by step, for
    /// the setup's shortcut page: where the compositor binds the keys (sway), the lines above
    /// with what each does, so the page and the Hotkeys tab show the same keys; elsewhere the
    /// desktop's own steps. Empty on X11.
    QStringList desktopBindingSteps(const DesktopSession& session) const;
    QStringList desktopBindingSteps() const;
    /// Reads again which keys the compositor's configuration binds to Quorvel's commands
    /// (sway's, over its IPC, off the main thread); `bindingsChanged` follows once it has
    /// answered. Does nothing on other desktops.
    void readCompositorBindings();
    /// What that read found, by hotkey ("dictation", "readAloud"): the keys in the app's own
    /// names, empty for a hotkey no line binds; none before the compositor has answered.
    std::optional<QHash<QString, QString>> compositorBindings() const { return m_compositorKeys; }
    /// A sway binding's keys in the app's names, with the mode it acts in where it is not the
    /// default one ("R in the \"resize\" mode"); empty for no binding.
    static QString swayKeysShown(const SwayConfig::Binding& binding);
    /// What the dictation or agent key does when the desktop tells its press and release, in
    /// `style` ("Press twice quickly to start, twice again to stop").
    static QString desktopKeyBehaviour(DictationTriggerStyle style);

    // ---- bindings ----------------------------------------------------------------------------
    quint16 dictationKeyCode() const { return m_dictationKeyCode; }
    quint64 dictationModifiers() const { return m_dictationModifiers; }
    DictationTriggerStyle dictationTriggerStyle() const { return m_dictationTriggerStyle; }
    quint16 agentKeyCode() const { return m_agentKeyCode; }
    quint64 agentModifiers() const { return m_agentModifiers; }
    DictationTriggerStyle agentTriggerStyle() const { return m_agentTriggerStyle; }
    quint16 readAloudKeyCode() const { return m_readAloudKeyCode; }
    quint64 readAloudModifiers() const { return m_readAloudModifiers; }
    quint16 stopKeyCode() const { return m_stopKeyCode; }
    quint64 stopModifiers() const { return m_stopModifiers; }
    quint16 chatKeyCode() const { return m_chatKeyCode; }
    quint64 chatModifiers() const { return m_chatModifiers; }
    bool chatHotkeyEnabled() const { return m_chatHotkeyEnabled; }

    void updateDictationHotkey(quint16 keyCode, quint64 modifiers, DictationTriggerStyle style);
    void updateAgentHotkey(quint16 keyCode, quint64 modifiers, DictationTriggerStyle style);
    void updateReadAloudHotkey(quint16 keyCode, quint64 modifiers);
    void updateStopHotkey(quint16 keyCode, quint64 modifiers);
    void updateChatHotkey(quint16 keyCode, quint64 modifiers);
    void setChatHotkeyEnabled(bool enabled);

    void loadHotkeys();
    void resetAgentHotkey();
    /// "agentModeEnabled", absent counting as true; read afresh each time.
    bool isAgentModeEnabled() const;

    // ---- descriptions and warnings -------------------------------------------------------------
    static QString modifierSymbols(quint64 modifiers);
    static QString keyName(quint16 keyCode);
    static QString hotkeyDisplayString(quint16 keyCode, quint64 modifiers);
    /// In Linux key names ("Right Ctrl (hold/2x)", "Ctrl+Shift+D (toggle)").
    QString dictationHotkeyDescription() const;
    QString agentHotkeyDescription() const;
    /// The read-aloud binding ("Super+Shift+S").
    QString readAloudHotkeyDescription() const;
    QStringList hotkeyConflicts() const;
    std::optional<QString> agentHotkeyWarning(quint16 keyCode, quint64 modifiers) const;

    // ---- published state -----------------------------------------------------------------------
    bool dictationHotkeyPressed() const { return m_dictationHotkeyPressed; }
    bool isHotkeyActive() const { return m_isHotkeyActive; }

    // ---- what the hotkeys need to know of the app --------------------------------------------
    /// The app state's dictation state and its listening / reading / generating flags. A
    /// dictation that ends (whatever ended it) clears the hotkeys' hold and toggle session.
    void setAppStateValues(DictationActivity dictation, bool isListening, bool isReading, bool isGeneratingAudio);
    void setAutoCompleteActive(bool active);
    bool processActive() const { return m_processActive; }
    bool autoCompleteActive() const { return m_autoCompleteActive; }

    // ---- key events ---------------------------------------------------------------------------
    /// Handles one key event. True when the event is one a hotkey consumes.
    bool handleKeyEvent(const KeyEvent& event);
    /// Key presses up to this X server time (a shortcut just typed into a capture field) fire
    /// nothing. The watcher reads the keyboard on a connection of its own, so it can see those
    /// presses after the new binding is in place.
    void ignoreKeyPressesUpTo(quint32 serverTime) { m_ignoreKeyPressesUpTo = serverTime; }
    /// While a settings row records a new combination, no hotkey fires and every grab is let
    /// go, so a combination already bound reaches the recorder. Grabs that another program
    /// holds stay listed meanwhile. `endCapture` takes the X server time of the last key the
    /// recorder saw (0: unknown): presses up to it fire nothing afterwards either.
    void beginCapture();
    void endCapture(quint32 lastKeyTime);
    bool isCapturing() const { return m_captures > 0; }
    /// The combinations consumed in the current state.
    QList<KeyGrab> desiredGrabs() const;
    /// Grabs that another program holds (shown as conflicts).
    QList<KeyGrab> grabConflicts() const { return m_grabConflicts; }
    /// The grabs last asked for are still being made (the desktop has not answered yet).
    bool grabsPending() const { return m_grabRequest != 0; }

signals:
    void startDictationRequested();      ///< direct mode
    void startAgentDictationRequested(); ///< agent mode
    void stopDictationRequested();
    /// The dictation key went down and may become a dictation (the microphone may open now).
    void dictationKeyPressed();
    /// ... and it did not: released before the hold, or a shortcut with another key.
    void dictationKeyPressEnded();
    void readAloudRequested(bool streaming);
    void stopAllRequested();
    void chatDictationRequested();
    void acceptSuggestionRequested();
    void dismissSuggestionRequested();

    void bindingsChanged();
    void conflictsChanged();
    /// A key capture began (true) or the last one ended (false): other shortcuts hold still.
    void capturingChanged(bool capturing);
    void availabilityChanged();
    void dictationHotkeyPressedChanged(bool pressed);
    void isHotkeyActiveChanged(bool active);
    /// A text to show the user on screen at once (a press the hotkeys could not act on).
    void noticeRequested(const QString& message);
    /// Every message of the hotkeys, as logged.
    void messageLogged(const QString& message);

public:
    /// A line of the hotkeys' log (standard output and the console's "Hotkey" category).
    void log(const QString& message);

private:
    bool dictationIsModifierStyle() const;
    bool agentIsModifierOnly() const { return m_agentKeyCode == KeyCodes::noKey; }
    bool dictationRunning() const { return m_dictation == DictationActivity::listening || m_dictation == DictationActivity::processing; }
    bool isAgentSessionActive() const { return m_isAgentHoldMode || m_isAgentToggleMode; }
    void setHotkeyActive(bool active);
    bool within(const std::optional<std::chrono::nanoseconds>& since, std::chrono::milliseconds window) const;

    static bool containsRequiredModifiers(quint64 flags, quint64 modifiers);
    bool dictationModifiersMatchExactly(quint64 flags) const;
    static bool sideModifiersMatchExactly(quint64 flags, quint64 modifiers);
    /// The modifiers the dictation and agent keys hold down while they are pressed.
    quint64 heldByDictationKeys() const;
    /// The stop key's modifiers, whatever the dictation and agent keys add while held.
    bool stopModifiersMatch(quint64 flags) const;

    bool handleFlagsChanged(const KeyEvent& event);
    bool handleKeyDown(const KeyEvent& event);

    /// `time`: the X server time of the press or release (0 when unknown).
    void dictationModifierPressed(quint32 time = 0, bool anyStyle = false);
    void dictationModifierReleased(quint32 time = 0, bool anyStyle = false);
    void dictationHoldTimerFired();
    void beginDictationHold();
    /// Whether a key pressed at `pressTime` and let go at `releaseTime` was held for the hold
    /// threshold: a busy machine can hand both events over at once, after the key is up.
    static bool heldPastThreshold(quint32 pressTime, quint32 releaseTime);
    void noteKeyDuringModifierHold();
    void toggleDictation();
    /// `anyStyle`: the desktop's shortcut, which stands for the agent key whatever its keys.
    void agentModifierPressed(quint32 time = 0, bool anyStyle = false);
    void agentModifierReleased(quint32 time = 0, bool anyStyle = false);
    void agentHoldTimerFired();
    void beginAgentHold();
    void toggleAgentDictation();
    void cancelTimer(quint64& id);

    void storeDictation();
    void storeAgent();
    /// Sets and stores one key-and-modifiers binding.
    void storeBinding(quint16& key, quint64& modifiers, quint16 newKey, quint64 newModifiers,
                      const Setting<qint64>& keySetting, const Setting<qint64>& modifiersSetting);
    /// After a binding changed: tells the observers, logs the line (when given), grabs again.
    void bindingsUpdated(const QString& logLine);
    void updateGrabs();
    void grabsSet(quint64 request, const QList<KeyGrab>& conflicts);

    SettingsStore& m_settings;
    Clock& m_clock;
    std::unique_ptr<KeyEventSource> m_source;
    QString m_unavailableReason;
    /// The desktop's shortcuts through the GlobalShortcuts portal (KDE Plasma on Wayland).
    std::unique_ptr<GlobalShortcutsPortal> m_portal;
    void openShortcutsPortal();
    QList<KeyGrab> m_grabConflicts;
    std::optional<QHash<QString, QString>> m_compositorKeys;
    quint64 m_compositorRead = 0; ///< the latest read asked for
    quint64 m_grabRequest = 0; ///< the grab request awaiting its answer, 0 when none

    quint32 m_ignoreKeyPressesUpTo = 0;
    int m_captures = 0;
    bool m_dictationHotkeyPressed = false;
    bool m_isHotkeyActive = false;
    bool m_processActive = false;
    bool m_autoCompleteActive = false;
    DictationActivity m_dictation = DictationActivity::idle;

    // Dictation key.
    bool m_isDictationModifierPressed = false;
    bool m_desktopDictationDown = false;
    bool m_desktopAgentDown = false;
    std::optional<std::chrono::nanoseconds> m_lastDesktopToggle;
    std::optional<std::chrono::milliseconds> m_lastDesktopToggleLaunch;
    /// How far apart the last two runs of a held press-only shortcut came (zero after a press).
    std::chrono::milliseconds m_desktopToggleRepeatGap{0};
    /// Tells the user of a run taken for a repeat once no run of a held key has followed it.
    quint64 m_desktopToggleTakenForRepeat = 0;
    /// Whether the last toggle started a dictation (as asked, before the app's state says so).
    bool m_lastToggleStarted = false;
    bool m_desktopRepeatsAfterDelay = false;
    quint64 m_holdTimer = 0; ///< Clock timer ids, 0 when none
    quint32 m_holdPressTime = 0; ///< the X server time of the press that armed m_holdTimer
    bool m_isHoldMode = false;
    quint64 m_dictationModifiers = defaultDictationModifiers;
    quint16 m_dictationKeyCode = defaultDictationKeyCode;
    // Agent key.
    bool m_isAgentModifierPressed = false;
    quint64 m_agentHoldTimer = 0;
    quint32 m_agentHoldPressTime = 0; ///< the X server time of the press that armed m_agentHoldTimer
    bool m_isAgentHoldMode = false;
    bool m_isAgentToggleMode = false;
    quint64 m_agentModifiers = defaultAgentModifiers;
    quint16 m_agentKeyCode = defaultAgentKeyCode;
    DictationTriggerStyle m_agentTriggerStyle = DictationTriggerStyle::hold;
    std::optional<std::chrono::nanoseconds> m_lastAgentPressTime;

    std::optional<std::chrono::nanoseconds> m_agentModeReleasedAt;
    std::optional<std::chrono::nanoseconds> m_lastDictationActivationTime;
    std::optional<std::chrono::nanoseconds> m_lastDictationPressTime;
    bool m_isToggleMode = false;
    DictationTriggerStyle m_dictationTriggerStyle = DictationTriggerStyle::hold;

    quint64 m_readAloudModifiers = defaultReadAloudModifiers;
    quint16 m_readAloudKeyCode = defaultReadAloudKeyCode;
    quint64 m_stopModifiers = defaultStopModifiers;
    quint16 m_stopKeyCode = defaultStopKeyCode;
    quint64 m_chatModifiers = defaultChatModifiers;
    quint16 m_chatKeyCode = defaultChatKeyCode;
    bool m_chatHotkeyEnabled = true;
};
