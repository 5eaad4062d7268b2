#include "Store/StorePreparation.h"
#include "Platform/Clock.h"

#include "Store/PersistenceReadiness.h"
#include "Store/CloudKitImportTracker.h"
#include "Store/ModelContainer.h"
#include "Store/TranscriptionType.h"
#include "Platform/AppPaths.h"
#include "Platform/CloudAccount.h"
#include "Platform/SettingsStore.h"
#include "Store/SettingsTable.h"
#include "Platform/StdoutLog.h"

#include <QFileInfo>
#include <QPointer>
#include <memory>

namespace {
struct LegacyHooks {
    std::function<bool()> isNeeded;
    std::function<void(RecordStore&)> migrate;
};
LegacyHooks& legacyHooks()
{
    static LegacyHooks hooks;
    return hooks;
}

bool legacyFileWaiting()
{
    return !SettingsStore::shared().value(Settings::meetingsJsonMigrated)
        && QFileInfo::exists(AppPaths::dataFolder() + QStringLiteral("/meetings.json"));
}
}

namespace StorePreparation {

void setLegacyMigration(std::function<bool()> isNeeded, std::function<void(RecordStore&)> migrate)
{
    legacyHooks() = LegacyHooks{std::move(isNeeded), std::move(migrate)};
}

Dependencies defaultDependencies()
{
    Dependencies env;
    env.container = []() -> ModelContainer& { return ModelContainer::shared(); };
    env.settings = &SettingsStore::shared();
    env.readiness = &PersistenceReadiness::shared();
    env.clock = &Clock::shared();
    env.isICloudAccountAvailable = [] { return CloudAccount::status() == CloudAccount::Status::available; };
    env.legacyMigrationIsNeeded = [] { return legacyHooks().isNeeded ? legacyHooks().isNeeded() : legacyFileWaiting(); };
    env.legacyMigrate = [](RecordStore& context) {
        if (legacyHooks().migrate) {
            legacyHooks().migrate(context);
            return;
        }
        if (legacyFileWaiting())
            StdoutLog::line(QStringLiteral("Migration"),
                            QStringLiteral("Failed to migrate meetings: the legacy meeting import is not available in this build; meetings.json is kept for a later import"));
    };
    return env;
}

void waitForInitialCloudKitImport(Clock& clock, double timeoutSeconds, double quietSeconds, std::function<void()> done)
{
    struct Wait {
        CloudKitImportTracker tracker;
        QMetaObject::Connection connection;
        double deadline = 0;
        std::function<void()> done;
    };
    auto wait = std::make_shared<Wait>();
    wait->deadline = clock.monotonicSeconds() + timeoutSeconds;
    wait->done = std::move(done);
    Clock* c = &clock;
    wait->connection = QObject::connect(&CloudKitImportTracker::events(), &CloudKitImportEvents::importEvent,
                                        [c, weak = std::weak_ptr<Wait>(wait)](bool finished) {
                                            if (auto w = weak.lock())
                                                w->tracker.record(finished, c->monotonicSeconds());
                                        });
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [c, wait, poll, quietSeconds]() {
        const double now = c->monotonicSeconds();
        const bool settled = wait->tracker.sawFinishedImport() && now - wait->tracker.lastActivity() >= quietSeconds;
        if (settled || now >= wait->deadline) {
            QObject::disconnect(wait->connection);
            auto finish = std::move(wait->done);
            *poll = nullptr; // breaks the self-reference
            if (finish)
                finish();
            return;
        }
        c->singleShot(std::chrono::milliseconds(100), [poll] { if (*poll) (*poll)(); });
    };
    (*poll)();
}

void prepareStore(const Dependencies& env, std::function<void()> done)
{
    RecordStore& context = env.container().mainContext();
    const bool inMemory = env.settings->value(Settings::modelContainerInMemoryFallback);
    const bool cloudOpened = env.settings->value(Settings::cloudKitContainerInitSucceeded);
    QPointer<PersistenceReadiness> readiness = env.readiness;

    auto finish = [readiness, done] {
        if (readiness)
            readiness->markReady();
        if (done)
            done();
    };

    if (!TranscriptionType::needsSeeding(context)) {
        if (inMemory) {
            TranscriptionType::seedBuiltInTypes(context);
            finish();
            return;
        }
        if (!env.legacyMigrationIsNeeded()) {
            TranscriptionType::seedBuiltInTypes(context);
            env.legacyMigrate(context);
            finish();
            return;
        }
    }

    auto seedAndMigrate = [&context, migrate = env.legacyMigrate, inMemory, finish] {
        TranscriptionType::seedBuiltInTypes(context);
        if (!inMemory)
            migrate(context);
        finish();
    };
    if (cloudOpened && env.isICloudAccountAvailable()) {
        waitForInitialCloudKitImport(*env.clock, 8.0, 1.5, seedAndMigrate);
        return;
    }
    seedAndMigrate();
}

}
