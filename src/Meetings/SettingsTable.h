#pragma once
// The settings of meetings (see Platform/Setting.h).

#include "Platform/Setting.h"

#include <QJsonObject>

namespace Settings {
/// Watch for meeting apps starting.
inline const Setting<bool> meetingMonitoringEnabled{"meetingMonitoringEnabled", true};
/// Per meeting app id: what its start does ("notify", "record", "ignore").
inline const Setting<QJsonObject> meetingAppActions{"meetingAppActions", QJsonObject()};
}
