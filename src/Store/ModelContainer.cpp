#include "Store/ModelContainer.h"

#include "Store/CustomSummaryPrompt.h"
#include "Store/Meeting.h"
#include "Store/TranscriptionType.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/CloudAccount.h"
#include "Platform/LogText.h"
#include "Platform/SettingsStore.h"
#include "Store/SettingsTable.h"
#include "Platform/SharedRegistry.h"
#include "Platform/StdoutLog.h"

#include <QFile>
#include <QFileInfo>

namespace {

void log(const QString& message) { StdoutLog::line(QStringLiteral("App"), message); }

Database::Result<void> prepareSchema(Database& db)
{
    auto version = db.userVersion();
    if (!version)
        return std::unexpected(version.error());
    if (*version != 0 && *version != ModelContainer::kSchemaVersion)
        return std::unexpected(Database::Failure{Database::Error::NewerSchema, 0,
                                                 QStringLiteral("The store has schema version %1; this app reads %2 (incompatible).")
                                                     .arg(*version).arg(ModelContainer::kSchemaVersion)});
    RecordStore records(db);
    auto prepared = db.transaction([&]() -> Database::Result<void> {
        for (const RecordSchema* schema : {&Meeting::recordSchema(), &TranscriptionType::recordSchema(), &CustomSummaryPrompt::recordSchema()})
            if (auto ok = records.prepare(*schema); !ok)
                return ok;
        return db.setUserVersion(ModelContainer::kSchemaVersion);
    });
    if (!prepared)
        return prepared;
    // Reading every table touches its pages, so a damaged image shows up now, not later.
    for (const RecordSchema* schema : {&Meeting::recordSchema(), &TranscriptionType::recordSchema(), &CustomSummaryPrompt::recordSchema()})
        if (auto n = records.count(*schema, Predicate()); !n)
            return std::unexpected(n.error());
    return {};
}
}

ModelContainer::ModelContainer(std::unique_ptr<Database> db, Kind kind, QString storePath)
    : m_db(std::move(db)), m_context(std::make_unique<RecordStore>(*m_db)), m_kind(kind), m_storePath(std::move(storePath))
{
}

QString ModelContainer::defaultStorePath() { return AppPaths::dataFolder() + QStringLiteral("/default.store"); }

ModelContainer::Options ModelContainer::defaultOptions()
{
    return Options{defaultStorePath(), &SettingsStore::shared(), [] { return Clock::shared().now().toSecsSinceEpoch(); }};
}

ModelContainer& ModelContainer::shared()
{
    return SharedRegistry::get<ModelContainer>([] {
        auto built = build(defaultOptions());
        if (!built)
            qFatal("Could not create ModelContainer: %s", qPrintable(built.error().text()));
        return std::move(*built);
    });
}

bool ModelContainer::isUnopenableStoreError(const Database::Failure& failure)
{
    switch (failure.error) {
    case Database::Error::NotADatabase:
    case Database::Error::Corrupt:
    case Database::Error::NewerSchema:
        return true;
    default: break;
    }
    const QString text = failure.text().toLower();
    return text.contains(QLatin1String("incompatible")) || text.contains(QLatin1String("mapping model")) || text.contains(QLatin1String("migration"));
}

void ModelContainer::moveStoreAside(const QString& storePath, SettingsStore& settings, qint64 secondsSince1970)
{
    if (!QFileInfo::exists(storePath))
        return;
    const QString suffix = QStringLiteral(".incompatible-") + QString::number(secondsSince1970);
    for (const QString& companion : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::rename(storePath + companion, storePath + companion + suffix); // a missing companion fails quietly
    settings.set(Settings::modelContainerStoreReset, true);
    log(QStringLiteral("Moved unopenable store aside: ") + LogText::path(storePath));
}

namespace {
// Reads the file's header before SQLite opens it: SQLite would otherwise reset or remove the
// "-wal" and "-shm" companions of a file it cannot use, and those must be kept with the store.
Database::Result<void> checkHeader(const QString& path)
{
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(Database::Failure{Database::Error::CannotOpen, 0, QStringLiteral("%1: %2").arg(path, file.errorString())});
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return std::unexpected(Database::Failure{Database::Error::NotADatabase, 0, QStringLiteral("file is not a database (%1)").arg(path)});
    const auto byte = [&](int i) { return quint32(quint8(header.at(i))); };
    const qint64 version = qint32((byte(60) << 24) | (byte(61) << 16) | (byte(62) << 8) | byte(63));
    if (version != 0 && version != ModelContainer::kSchemaVersion)
        return std::unexpected(Database::Failure{Database::Error::NewerSchema, 0,
                                                 QStringLiteral("The store has schema version %1; this app reads %2 (incompatible).")
                                                     .arg(version).arg(ModelContainer::kSchemaVersion)});
    return {};
}
}

Database::Result<std::unique_ptr<Database>> ModelContainer::openStoreFile(const QString& path)
{
    if (auto folder = AppPaths::ensureFolder(QFileInfo(path).absolutePath()); !folder)
        return std::unexpected(Database::Failure{Database::Error::CannotOpen, 0, folder.error()});
    if (auto header = checkHeader(path); !header)
        return std::unexpected(header.error());
    auto db = Database::open(path);
    if (!db)
        return db;
    if (auto wal = (*db)->enableWriteAheadLog(); !wal)
        return std::unexpected(wal.error());
    if (auto schema = prepareSchema(**db); !schema)
        return std::unexpected(schema.error());
    (*db)->setCheckpointOnClose(true);
    return db;
}

namespace {
// The cloud-mirrored configuration: opens the store only with a cloud account to mirror to.
// Linux has none, so this attempt fails with the account's reason and touches no file.
Database::Result<std::unique_ptr<Database>> openCloudMirrored(const QString&)
{
    const auto status = CloudAccount::status();
    return std::unexpected(Database::Failure{Database::Error::Unavailable, 0,
                                             status == CloudAccount::Status::available
                                                 ? QStringLiteral("Cloud mirroring of the record store is not available on Linux.")
                                                 : CloudAccount::description(status)});
}
}

std::expected<std::unique_ptr<ModelContainer>, Database::Failure> ModelContainer::build(const Options& options)
{
    SettingsStore& settings = *options.settings;
    const QString path = options.storePath;
    auto seconds = [&] { return options.secondsSince1970 ? options.secondsSince1970() : QDateTime::currentSecsSinceEpoch(); };

    const bool syncEnabled = settings.value(Settings::iCloudSyncEnabled);
    settings.set(Settings::cloudKitContainerInitSucceeded, false);
    settings.set(Settings::modelContainerInMemoryFallback, false);
    settings.set(Settings::cloudKitSkippedInDebugBuild, false);
    settings.remove(Settings::cloudKitContainerInitError);

    if (syncEnabled) {
        auto cloud = openCloudMirrored(path);
        if (cloud) {
            log(QStringLiteral("Synced record store opened"));
            settings.set(Settings::cloudKitContainerInitSucceeded, true);
            return std::make_unique<ModelContainer>(std::move(*cloud), Kind::cloudMirrored, path);
        }
        log(QStringLiteral("Record store sync unavailable, the records stay on this computer: ") + cloud.error().text());
        settings.set(Settings::cloudKitContainerInitSucceeded, false);
        settings.set(Settings::cloudKitContainerInitError, cloud.error().text());
        if (isUnopenableStoreError(cloud.error())) {
            moveStoreAside(path, settings, seconds());
            auto retry = openCloudMirrored(path);
            if (retry) {
                log(QStringLiteral("Synced record store opened on a fresh store; the records will sync again"));
                settings.set(Settings::cloudKitContainerInitSucceeded, true);
                return std::make_unique<ModelContainer>(std::move(*retry), Kind::cloudMirrored, path);
            }
            log(QStringLiteral("Synced record store on a fresh store failed too: ") + retry.error().text());
        }
    }

    auto local = openStoreFile(path);
    if (local)
        return std::make_unique<ModelContainer>(std::move(*local), Kind::local, path);
    log(QStringLiteral("The record store could not be opened: ") + local.error().text());
    settings.set(Settings::modelContainerLocalInitError, local.error().text());
    if (isUnopenableStoreError(local.error())) {
        moveStoreAside(path, settings, seconds());
        auto fresh = openStoreFile(path);
        if (fresh)
            return std::make_unique<ModelContainer>(std::move(*fresh), Kind::local, path);
        log(QStringLiteral("A fresh record store could not be opened either: ") + fresh.error().text());
    }

    auto memory = Database::openInMemory();
    if (memory) {
        if (auto schema = prepareSchema(**memory); !schema)
            return std::unexpected(schema.error());
        settings.set(Settings::modelContainerInMemoryFallback, true);
        return std::make_unique<ModelContainer>(std::move(*memory), Kind::inMemory, QString());
    }
    return std::unexpected(memory.error());
}
