#include "TextProcessing/DictionaryFormats.h"
#include "Platform/Clock.h"

#include "Platform/AppPaths.h"
#include "Platform/IcuRegex.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

namespace DictionaryFormats {

std::optional<QUuid> parseId(const QJsonValue& v)
{
    if (!v.isString() || v.toString().size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(v.toString());
    if (id.isNull() && v.toString() != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

namespace {
bool isTrimmable(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }
}

QString trimmed(const QString& text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isTrimmable(text.at(start)))
        ++start;
    while (end > start && isTrimmable(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString isoText(const QDateTime& time) { return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")); }

std::optional<QDateTime> parseIso(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (!time.isValid())
        return std::nullopt;
    time.setTimeSpec(Qt::UTC);
    return time;
}

QDateTime stamp(const Clock& clock)
{
    const QDateTime now = clock.now().toUTC();
    return QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), Qt::UTC);
}

QString replacePhrase(const QString& text, const QString& phrase, const QString& replacement)
{
    if (phrase.isEmpty())
        return text;
    auto regex = IcuRegex::compile(QStringLiteral("\\b") + IcuRegex::escape(phrase) + QStringLiteral("\\b"), IcuRegex::CaseInsensitive);
    if (!regex)
        return text;
    return regex->replaceAll(text, [&](const IcuRegex::Match&) { return replacement; });
}

ListFile readListFile(const QString& path, const std::function<bool(const QJsonValue&)>& accept, qint64 secondsSince1970)
{
    ListFile result;
    QFile file(path);
    if (!file.exists())
        return result;
    const QString seconds = QString::number(secondsSince1970);
    QJsonDocument doc;
    bool parsed = false;
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error{};
        doc = QJsonDocument::fromJson(file.readAll(), &error);
        parsed = error.error == QJsonParseError::NoError && doc.isArray();
        file.close();
    }
    if (!parsed) {
        result.unreadable = true;
        result.keptAside = path + QStringLiteral(".unreadable-") + seconds;
        if (!QFile::rename(path, result.keptAside))
            result.keptAside.clear();
        return result;
    }
    for (const QJsonValue& element : doc.array()) {
        if (accept(element))
            result.records.append(element);
        else
            ++result.skipped;
    }
    if (result.skipped > 0) {
        result.keptAside = path + QStringLiteral(".bad-records-") + seconds;
        if (!QFile::copy(path, result.keptAside))
            result.keptAside.clear();
    }
    return result;
}

std::optional<QString> writeListFile(const QString& path, const QJsonArray& records)
{
    return writeWholeFile(path, QJsonDocument(records).toJson(QJsonDocument::Compact));
}

std::optional<QString> writeWholeFile(const QString& path, const QByteArray& bytes)
{
    if (auto folder = AppPaths::ensureFolder(QFileInfo(path).absolutePath()); !folder)
        return folder.error();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

}
