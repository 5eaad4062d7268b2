#include "Platform/LogText.h"

#include "Platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace LogText {

QString address(const QString& url)
{
    QString host = QUrl(url.trimmed()).host();
    if (host.isEmpty()) {
        // "example.com/page" without a scheme: the part before the first slash.
        const QString bare = url.trimmed().section(QLatin1Char('/'), 0, 0);
        host = bare.contains(QLatin1Char('.')) && !bare.contains(QLatin1Char(' ')) ? bare : QString();
    }
    if (host.isEmpty())
        return QStringLiteral("an address without a host");
    return QStringLiteral("an address (host of %1 characters)").arg(host.size());
}

QString path(const QString& path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString suffix = QFileInfo(clean).suffix();
    // An extension is a kind of file, not a name; a long or odd one is left out.
    const bool plainSuffix = !suffix.isEmpty() && suffix.size() <= 8
                          && std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; });
    const QString kind = QFileInfo(clean).isDir() ? QStringLiteral("a folder")
                       : plainSuffix                ? QStringLiteral("a .%1 file").arg(suffix.toLower())
                                                    : QStringLiteral("a file");
    auto under = [&](const QString& folder) {
        const QString root = QDir::cleanPath(folder);
        return !root.isEmpty() && (clean == root || clean.startsWith(root + QLatin1Char('/')));
    };
    if (under(AppPaths::dataFolder()))
        return kind + QStringLiteral(" in the app's data folder");
    if (under(AppPaths::configFolder()))
        return kind + QStringLiteral(" in the app's settings folder");
    if (under(AppPaths::cacheFolder()))
        return kind + QStringLiteral(" in the app's cache folder");
    if (under(AppPaths::documentsFolder()))
        return kind + QStringLiteral(" under Documents");
    if (under(AppPaths::homeFolder()) || under(QDir::homePath()))
        return kind + QStringLiteral(" under the home folder");
    return kind + QStringLiteral(" elsewhere");
}

QString place(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    for (const QString& home : {QDir::cleanPath(QDir::homePath()), QDir::cleanPath(AppPaths::homeFolder())}) {
        if (home.isEmpty() || home == QLatin1String("/"))
            continue;
        if (clean == home)
            return QStringLiteral("~");
        if (clean.startsWith(home + QLatin1Char('/')))
            return QStringLiteral("~") + clean.mid(home.size());
    }
    return clean;
}

}
