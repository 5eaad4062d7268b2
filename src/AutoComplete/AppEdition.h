#pragma once
// The edition of the running build, worked out once per process from the app identifier the
// build was configured with (QUORVEL_APP_ID; none gives `direct`).

#include <QString>

enum class AppEdition { appStore, direct, test };

namespace AppEditions {
/// "appstore", "direct" or "test".
QString rawValue(AppEdition edition);
/// The edition an app identifier stands for; any unknown or empty identifier is `direct`.
AppEdition fromBundleIdentifier(const QString& identifier);
/// The identifier this build was configured with; empty when none was set.
QString bundleIdentifier();
/// The running build's edition (computed on first use).
AppEdition current();
}
