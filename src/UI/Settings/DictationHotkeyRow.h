#pragma once
// The row that captures the dictation hotkey, shared by the Settings window and the first-run
// setup. While editing it watches the keys: modifiers pressed and released alone give a
// modifier-only hotkey (Right Ctrl alone is the Globe key), a key pressed while modifiers are
// held gives that key with them. Codes are the app's own (see Platform/KeyCodes.h).

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

class DictationHotkeyRow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onEdit;
        std::function<void(quint16 keyCode, quint64 modifiers)> onCapture;
        std::function<void()> onCancel;
        std::function<void()> onResetToDefault; ///< optional: shows "Default"
    };
    DictationHotkeyRow(const QString& title, const QString& hotkeyString, bool isEditing, Actions actions, QWidget* parent = nullptr);

    bool isEditing() const { return m_editing; }
    QString currentDisplay() const { return m_currentDisplay; }
    /// One key event while editing, by X keysym (press or release).
    void handleKeysym(quint32 keysym, bool press);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void capture(quint16 keyCode, quint64 modifiers);
    bool m_editing;
    Actions m_actions;
    QString m_currentDisplay;
    quint64 m_held = 0;
    quint32 m_lastEventTime = 0; ///< the X server time of the last key event seen here
    quint64 m_recorded = 0;
    bool m_globeHeld = false;
    QLabel* m_field = nullptr;
};
