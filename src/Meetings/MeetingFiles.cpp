#include "Meetings/MeetingFiles.h"

#include "Platform/AppPaths.h"
#include "Platform/PrivateFile.h"

#include <QFile>
#include <QJsonDocument>

namespace MeetingFiles {

std::expected<void, QString> writeWhole(const QString& path, const QByteArray& bytes) { return PrivateFile::write(path, bytes); }

std::optional<std::expected<QJsonArray, QString>> readJsonArray(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return std::unexpected(parseError.errorString());
    if (!doc.isArray())
        return std::unexpected(QStringLiteral("the file does not hold a list"));
    return doc.array();
}

std::expected<QString, QString> setAside(const QString& path, const QDateTime& now)
{
    QString aside = path + QStringLiteral(".unreadable-") + QString::number(now.toSecsSinceEpoch());
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + QStringLiteral(".unreadable-%1-%2").arg(now.toSecsSinceEpoch()).arg(n);
    if (!QFile::rename(path, aside))
        return std::unexpected(QStringLiteral("Could not rename %1 to %2").arg(path, aside));
    return aside;
}

}
