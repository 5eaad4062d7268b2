#pragma once
// The settings of the record store: the sync switch and what the last opening found (see
// Platform/Setting.h).

#include "Platform/Setting.h"

namespace Settings {
/// Whether records are kept in the sync-mirrored store.
inline const Setting<bool> iCloudSyncEnabled{"iCloudSyncEnabled", true};
// What the last opening of the store found (written on every start).
inline const Setting<bool> cloudKitContainerInitSucceeded{"cloudKitContainerInitSucceeded", false};
inline const Setting<bool> modelContainerInMemoryFallback{"modelContainerInMemoryFallback", false};
inline const Setting<bool> cloudKitSkippedInDebugBuild{"cloudKitSkippedInDebugBuild", false};
inline const Setting<QString> cloudKitContainerInitError{"cloudKitContainerInitError", QString()};
inline const Setting<QString> modelContainerLocalInitError{"modelContainerLocalInitError", QString()};
/// Set once an unopenable store file was moved aside.
inline const Setting<bool> modelContainerStoreReset{"modelContainerStoreReset", false};
/// Set once the old meetings file was imported into the store.
inline const Setting<bool> meetingsJsonMigrated{"meetingsJsonMigrated", false};
}
