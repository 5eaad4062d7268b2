#pragma once
// The settings only the app state and the screens above it read (see Platform/Setting.h). The
// state's other settings are declared with the services that read them.

#include "Platform/Setting.h"

namespace Settings {
// The one-time hints: set once shown.
inline const Setting<bool> hasSeenGoogleDocsAxOnboarding{"hasSeenGoogleDocsAxOnboarding", false};
inline const Setting<bool> hasSeenVSCodeAxOnboarding{"hasSeenVSCodeAxOnboarding", false};
inline const Setting<bool> hasSeenBrowserAutomationHint{"hasSeenBrowserAutomationHint", false};
/// The Agent Mode setup was shown (an agent dictation shows it first otherwise).
inline const Setting<bool> hasShownAgentOnboarding{"hasShownAgentOnboarding", false};
inline const Setting<bool> launchAtLogin{"launchAtLogin", false};
}
