#pragma once
// The settings of the app's look and of the update state (see Platform/Setting.h).

#include "Platform/Setting.h"

#include <QByteArray>
#include <QDateTime>

namespace Settings {
/// The accent colour as hex text ("E53E3E", with or without "#").
inline const Setting<QString> accentColorHex{"accentColorHex", "E53E3E"};
/// "dark", "light" or "system" (follow the desktop).
inline const Setting<QString> appearanceMode{"appearanceMode", "dark"};
/// When updates were last looked for; only read (nothing here checks for updates).
inline const Setting<QDateTime> lastUpdateCheck{"HLC_LastUpdateCheck", QDateTime()};
/// The main window's size and place when it was last hidden (Qt's saved geometry).
inline const Setting<QByteArray> mainWindowGeometry{"mainWindowGeometry", QByteArray()};
}
