#pragma once
// The edition of the running build, worked out once per process from the app identifier the
// build was configured with (the CMake option QUORVEL_APP_ID, "com.halcyra.app" by default).

#include <QString>
#include <optional>

enum class AppEdition { appStore, direct, test };

namespace AppEditions {
/// "appstore", "direct" or "test".
QString rawValue(AppEdition edition);
/// The edition of exactly one of the three raw values; none otherwise.
std::optional<AppEdition> fromRawValue(const QString& raw);
/// The edition an app identifier stands for; any unknown or empty identifier is `direct`.
AppEdition fromBundleIdentifier(const QString& identifier);
/// The identifier this build was configured with; empty when none was set.
QString bundleIdentifier();
/// The running build's edition (computed on first use).
AppEdition current();
}
