#pragma once
// The Hotkeys tab: the dictation, agent, read-aloud, stop and AI-chat hotkeys. An edit button
// names the hotkey being captured (`editingHotkey`; one row at a time) and a capture goes to
// that hotkey's update on the shared HotkeyManager; the AI chat switch follows the manager.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include <optional>

class HotkeyManager;
class QVBoxLayout;

class HotkeysSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit HotkeysSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);

    std::optional<QString> editingHotkey() const { return m_editing; }
    void setEditingHotkey(std::optional<QString> name);
    /// The row editing `name` ("dictation", "agent", "readAloud", "stop", "chat"), or null.
    QWidget* rowFor(const QString& name) const;
    QString hotkeyDisplayString() const { return m_dictationText; }
    std::optional<QString> conflictWarning() const { return m_conflictWarning; }

private:
    void rebuildRows();
    void onChatToggled(bool on);

    HotkeyManager& m_hotkeys;
    std::optional<QString> m_editing;
    QString m_dictationText;
    QString m_agentText;
    std::optional<QString> m_conflictWarning;
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_conflicts = nullptr;
};
