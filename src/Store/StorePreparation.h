#pragma once
// The launch-time work on the record store: seed the built-in transcription types and import
// the legacy meeting file, waiting first (at most 8 s) for the first cloud import when that
// work could duplicate records that the cloud is about to bring; then open
// `PersistenceReadiness`. The launch sequence calls `StorePreparation::prepareStore()` once,
// on the main thread, right after the app object exists.

#include <functional>

class Clock;

class ModelContainer;
class PersistenceReadiness;
class RecordStore;
class SettingsStore;

namespace StorePreparation {

/// The collaborators, replaceable in tests.
struct Dependencies {
    std::function<ModelContainer&()> container;
    SettingsStore* settings = nullptr;
    PersistenceReadiness* readiness = nullptr;
    Clock* clock = nullptr;
    std::function<bool()> isICloudAccountAvailable;
    std::function<bool()> legacyMigrationIsNeeded;
    std::function<void(RecordStore&)> legacyMigrate;
};
/// The app's collaborators: the shared container, settings, readiness gate and clock; the
/// cloud account stand-in; the legacy-meeting import hooks (see `setLegacyMigration`).
Dependencies defaultDependencies();

/// Installs the legacy meeting import that `defaultDependencies()` uses (the meetings subsystem
/// does this before the launch sequence runs). Until then a "meetings.json" that waits for
/// import is reported and left alone, never marked as imported.
void setLegacyMigration(std::function<bool()> isNeeded, std::function<void(RecordStore&)> migrate);

/// Runs the preparation; `done` runs after the gate opened. May return before that (during the
/// wait for the cloud import, which never blocks the thread).
void prepareStore(const Dependencies& environment = defaultDependencies(), std::function<void()> done = {});

/// Waits until an import has finished and `quietSeconds` passed without another import event,
/// or `timeoutSeconds` passed; polls every 0.1 s on `clock`. A timeout is not reported.
void waitForInitialCloudKitImport(Clock& clock, double timeoutSeconds, double quietSeconds, std::function<void()> done);

}
