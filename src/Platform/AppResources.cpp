#include "Platform/AppResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace AppResources {

QString installedFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quorvel"));
}

QString installed(const QString& name)
{
    const QString path = installedFolder() + QLatin1Char('/') + name;
    return QFileInfo::exists(path) ? path : QString();
}

QString installedOr(const QString& name, const QString& buildPath)
{
    const QString path = installed(name);
    return path.isEmpty() ? buildPath : path;
}

}
