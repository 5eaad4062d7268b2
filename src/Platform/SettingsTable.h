#pragma once
// The settings the platform stand-ins read (see Setting.h).

#include "Platform/Setting.h"

namespace Settings {
/// Whether the cloud key-value stand-in exists at all (off: no store, values stay local).
inline const Setting<bool> cloudKeyValueStoreAvailable{"cloudKeyValueStoreAvailable", true};
/// The file of the cloud key-value stand-in; empty: `CloudKeyValueStore::defaultFilePath()`.
inline const Setting<QString> cloudKeyValueStorePath{"cloudKeyValueStorePath", QString()};
}
