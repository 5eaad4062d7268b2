#pragma once
// The settings of the local server for extensions and agents (see Platform/Setting.h).

#include "Platform/Setting.h"

#include <QDateTime>

namespace Settings {
/// The server's port (1..65535; absent or out of range: the default port).
inline const Setting<qint64> webSocketPort{"HLC_WebSocketPort", 0};
/// The port as the Extensions tab shows it (written together with `webSocketPort`).
inline const Setting<qint64> extensionWebSocketPort{"extensionWebSocketPort", 0};
/// When the extensions were last checked for updates.
inline const Setting<QDateTime> extensionLastUpdateCheck{"HLC_ExtensionLastUpdateCheck", QDateTime()};
/// Agents may start and stop meeting recordings.
inline const Setting<bool> agentRecordingEnabled{"agentRecordingEnabled", false};
}
