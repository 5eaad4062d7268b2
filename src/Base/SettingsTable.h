#pragma once
// The settings of the app's look (see Platform/Setting.h).

#include "Platform/Setting.h"

namespace Settings {
/// The accent colour as hex text ("E53E3E", with or without "#").
inline const Setting<QString> accentColorHex{"accentColorHex", "E53E3E"};
/// "dark", "light" or "system" (follow the desktop).
inline const Setting<QString> appearanceMode{"appearanceMode", "dark"};
}
