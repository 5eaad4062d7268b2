#pragma once
// The Hotkeys tab: the dictation, selection-assistant, AI chat, agent, read-aloud and stop
// hotkeys, quick presets, the conflicts list and the agent-equals-dictation warning. An
// "Edit" names the hotkey being recorded (`editingHotkey`; one row at a time) and a recorded
// combination goes to that hotkey's update on the shared HotkeyManager (the selection
// assistant's to its own stored shortcut). The tab keeps no settings of its own. Where the
// desktop's own shortcut runs the dictation toggle and nothing else (GNOME on Wayland), the tab
// shows that shortcut only: rowFor() and the chips are then null.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include <QPointer>
#include <optional>

class HotkeyManager;
class HotkeyPresetChips;
class QVBoxLayout;

class HotkeysSettingsTab : public SettingsForm {
    Q_OBJECT
public:
    explicit HotkeysSettingsTab(const SettingsContext& context, QWidget* parent = nullptr);

    std::optional<QString> editingHotkey() const { return m_editing; }
    void setEditingHotkey(std::optional<QString> name);
    /// The row of `name` ("dictation", "selectionAssistant", "chat", "agent", "readAloud",
    /// "stop"), or null (the chat row while AI chat is off).
    QWidget* rowFor(const QString& name) const;
    QString hotkeyDisplayString() const { return m_dictationText; }
    QString agentHotkeyDisplayString() const { return m_agentText; }
    std::optional<QString> conflictWarning() const { return m_conflictWarning; }
    /// The lines of the Conflicts section (empty: the section is hidden).
    QStringList shownConflicts() const;
    bool conflictsShown() const;
    HotkeyPresetChips* dictationChips() const { return m_dictationChips; }
    HotkeyPresetChips* agentChips() const { return m_agentChips; }

    /// The texts of the "How this works" notes.
    static QStringList dictationNotes();
    static QStringList selectionAssistantNotes();
    static QStringList agentNotes();
    /// How the symbols read on a PC keyboard.
    static QString keyLegend();
    /// What the tab says on a desktop whose own shortcut runs the dictation toggle (GNOME on
    /// Wayland): what acts there and what does not.
    static QString desktopOnlyNote(const QString& desktop);

private:
    void buildDesktopOnly();
    void scheduleRebuild();
    void rebuildRows();
    void refreshConflicts();
    void onChatToggled(bool on);

    HotkeyManager& m_hotkeys;
    std::optional<QString> m_editing;
    QString m_dictationText;
    QString m_agentText;
    std::optional<QString> m_conflictWarning;
    bool m_rebuildPending = false;

    QWidget* m_conflictsBlock = nullptr;
    QVBoxLayout* m_conflictLines = nullptr;
    QVBoxLayout* m_dictationHost = nullptr;
    QVBoxLayout* m_selectionHost = nullptr;
    QVBoxLayout* m_chatHost = nullptr;
    QVBoxLayout* m_agentHost = nullptr;
    QVBoxLayout* m_keysHost = nullptr;
    QLabel* m_agentWarning = nullptr;
    HotkeyPresetChips* m_dictationChips = nullptr;
    HotkeyPresetChips* m_agentChips = nullptr;
    QHash<QString, QPointer<QWidget>> m_rows;
};
