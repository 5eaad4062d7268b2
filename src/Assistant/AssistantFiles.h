#pragma once
// The assistant's private folder and the one way its list files are written and read: compact
// JSON with sorted keys, written whole (temporary file, then rename), mode 600 in a folder of
// mode 700. A list file that exists but does not decode is moved aside (with a warning) before
// anything can overwrite it, so one bad element never costs the user the rest of the list.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <expected>
#include <functional>
#include <optional>

namespace AssistantFiles {
/// `dataFolder()/Assistant`; creates nothing.
QString assistantDirectoryURL();
/// Makes `folder` (and missing parents) with mode 700 and sets 700 on it; the error text otherwise.
std::expected<void, QString> ensurePrivateDirectory(const QString& folder);
/// Writes `list` as the whole content of `file` atomically, then sets mode 600.
std::expected<void, QString> writePrivateJSON(const QJsonArray& list, const QString& file);

/// Dates in the files: UTC to the whole second with "Z" ("2026-01-02T03:04:05Z").
QString dateText(const QDateTime& date);
/// Only that exact form; a fraction of a second or a missing zone does not decode.
std::optional<QDateTime> parseDate(const QJsonValue& value);

/// Reads a list file. Missing: empty. Unreadable, not an array, or any element that `decode`
/// rejects: the whole list is empty and the file is renamed aside ("<name>.unreadable-<time>").
template <class T>
QList<T> loadList(const QString& file, const std::function<std::optional<T>(const QJsonObject&)>& decode);
/// The untyped core of `loadList`: the array's objects, or none after setting the file aside.
std::optional<QList<QJsonObject>> readObjects(const QString& file);
/// Moves an undecodable file out of the way and logs where it went.
void setAside(const QString& file, const QString& why);

/// The first element with `id` (nearest the front), or null.
template <class T>
T* firstWithID(QList<T>& list, const QString& id)
{
    for (T& element : list)
        if (element.id == id)
            return &element;
    return nullptr;
}
template <class T>
std::optional<T> copyWithID(const QList<T>& list, const QString& id)
{
    for (const T& element : list)
        if (element.id == id)
            return element;
    return std::nullopt;
}
/// Writes every element's JSON to `file`; a failure is logged as `failure` + the reason.
void writeOrWarn(const QJsonArray& list, const QString& file, const QString& failure);
template <class T>
void saveList(const QList<T>& list, const QString& file, const QString& failure)
{
    QJsonArray array;
    for (const T& element : list)
        array.append(element.toJson());
    writeOrWarn(array, file, failure);
}
}

template <class T>
QList<T> AssistantFiles::loadList(const QString& file, const std::function<std::optional<T>(const QJsonObject&)>& decode)
{
    const std::optional<QList<QJsonObject>> objects = readObjects(file);
    if (!objects)
        return {};
    QList<T> out;
    out.reserve(objects->size());
    for (qsizetype i = 0; i < objects->size(); ++i) {
        std::optional<T> element = decode(objects->at(i));
        if (!element) {
            setAside(file, QStringLiteral("element %1 does not decode").arg(i));
            return {};
        }
        out.append(std::move(*element));
    }
    return out;
}
