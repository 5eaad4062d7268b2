#pragma once
// The strict JSON form of the records the app keeps (meetings and their summaries, the study
// and canvas records a note keeps, speakers, diagrams), beside the lenient JsonCodec of the
// settings. Keys equal the field names; an optional field without a value is left out. Dates
// are seconds since 2001-01-01 00:00 UTC (`date`) or, where a file's form says so, ISO 8601 with
// whole seconds (`isoDate`); bytes are Base64; UUIDs are upper-case text without braces.
//
// Reading is strict: a required member must be present, not null and of its type; an optional
// member may be missing or null (both mean "no value"), but a value of the wrong type fails the
// record all the same. Unknown members are ignored. The first problem is kept (the member's
// path and what was wrong) and every later read is a no-op, so a decoder reads all its members
// and asks once at the end (`ok`, `finish`).
//
// Writing refuses what JSON cannot hold (a number that is not finite, a date that is not
// valid): such a record does not encode at all, so it is never stored half right.

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <expected>
#include <functional>
#include <optional>
#include <type_traits>

namespace RecordCodec {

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
    /// Fails the record at `key` for `problem`, unless it failed already.
    void fail(const QString& key, const QString& problem);
    /// Fails the record as a whole (a decoder's own rule was broken).
    void fail();
    /// Passes a nested decoder's failure up.
    void adopt(const QString& nestedError);
    QString childPath(const QString& key) const;
    /// Present with a value other than null.
    bool has(const QString& key) const;
    /// The decoded value, or the first failure.
    template <class T>
    std::expected<T, QString> finish(T value) const
    {
        if (!ok())
            return std::unexpected(m_error);
        return value;
    }

    QString string(const QString& key);
    qint64 integer(const QString& key);
    double number(const QString& key);
    bool boolean(const QString& key);
    QUuid uuid(const QString& key);
    QDateTime date(const QString& key);
    QDateTime isoDate(const QString& key);
    QByteArray bytes(const QString& key);
    QStringList strings(const QString& key);
    QJsonObject object(const QString& key);
    QJsonArray array(const QString& key);

    std::optional<QString> optionalString(const QString& key);
    std::optional<qint64> optionalInteger(const QString& key);
    std::optional<double> optionalNumber(const QString& key);
    std::optional<bool> optionalBoolean(const QString& key);
    std::optional<QUuid> optionalUuid(const QString& key);
    std::optional<QDateTime> optionalDate(const QString& key);
    std::optional<QDateTime> optionalIsoDate(const QString& key);
    std::optional<QByteArray> optionalBytes(const QString& key);
    std::optional<QStringList> optionalStrings(const QString& key);
    std::optional<QJsonObject> optionalObject(const QString& key);
    std::optional<QJsonArray> optionalArray(const QString& key);
    /// An absolute URL.
    std::optional<QUrl> optionalUrl(const QString& key);

    /// Each element of a required array read as an object by `read`; a non-object element or a
    /// failed read fails the whole array.
    template <class T>
    QList<T> objects(const QString& key, const std::function<std::optional<T>(const QJsonObject&)>& read)
    {
        return objectsOf(array(key), read);
    }
    template <class T>
    QList<T> objectsOf(const QJsonArray& elements, const std::function<std::optional<T>(const QJsonObject&)>& read)
    {
        QList<T> out;
        for (const QJsonValue& element : elements) {
            if (!ok())
                break;
            std::optional<T> value = element.isObject() ? read(element.toObject()) : std::nullopt;
            if (value)
                out << std::move(*value);
            else
                fail();
        }
        return out;
    }

private:
    /// The member when present and not null (a failure when `required`), or nothing after a
    /// failure; the reader fails when `wanted` rejects it, for `problem`.
    std::optional<QJsonValue> take(const QString& key, bool required, bool (QJsonValue::*wanted)() const, const char* problem);
    template <class T>
    T orDefault(std::optional<T> value, std::type_identity_t<T> fallback = T())
    {
        return value ? std::move(*value) : fallback;
    }
    QJsonObject m_object;
    QString m_path;
    QString m_error;
};

/// The list under `key` decoded element by element with `T::fromJson(value, path)`; nothing when
/// absent (a failure when required) or when any element fails.
template <class T, class V = typename decltype(T::fromJson(QJsonValue(), QString()))::value_type>
std::optional<QList<V>> list(Reader& r, const QString& key, bool required)
{
    const std::optional<QJsonArray> values = required ? std::optional(r.array(key)) : r.optionalArray(key);
    if (!values || !r.ok())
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

/// The object under `key` decoded with `T::fromJson(value, path)`.
template <class T>
std::optional<T> nested(Reader& r, const QString& key, bool required)
{
    const std::optional<QJsonObject> value = required ? std::optional(r.object(key)) : r.optionalObject(key);
    if (!value || !r.ok())
        return std::nullopt;
    auto item = T::fromJson(*value, r.childPath(key));
    if (!item) {
        r.adopt(item.error());
        return std::nullopt;
    }
    return std::move(*item);
}

/// A date as written (seconds since 2001); NaN, which does not encode, for an invalid date.
double dateValue(const QDateTime& date);
QString bytesValue(const QByteArray& bytes);
QJsonArray stringArray(const QStringList& strings);
/// Each record's `toJson()`, in order.
template <class T>
QJsonArray recordArray(const QList<T>& records)
{
    QJsonArray out;
    for (const T& record : records)
        out.append(record.toJson());
    return out;
}

/// Compact JSON of the object; none when it holds a number that is not finite.
std::optional<QByteArray> encode(const QJsonObject& object);
/// The object of `data`; none when it is not exactly one JSON object (whitespace around it aside).
std::optional<QJsonObject> decodeObject(const QByteArray& data);
/// Whether every number in the value is finite.
bool isEncodable(const QJsonValue& value);

template <class Record>
std::optional<QByteArray> encodeRecord(const Record& record)
{
    return encode(record.toJson());
}

template <class Record>
std::optional<Record> decodeRecord(const QByteArray& data)
{
    const std::optional<QJsonObject> object = decodeObject(data);
    if (!object)
        return std::nullopt;
    return Record::fromJson(*object);
}

}
