#pragma once
// Ready-made hotkeys as a grid of chips under "Quick presets": a click applies the preset; the
// chip of the hotkey in force is drawn selected. The chips keep no state: the owner answers
// `isSelected` and is asked again on every `refresh`.

#include "System/HotkeyManager.h"

#include <QWidget>
#include <functional>

class SettingsStore;
class QAbstractButton;

class HotkeyPresetChips : public QWidget {
    Q_OBJECT
public:
    struct Preset {
        QString label; ///< the chip's text and its identity in the grid
        quint16 keyCode = 0;
        quint64 modifiers = 0;
        HotkeyManager::DictationTriggerStyle triggerStyle = HotkeyManager::DictationTriggerStyle::hold;
    };
    /// The twelve dictation presets and the six agent presets, in display order.
    static QList<Preset> dictationPresets();
    static QList<Preset> agentPresets();
    /// The [start, end) index ranges of the chip rows for `count` presets, `perRow` a row.
    static QList<std::pair<int, int>> rowRanges(int count, int perRow);

    HotkeyPresetChips(QList<Preset> presets, std::function<bool(const Preset&)> isSelected, std::function<void(const Preset&)> onPick,
                      int perRow, SettingsStore& settings, QWidget* parent = nullptr);

    /// Draws the selection again (after the owner's hotkey changed).
    void refresh();
    QList<QAbstractButton*> chips() const { return m_chips; }
    /// The chips of each row, in order (for tests).
    QList<int> rowSizes() const;

private:
    QList<Preset> m_presets;
    std::function<bool(const Preset&)> m_isSelected;
    std::function<void(const Preset&)> m_onPick;
    SettingsStore& m_settings;
    QList<QAbstractButton*> m_chips;
    QList<QWidget*> m_rows;
};
