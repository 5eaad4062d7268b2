#pragma once
// A hotkey row of the Settings window (read aloud, stop, AI chat, agent): the title, the
// combination and "Edit"; while editing it records the next key pressed with the modifiers held
// at that moment (a key alone counts too), showing the live combination, and "Cancel".

#include <QWidget>
#include <functional>

class QLabel;

/// The symbols of modifier flags in the fixed order Fn/Globe, Control, Option, Shift, Command.
QString hotkeyModifierSymbols(quint64 flags);
/// The label of one key code ("S", "Space", "F5", "Num 1"; "" for the Globe key itself).
QString hotkeyKeyName(quint16 keyCode);

class SettingsHotkeyRow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onEdit;
        std::function<void(quint16 keyCode, quint64 modifiers)> onCapture;
        std::function<void()> onCancel;
    };
    SettingsHotkeyRow(const QString& title, const QString& hotkeyString, bool isEditing, Actions actions, QWidget* parent = nullptr);

    bool isEditing() const { return m_editing; }
    QString liveText() const { return m_live; }
    /// One key event while editing, by X keysym.
    void handleKeysym(quint32 keysym, bool press);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool m_editing;
    Actions m_actions;
    quint64 m_held = 0;
    QString m_live;
    QLabel* m_field = nullptr;
};
