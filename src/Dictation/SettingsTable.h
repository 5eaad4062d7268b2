#pragma once
// The settings of dictation (see Platform/Setting.h).

#include "Platform/Setting.h"

namespace Settings {
/// The sound server's source to record from; "default" (or absent): the system's default source.
inline const Setting<QString> preferredMicDevice{"preferredMicDevice", "default"};
/// "direct" (type the words) or "agent" (the words are an instruction).
inline const Setting<QString> dictationMode{"dictationMode", "direct"};
inline const Setting<bool> commandModeEnabled{"commandModeEnabled", false};
inline const Setting<bool> includeClipboardContext{"includeClipboardContext", false};
inline const Setting<bool> includeSelectedTextContext{"includeSelectedTextContext", false};
inline const Setting<QString> customDictationPrefix{"customDictationPrefix", ""};
/// Use the desktop's own recognizer when the selected model cannot run.
inline const Setting<bool> useAppleSpeechFallback{"useAppleSpeechFallback", false};
/// Rewrite transcripts with the language model, in the mode of `aiEnhancementMode`.
inline const Setting<bool> aiTextEnhancement{"aiTextEnhancement", false};
/// "proofread", "concise", ... (an unknown value reads as "proofread").
inline const Setting<QString> aiEnhancementMode{"aiEnhancementMode", "proofread"};
/// Separate the speakers of a dictation started in the app.
inline const Setting<bool> enableDiarization{"enableDiarization", false};
/// The small round overlays instead of the wide ones.
inline const Setting<bool> compactOverlay{"compactOverlay", false};
}
