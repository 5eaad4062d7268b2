#include "Assistant/AssistantFiles.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

namespace AssistantFiles {

QString assistantDirectoryURL() { return AppPaths::dataSubfolder(QStringLiteral("Assistant")); }

std::expected<void, QString> ensurePrivateDirectory(const QString& folder)
{
    if (auto made = AppPaths::ensurePrivateFolder(folder); !made)
        return std::unexpected(made.error());
    return {};
}

std::expected<void, QString> writePrivateJSON(const QJsonArray& list, const QString& file)
{
    if (auto made = ensurePrivateDirectory(QFileInfo(file).absolutePath()); !made)
        return made;
    return PrivateFile::write(file, QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QString dateText(const QDateTime& date) { return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")); }

std::optional<QDateTime> parseDate(const QJsonValue& value)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!value.isString() || !form.match(value.toString()).hasMatch())
        return std::nullopt;
    // Date and time read apart: a wall time that the local zone skips must not shift the instant.
    const QString text = value.toString();
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

std::optional<QList<QJsonObject>> readObjects(const QString& file)
{
    QFile in(file);
    if (!in.exists())
        return QList<QJsonObject>{};
    if (!in.open(QIODevice::ReadOnly)) {
        setAside(file, QStringLiteral("it cannot be read"));
        return std::nullopt;
    }
    const QByteArray data = in.readAll();
    in.close();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        setAside(file, QStringLiteral("it is not a JSON list"));
        return std::nullopt;
    }
    QList<QJsonObject> out;
    const QJsonArray array = doc.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject()) {
            setAside(file, QStringLiteral("element %1 is not an object").arg(i));
            return std::nullopt;
        }
        out.append(array.at(i).toObject());
    }
    return out;
}

void writeOrWarn(const QJsonArray& list, const QString& file, const QString& failure)
{
    if (auto written = writePrivateJSON(list, file); !written)
        DebugConsole::shared().log(failure + written.error(), DebugConsole::LogLevel::warning, QStringLiteral("Assistant"));
}

void setAside(const QString& file, const QString& why)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = QStringLiteral("%1.unreadable-%2").arg(file, stamp);
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QStringLiteral("%1.unreadable-%2-%3").arg(file, stamp).arg(n);
    const QString name = QFileInfo(file).fileName();
    if (QFile::rename(file, target))
        DebugConsole::shared().log(QStringLiteral("Could not read %1 (%2); kept it aside as %3 and started an empty list")
                                       .arg(name, why, QFileInfo(target).fileName()),
                                   DebugConsole::LogEntry::LogLevel::warning, QStringLiteral("Assistant"));
    else
        DebugConsole::shared().log(QStringLiteral("Could not read %1 (%2) and could not move it aside").arg(name, why),
                                   DebugConsole::LogEntry::LogLevel::warning, QStringLiteral("Assistant"));
}

}
