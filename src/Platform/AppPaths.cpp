#include "Platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kAppFolder = QStringLiteral("Halcyra");
constexpr QFileDevice::Permissions kPrivateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

QString portableRoot() { return qEnvironmentVariable("QUORVEL_HOME"); }

QString xdg(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}
}

namespace AppPaths {

QString homeFolder()
{
    const QString root = portableRoot();
    return root.isEmpty() ? QDir::homePath() : root;
}

QString dataFolder()
{
    const QString root = portableRoot();
    if (!root.isEmpty())
        return root + QStringLiteral("/data/") + kAppFolder;
    return xdg("XDG_DATA_HOME", QStringLiteral(".local/share")) + QLatin1Char('/') + kAppFolder;
}

QString configFolder()
{
    const QString root = portableRoot();
    if (!root.isEmpty())
        return root + QStringLiteral("/config/") + kAppFolder;
    return xdg("XDG_CONFIG_HOME", QStringLiteral(".config")) + QLatin1Char('/') + kAppFolder;
}

QString cacheFolder()
{
    const QString root = portableRoot();
    if (!root.isEmpty())
        return root + QStringLiteral("/cache/") + kAppFolder;
    return xdg("XDG_CACHE_HOME", QStringLiteral(".cache")) + QLatin1Char('/') + kAppFolder;
}

QString documentsFolder()
{
    const QString root = portableRoot();
    if (!root.isEmpty())
        return root + QStringLiteral("/Documents");
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return docs.isEmpty() ? QDir::homePath() + QStringLiteral("/Documents") : docs;
}

QString dataSubfolder(const QString& name) { return dataFolder() + QLatin1Char('/') + name; }

std::expected<QString, QString> ensureFolder(const QString& path)
{
    QFileInfo info(path);
    if (info.isDir())
        return path;
    if (info.exists())
        return std::unexpected(QStringLiteral("\"%1\" exists and is not a folder").arg(path));
    // Each missing level is made 0700 (as the XDG base directories ask), so no folder made on
    // the way is left open to others; folders that exist keep their mode.
    QStringList missing;
    for (QString level = QDir::cleanPath(info.absoluteFilePath()); !level.isEmpty() && level != QLatin1String("/") && !QFileInfo::exists(level);
         level = QFileInfo(level).path())
        missing.prepend(level);
    for (const QString& level : std::as_const(missing))
        if (!QDir().mkdir(level, kPrivateFolder) && !QFileInfo(level).isDir())
            return std::unexpected(QStringLiteral("Could not create the folder \"%1\"").arg(path));
    if (!QFileInfo(path).isDir())
        return std::unexpected(QStringLiteral("Could not create the folder \"%1\"").arg(path));
    return path;
}

std::expected<QString, QString> ensurePrivateFolder(const QString& path)
{
    auto made = ensureFolder(path);
    if (!made)
        return made;
    if (!QFile::setPermissions(path, kPrivateFolder))
        return std::unexpected(QStringLiteral("Could not make the folder \"%1\" private").arg(path));
    return path;
}

QStringList securePrivateFolders()
{
    QStringList problems;
    for (const QString& folder : {dataFolder(), configFolder(), cacheFolder()})
        if (auto made = ensurePrivateFolder(folder); !made)
            problems << made.error();
    return problems;
}

std::expected<QString, QString> recordingsFolder()
{
    return ensurePrivateFolder(QDir(cacheFolder()).filePath(QStringLiteral("Recordings")));
}

}
