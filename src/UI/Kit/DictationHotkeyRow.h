#pragma once
// The row that captures the dictation or agent hotkey, shared by the Settings window and the
// first-run setup (see SettingsHotkeyRow.h): modifiers pressed and released alone give a
// modifier-only hotkey (Right Ctrl alone is the Globe key), a key pressed while modifiers are
// held gives that key with them, F1-F20 alone are taken as they are. The badge shows what is
// held while the user holds it.

#include "UI/Kit/SettingsHotkeyRow.h"

class DictationHotkeyRow : public HotkeyRowBase {
    Q_OBJECT
public:
    using Actions = HotkeyRowBase::Actions;
    DictationHotkeyRow(const QString& title, const QString& hotkeyString, bool isEditing, Actions actions, QWidget* parent = nullptr,
                       HotkeyManager* hotkeys = nullptr);

    /// The capture's live preview ("Ctrl+Alt+…", "Ctrl+D"); emptied each time editing begins.
    QString currentDisplay() const { return m_currentDisplay; }
    DictationHotkeyCapture& capture() const { return *m_capture; }

protected:
    void startCapture() override;
    QString captureBadgeText() const override;
    void addEditingExtras(QHBoxLayout* inner) override;
    bool wideBadge() const override { return true; }

private:
    DictationHotkeyCapture* m_capture;
    QString m_currentDisplay;
};
