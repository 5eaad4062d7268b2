#pragma once
// Recording the next key combination the user presses, for the hotkey rows.
//
// Two recorders share one core (`KeyCaptureSession`):
// - `HotkeyCapture` takes a key pressed with Command, Option, Control or Shift (Super, Alt,
//   Ctrl, Shift here), or Escape / F1-F19 alone. It listens inside the app and, through the
//   hotkeys' own XInput2 watcher, while another app is in front.
// - `DictationHotkeyCapture` also takes modifiers alone (completed when the last one is let
//   go; Right Ctrl alone is the Globe key) and F1-F20 alone, and reports a live preview. It
//   listens inside the app only.
// Both report the key code and flags in the form HotkeyManager stores (Platform/KeyCodes.h).
//
// The rules are pure functions of `KeyEvent`s, so tests feed them directly. Inside the app the
// events come from an application-wide Qt event filter; the modifier flags are tracked per
// modifier key by its keysym, since Qt's own modifier state merges Left and Right Ctrl. While a
// recorder runs, the HotkeyManager fires nothing and lets go of its grabs, so a combination
// already bound is recorded too. Key events are never logged.

#include "Platform/KeyEventSource.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>

class HotkeyManager;

namespace HotkeyCaptureKeys {
/// Escape and F1-F19: keys `HotkeyCapture` takes without a modifier.
bool allowedAloneGeneral(quint16 keyCode);
/// F1-F20: keys `DictationHotkeyCapture` takes without a modifier.
bool allowedAloneDictation(quint16 keyCode);
/// The modifier keys' own codes (54-63): never the key of a combination.
bool blocked(quint16 keyCode);
}

/// Turns key presses and releases, named by X keysym, into `KeyEvent`s: a modifier key (or
/// Caps Lock) gives a flags change, any other key a key-down with the flags held; releases of
/// other keys give nothing. The held flags come from the modifier keys seen going down.
class KeyEventTranslator {
public:
    std::optional<KeyEvent> translate(quint32 keysym, bool press, quint32 time = 0);
    quint64 heldFlags() const;
    void reset() { m_held.clear(); }

private:
    QHash<quint32, quint64> m_held; ///< modifier keysym -> its flag, while down
};

/// What both recorders share: the callback, the in-app key filter, the link to the hotkeys
/// (quiet while recording), and the time of the last key seen.
class KeyCaptureSession : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(quint16 keyCode, quint64 flags)>;

    /// `hotkeys`: the manager kept quiet while recording (and whose watcher feeds
    /// `HotkeyCapture`); null: the shared one, looked up when a capture starts.
    explicit KeyCaptureSession(HotkeyManager* hotkeys = nullptr, QObject* parent = nullptr);
    ~KeyCaptureSession() override;

    bool isRunning() const { return m_running; }
    /// Ends the capture without reporting; harmless when none runs.
    void stop();

    /// One key of the app's own windows, by keysym. True when the recorder used it (the app
    /// then doesn't get it). Tests and the Qt filter call this.
    bool feedLocal(quint32 keysym, bool press, quint32 time = 0);

protected:
    void begin(Callback onCapture, bool watchOtherApps);
    /// Stops, then calls the callback once with the result.
    void complete(quint16 keyCode, quint64 flags);
    /// A key event of the app (`fromOtherApps` false) or of the desktop's watcher. True: used.
    virtual bool handle(const KeyEvent& event, bool fromOtherApps) = 0;
    virtual void stopped() {}

private:
    void noteTime(quint32 time);

    QPointer<HotkeyManager> m_hotkeys;
    bool m_explicitHotkeys = false;
    HotkeyManager* m_quieted = nullptr;
    Callback m_onCapture;
    bool m_running = false;
    quint32 m_lastTime = 0;
    KeyEventTranslator m_translator;
    QMetaObject::Connection m_watcher;
    friend class CaptureKeyFilter;
};

class HotkeyCapture : public KeyCaptureSession {
    Q_OBJECT
public:
    using KeyCaptureSession::KeyCaptureSession;
    ~HotkeyCapture() override { stop(); }

    /// Begins a capture (a running one is dropped without a report).
    void start(Callback onCapture);
    /// The rule: true when the event completed the capture.
    bool handleEvent(const KeyEvent& event);

    /// The flags a result keeps: Command, Option, Control and Shift.
    static constexpr quint64 resultMask = 0x1E0000;

protected:
    bool handle(const KeyEvent& event, bool fromOtherApps) override;
};

class DictationHotkeyCapture : public KeyCaptureSession {
    Q_OBJECT
public:
    using KeyCaptureSession::KeyCaptureSession;
    ~DictationHotkeyCapture() override { stop(); }

    /// Begins a capture; `onModifiersChanged` receives the preview text.
    void start(Callback onCapture, std::function<void(const QString&)> onModifiersChanged);
    /// A modifier change (Caps Lock changes nothing).
    void handleFlagsChanged(const KeyEvent& event);
    /// A key-down; true when it completed the capture (the app then doesn't get it).
    bool handleKeyDown(const KeyEvent& event);
    /// Whether a key-down would complete the capture now (decided before Qt's shortcuts run).
    bool wouldTakeKeyDown(quint16 keyCode) const;

    quint64 capturedModifiers() const { return m_capturedModifiers; }
    bool hasModifiers() const { return m_hasModifiers; }

    /// The key's name ("K", "F5", "Esc", "Space"; "" for the Globe key; "Key 10" when unknown).
    static QString keyName(quint16 keyCode);

    /// Function, Command, Option, Control and Shift.
    static constexpr quint64 heldMask = 0x9E0000;
    /// X11 reports modifiers let go together one key at a time: a last release this soon
    /// after the one before counts as letting go of both at once (server milliseconds).
    static constexpr quint32 releasedTogetherMs = 50;

protected:
    bool handle(const KeyEvent& event, bool fromOtherApps) override;
    void stopped() override;

private:
    std::function<void(const QString&)> m_onModifiersChanged;
    quint64 m_capturedModifiers = 0;
    bool m_hasModifiers = false;
    quint64 m_setBeforeRelease = 0; ///< what was held before the last partial release
    quint32 m_partialReleaseTime = 0;
};
