#pragma once
// Strict reading of stored meeting records: every required key must be present with the right
// JSON type; a missing key or JSON null reads as absent only where a field is optional. The
// first problem is kept (key path and what was wrong) and every later read is a no-op, so a
// decoder reads all fields and checks `ok()` once at the end.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <expected>
#include <optional>

namespace StrictJson {

/// Upper-case hyphenated text of a UUID, without braces.
QString uuidText(const QUuid& id);
/// ISO 8601 in UTC with whole seconds ("2026-03-02T14:05:09Z").
QString isoText(const QDateTime& date);
/// Whole-second ISO 8601 with "Z" or a "+hh:mm" offset; nothing for any other form.
std::optional<QDateTime> parseIso(const QString& text);

class Reader {
public:
    explicit Reader(const QJsonValue& value, QString path = QString());
    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    void fail(const QString& key, const QString& problem);

    QString string(const QString& key);
    std::optional<QString> optionalString(const QString& key);
    double number(const QString& key);
    bool boolean(const QString& key);
    qint64 integer(const QString& key);
    QUuid uuid(const QString& key);
    std::optional<QUuid> optionalUuid(const QString& key);
    QDateTime date(const QString& key);
    std::optional<QUrl> optionalUrl(const QString& key);
    QStringList stringList(const QString& key);
    std::optional<QStringList> optionalStringList(const QString& key);
    /// The array under `key` (required), or nothing after a failure.
    std::optional<QJsonArray> array(const QString& key, bool required = true);
    /// The object under `key` (required), or nothing after a failure.
    std::optional<QJsonObject> object(const QString& key, bool required = true);
    QString childPath(const QString& key) const;
    /// Passes a nested decoder's failure up.
    void adopt(const QString& nestedError);
    /// The decoded value, or the first failure.
    template <class T>
    std::expected<T, QString> finish(T value) const
    {
        if (!ok())
            return std::unexpected(m_error);
        return value;
    }

private:
    std::optional<QJsonValue> take(const QString& key, bool required);
    QJsonObject m_object;
    QString m_path;
    QString m_error;
};

/// The list under `key` decoded element by element with `T::fromJson`; nothing when absent
/// (a failure when required) or when any element fails.
template <class T, class V = typename decltype(T::fromJson(QJsonValue(), QString()))::value_type>
std::optional<QList<V>> list(Reader& r, const QString& key, bool required)
{
    const auto values = r.array(key, required);
    if (!values)
        return std::nullopt;
    QList<V> out;
    for (qsizetype i = 0; i < values->size(); ++i) {
        auto item = T::fromJson(values->at(i), r.childPath(QStringLiteral("%1[%2]").arg(key).arg(i)));
        if (!item) {
            r.adopt(item.error());
            return std::nullopt;
        }
        out.append(std::move(*item));
    }
    return out;
}

/// Every element of `array` decoded with `T::fromJson`, or the first failure.
template <class T, class V = typename decltype(T::fromJson(QJsonValue(), QString()))::value_type>
std::expected<QList<V>, QString> decodeAll(const QJsonArray& array)
{
    QList<V> out;
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto item = T::fromJson(array.at(i), QStringLiteral("[%1]").arg(i));
        if (!item)
            return std::unexpected(item.error());
        out.append(std::move(*item));
    }
    return out;
}

/// The object under `key` decoded with `T::fromJson`.
template <class T>
std::optional<T> nested(Reader& r, const QString& key, bool required)
{
    const auto value = r.object(key, required);
    if (!value)
        return std::nullopt;
    auto item = T::fromJson(*value, r.childPath(key));
    if (!item) {
        r.adopt(item.error());
        return std::nullopt;
    }
    return std::move(*item);
}

}
