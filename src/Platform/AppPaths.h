#pragma once
// Where the app keeps its files. Follows the XDG base directories; QUORVEL_HOME moves all of
// them under one root (tests, portable runs):
//   data      $XDG_DATA_HOME/Halcyra      or $QUORVEL_HOME/data/Halcyra
//   config    $XDG_CONFIG_HOME/Halcyra    or $QUORVEL_HOME/config/Halcyra
//   cache     $XDG_CACHE_HOME/Halcyra     or $QUORVEL_HOME/cache/Halcyra
//   documents the XDG documents folder    or $QUORVEL_HOME/Documents
// The folder getters do not create anything; `ensureFolder` does, each new level with mode 0700.
// At launch the data, config and cache folders are made 0700 whatever they were
// (`securePrivateFolders`): everything the app keeps lives under them.

#include <QString>
#include <QStringList>
#include <expected>

namespace AppPaths {
QString dataFolder();
QString configFolder();
QString cacheFolder();
QString documentsFolder();
QString homeFolder();
/// `dataFolder()/name` (any depth, "a/b").
QString dataSubfolder(const QString& name);

/// Creates `path` (and parents, each new one 0700). Returns the path, or an error text when it
/// cannot be made (a regular file in the way, no permission).
std::expected<QString, QString> ensureFolder(const QString& path);
/// `ensureFolder`, and the folder readable by its owner only (0700), also when it existed.
std::expected<QString, QString> ensurePrivateFolder(const QString& path);
/// The data, config and cache folders made (when missing) and set to 0700; the problems, if any.
QStringList securePrivateFolders();
/// The folder of recordings waiting to be recognised: `cacheFolder()/Recordings`, private.
std::expected<QString, QString> recordingsFolder();
}
