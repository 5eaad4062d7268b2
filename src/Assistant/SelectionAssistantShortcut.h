#pragma once
// The "selectionAssistant" shortcut (Ctrl+Shift+Space by default): a key grab of its own on
// the desktop's keyboard, apart from the dictation hotkeys, that reports each press. The
// combination is stored in the settings (the Hotkeys tab records it); a running shortcut
// given the store grabs the new combination as soon as it is stored.

#include <QObject>
#include <memory>

#include "Platform/KeyEventSource.h"

class SettingsStore;

class SelectionAssistantShortcut : public QObject {
    Q_OBJECT
public:
    static constexpr const char* name = "selectionAssistant";
    static KeyGrab defaultGrab();
    /// The stored combination; the default while none (or a broken one) is stored.
    static KeyGrab storedGrab(const SettingsStore& settings);
    static void store(SettingsStore& settings, quint16 keyCode, quint64 modifiers);

    /// `source`: where keys come from; the desktop's keyboard (a grab of its own) when null.
    /// `settings`: where the combination is stored (followed while running); the default
    /// combination when null.
    explicit SelectionAssistantShortcut(std::unique_ptr<KeyEventSource> source = nullptr, QObject* parent = nullptr,
                                        SettingsStore* settings = nullptr);
    ~SelectionAssistantShortcut() override;

    /// Grabs the combination. False when the desktop refuses or another program holds it
    /// (then `problem()` says which).
    bool start();
    void stop();
    QString problem() const { return m_problem; }
    /// While paused (a hotkey is being recorded) the combination is let go and presses are
    /// not reported; it is grabbed again when the pause ends.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }

signals:
    void pressed();

private:
    void handle(const KeyEvent& event);
    std::unique_ptr<KeyEventSource> m_source;
    KeyGrab m_grab;
    SettingsStore* m_settings = nullptr;
    bool m_started = false;
    bool m_paused = false;
    QString m_problem;
};
