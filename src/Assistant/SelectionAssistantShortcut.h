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

    /// Grabs the combination. False when the desktop has no keyboard to watch (then `problem()`
    /// says why). Whether another program holds the combination is known a moment later:
    /// `problemChanged` then says so.
    bool start();
    void stop();
    QString problem() const { return m_problem; }
    /// The combination's grab has been asked for and not answered yet.
    bool isGrabPending() const { return m_grabRequest != 0; }
    /// While paused (a hotkey is being recorded) the combination is let go and presses are
    /// not reported; it is grabbed again when the pause ends.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }

signals:
    void pressed();
    /// `problem()` changed (empty: the combination is the shortcut's again).
    void problemChanged(const QString& problem);

private:
    void handle(const KeyEvent& event);
    void setProblem(const QString& problem);
    std::unique_ptr<KeyEventSource> m_source;
    KeyGrab m_grab;
    SettingsStore* m_settings = nullptr;
    bool m_started = false;
    bool m_paused = false;
    QString m_problem;
    quint64 m_grabRequest = 0; ///< the grab awaiting its answer, 0 when none
};
