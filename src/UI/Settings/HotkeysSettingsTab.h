#pragma once
// The Hotkeys tab: the dictation, selection-assistant, AI chat, agent, read-aloud and stop
// hotkeys, quick presets, the conflicts list and the agent-equals-dictation warning. An
// "Edit" names the hotkey being recorded (`editingHotkey`; one row at a time) and a recorded
// combination goes to that hotkey's update on the shared HotkeyManager (the selection
// assistant's to its own stored shortcut). The tab keeps no settings of its own. On Wayland the
// desktop sees the keys and only what its own shortcuts run acts, so the tab shows those alone
// and none of the app's own rows (rowFor() and the chips are then null): the dictation toggle
// GNOME's custom shortcut runs; the shortcuts KDE Plasma holds for Quorvel, with the keys it
// holds and the modes it allows; the lines for sway's configuration and what each does.

#include "UI/Settings/SettingsContext.h"
#include "UI/Settings/SettingsForm.h"

#include <QPointer>
#include <optional>

class HotkeyManager;
class HotkeyPresetChips;
class QComboBox;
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
    /// What the tab says of the hotkeys that have no shortcut on a desktop whose own shortcuts
    /// run Quorvel's (KDE Plasma, sway): `idle` lists them.
    static QString noShortcutNote(const QString& desktop, const QStringList& idle);
    /// The keys shown for one of the desktop's shortcuts (`name` as rowFor() takes it), where
    /// the desktop holds them (KDE Plasma); null elsewhere.
    QLabel* desktopKeysLabel(const QString& name) const { return m_desktopKeys.value(name); }
    /// The dictation and agent keys' mode pickers where the desktop tells a key's release
    /// (KDE Plasma, sway); null elsewhere (the agent's on sway, which runs no agent key).
    QComboBox* dictationModePicker() const { return m_dictationMode; }
    QComboBox* agentModePicker() const { return m_agentMode; }

private:
    void buildDesktopOnly();
    void buildDesktopShortcuts();
    void buildCompositorLines();
    /// A picker of the hold and double-press modes of the dictation (or agent) key.
    QComboBox* modePicker(QVBoxLayout* section, const QString& title, bool agent);
    void refreshDesktopKeys();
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
    QHash<QString, QLabel*> m_desktopKeys;
    QLabel* m_desktopProblem = nullptr;
    QComboBox* m_dictationMode = nullptr;
    QComboBox* m_agentMode = nullptr;
};
