#include "Canvas/ExcalidrawBundle.h"

#include "Platform/AppResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ExcalidrawBundle {

QUrl pageURL() { return QUrl(QStringLiteral("app-excalidraw://app/index.html")); }

std::optional<QString> bundleRoot()
{
    const QString installed = AppResources::installed(QStringLiteral("Excalidraw"));
    if (!installed.isEmpty() && QFileInfo(installed + QStringLiteral("/index.html")).isFile())
        return installed;
    const QString beside = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/Excalidraw"));
    if (QFileInfo(beside).isDir())
        return beside;
    return std::nullopt;
}

std::expected<QString, int> resolve(const std::optional<QString>& root, const QUrl& url)
{
    if (!root || !url.isValid())
        return std::unexpected(500);
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        path = QStringLiteral("index.html");
    const QString base = QDir::cleanPath(QFileInfo(*root).absoluteFilePath());
    const QString candidate = QDir::cleanPath(base + QLatin1Char('/') + path);
    if (candidate != base && !candidate.startsWith(base + QLatin1Char('/')))
        return std::unexpected(404);
    if (!QFileInfo(candidate).isFile())
        return std::unexpected(404);
    return candidate;
}

QString mimeType(const QString& extension)
{
    static const QList<std::pair<QStringList, QString>> table{
        {{"html", "htm"}, "text/html"},
        {{"js", "mjs", "cjs"}, "text/javascript"},
        {{"css"}, "text/css"},
        {{"json", "map"}, "application/json"},
        {{"wasm"}, "application/wasm"},
        {{"svg"}, "image/svg+xml"},
        {{"png"}, "image/png"},
        {{"jpg", "jpeg"}, "image/jpeg"},
        {{"gif"}, "image/gif"},
        {{"webp"}, "image/webp"},
        {{"ico"}, "image/x-icon"},
        {{"woff2"}, "font/woff2"},
        {{"woff"}, "font/woff"},
        {{"ttf"}, "font/ttf"},
        {{"otf"}, "font/otf"},
    };
    const QString lower = extension.toLower();
    for (const auto& [extensions, type] : table)
        if (extensions.contains(lower))
            return type;
    return QStringLiteral("application/octet-stream");
}

std::optional<QString> textEncodingName(const QString& type)
{
    if (type.startsWith(QLatin1String("text/")) || type.contains(QLatin1String("javascript")) || type.contains(QLatin1String("json")))
        return QStringLiteral("utf-8");
    return std::nullopt;
}

}
