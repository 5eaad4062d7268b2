#pragma once
// The settings of autocomplete (see Platform/Setting.h). The master switch "autoCompleteEnabled"
// is in Models/SettingsTable.h, as the model memory manager reads it too.

#include "Platform/Setting.h"

namespace Settings {
/// Seconds of typing pause before a suggestion is asked for.
inline const Setting<double> autoCompleteDelay{"autoCompleteDelay", 0.1};
inline const Setting<bool> autoCompleteEnabledConfirmed{"autoCompleteEnabledConfirmed", false};
inline const Setting<bool> autoCompleteDuringDictation{"autoCompleteDuringDictation", false};
inline const Setting<bool> autoCompleteIncludeTrailingSpace{"autoCompleteIncludeTrailingSpace", false};
inline const Setting<int> autoCompleteMaxWords{"autoCompleteMaxWords", 4};
inline const Setting<QString> autoCompleteCustomInstructions{
    "autoCompleteCustomInstructions", "Write in a friendly, professional voice. Keep sentences short, concise and readable."};
/// The app ids where autocomplete is off: the text of a JSON array of strings.
inline const Setting<QString> autoCompleteExcludedAppBundleIdsJSON{"autoCompleteExcludedAppBundleIdsJSON", "[]"};
inline const Setting<bool> autoCompleteUseClipboard{"autoCompleteUseClipboard", true};
inline const Setting<bool> autoCompleteUseScreenOCR{"autoCompleteUseScreenOCR", false};
inline const Setting<bool> autoCompleteEmojiEnabled{"autoCompleteEmojiEnabled", true};
inline const Setting<bool> autoCompleteAllowMidLine{"autoCompleteAllowMidLine", false};
inline const Setting<bool> autoCompleteMultiLine{"autoCompleteMultiLine", false};
/// Suggestions accepted so far (the panel stops showing its Tab hint after a few).
inline const Setting<int> autoCompleteAcceptCount{"autoCompleteAcceptCount", 0};
inline const Setting<bool> autoCompleteAlwaysShowTabHint{"autoCompleteAlwaysShowTabHint", false};
/// The address a field report names. The service reads an absent value as none; the Auto-
/// Complete tab shows the project's address.
inline const Setting<QString> autoCompleteSupportEmail{"autoCompleteSupportEmail", QString()};
inline const Setting<QString> autoCompleteSupportEmailForTab = autoCompleteSupportEmail.withDefault("support@quorvel.app");

// ---- per app (the key ends with the app id) -------------------------------------------------------
/// How suggestions show in the app ("inline", "mirrorWindow", ...).
inline const SettingFamily<QString> autoCompleteAppMode{"autoCompleteAppMode.", QString()};
/// How the caret was last found in the app.
inline const SettingFamily<QString> autoCompleteLearnedStrategy{"autoCompleteLearnedStrategy.", QString()};
/// The user's instructions for the app (the id in lower case).
inline const SettingFamily<QString> autoCompleteAppInstructions{"autoCompleteAppInstructions.", QString()};
}
