#pragma once
// The settings of the system integration: the global hotkeys and the text helper's waits (see
// Platform/Setting.h).

#include "Platform/Setting.h"

namespace Settings {
// ---- hotkeys: key code (0..65535) and modifier flags of each binding --------------------------------
// Absent or out of range: the binding's built-in default (HotkeyManager).
inline const Setting<qint64> dictationKeyCode{"dictationKeyCode", 0};
inline const Setting<qint64> dictationModifiers{"dictationModifiers", 0};
/// "hold" or "doubleTap".
inline const Setting<QString> dictationTriggerStyle{"dictationTriggerStyle", QString()};
inline const Setting<qint64> agentKeyCode{"agentKeyCode", 0};
inline const Setting<qint64> agentModifiers{"agentModifiers", 0};
inline const Setting<QString> agentTriggerStyle{"agentTriggerStyle", QString()};
inline const Setting<qint64> readAloudKeyCode{"readAloudKeyCode", 0};
inline const Setting<qint64> readAloudModifiers{"readAloudModifiers", 0};
inline const Setting<qint64> stopKeyCode{"stopKeyCode", 0};
inline const Setting<qint64> stopModifiers{"stopModifiers", 0};
inline const Setting<qint64> chatKeyCode{"chatKeyCode", 0};
inline const Setting<qint64> chatModifiers{"chatModifiers", 0};
inline const Setting<bool> chatHotkeyEnabled{"chatHotkeyEnabled", false};
/// The agent hotkey acts (and the agent's menu rows show).
inline const Setting<bool> agentModeEnabled{"agentModeEnabled", true};
/// The hotkeys as the app state names them (texts such as "ctrl", "cmd+shift+s").
inline const Setting<QString> dictationHotkey{"dictationHotkey", "ctrl"};
inline const Setting<QString> readAloudHotkey{"readAloudHotkey", "cmd+shift+s"};
inline const Setting<QString> stopHotkey{"stopHotkey", "escape"};

// ---- the text helper's waits, in seconds (0 or absent: the built-in wait; at most 10) ---------------
inline const Setting<double> textHelperActivateDelay{"TextHelperActivateDelay", 0.0};
/// The least wait after the copy key before the clipboard is first looked at; a copy that comes
/// later is still waited for, up to TextAccessibilityHelper::copyAwaitLimit.
inline const Setting<double> textHelperCopyWaitDelay{"TextHelperCopyWaitDelay", 0.0};
}
