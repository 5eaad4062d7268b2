#pragma once
// The "selectionAssistant" shortcut (Ctrl+Shift+Space by default): a key grab of its own on
// the desktop's keyboard, apart from the dictation hotkeys, that reports each press.

#include <QObject>
#include <memory>

#include "Platform/KeyEventSource.h"

class SelectionAssistantShortcut : public QObject {
    Q_OBJECT
public:
    static constexpr const char* name = "selectionAssistant";
    static KeyGrab defaultGrab();

    /// `source`: where keys come from; the desktop's keyboard (a grab of its own) when null.
    explicit SelectionAssistantShortcut(std::unique_ptr<KeyEventSource> source = nullptr, QObject* parent = nullptr);
    ~SelectionAssistantShortcut() override;

    /// Grabs the combination. False when the desktop refuses or another program holds it
    /// (then `problem()` says which).
    bool start();
    void stop();
    QString problem() const { return m_problem; }

signals:
    void pressed();

private:
    void handle(const KeyEvent& event);
    std::unique_ptr<KeyEventSource> m_source;
    KeyGrab m_grab;
    QString m_problem;
};
