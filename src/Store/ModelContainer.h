#pragma once
// The one record store of the process (`Meeting`, `TranscriptionType`, `CustomSummaryPrompt`,
// schema 1.0.0 = PRAGMA user_version 10000), an SQLite file in WAL mode in the data folder.
//
// It is built once, on first use, by a ladder of attempts: the cloud-mirrored store (which on
// Linux reports that there is no cloud account), then the local store on the same file, then a
// store in memory. A store that this schema cannot open (not a database, a damaged image, a
// newer or unknown schema version) is moved aside (never deleted) with its "-wal" and "-shm"
// companions and the attempt is made once more on a fresh file. Each step leaves flags in the
// settings that the launch preparation and the sync status read:
//   cloudKitContainerInitSucceeded, modelContainerInMemoryFallback, cloudKitSkippedInDebugBuild,
//   cloudKitContainerInitError, modelContainerLocalInitError, modelContainerStoreReset.

#include <QString>
#include <expected>
#include <functional>
#include <memory>

#include "Platform/Database.h"
#include "Platform/RecordStore.h"

class SettingsStore;

class ModelContainer {
public:
    enum class Kind { cloudMirrored, local, inMemory };

    static constexpr qint64 kSchemaVersion = 10000; ///< 1.0.0 as major*10000 + minor*100 + patch

    struct Options {
        QString storePath;                       ///< the store file
        SettingsStore* settings = nullptr;       ///< where the flags go
        std::function<qint64()> secondsSince1970; ///< the suffix of files moved aside
    };
    /// The options of the app: `defaultStorePath()`, the shared settings, the shared clock.
    static Options defaultOptions();
    /// `<data folder>/default.store`.
    static QString defaultStorePath();

    /// The shared container, built on first use with `defaultOptions()`. Stops the app with
    /// "Could not create ModelContainer: ..." when not even the in-memory store opens.
    static ModelContainer& shared();

    /// Runs the ladder. Fails only when every rung failed (the error of the last).
    static std::expected<std::unique_ptr<ModelContainer>, Database::Failure> build(const Options& options);

    /// True when the store on disk cannot be opened by this schema and a fresh file is worth a try.
    static bool isUnopenableStoreError(const Database::Failure& failure);
    /// Renames the store and its "-wal"/"-shm" companions to "<name>.incompatible-<seconds>";
    /// a missing companion is skipped. Nothing happens when the store file does not exist.
    static void moveStoreAside(const QString& storePath, SettingsStore& settings, qint64 secondsSince1970);

    /// Opens (and creates the schema of) the store file at `path`; exposed for tests and tools.
    static Database::Result<std::unique_ptr<Database>> openStoreFile(const QString& path);

    Kind kind() const { return m_kind; }
    QString storePath() const { return m_storePath; }
    RecordStore& mainContext() { return *m_context; }
    Database& database() { return *m_db; }

    ModelContainer(std::unique_ptr<Database> db, Kind kind, QString storePath);

private:
    std::unique_ptr<Database> m_db;
    std::unique_ptr<RecordStore> m_context;
    Kind m_kind;
    QString m_storePath;
};
