#pragma once
// The strict JSON form of the records a note keeps (study records, canvas records): keys equal
// the field names, dates are seconds since 2001-01-01 00:00 UTC, bytes are Base64, an optional
// field without a value is left out. Reading is strict: a required member must be present, not
// null and of its type; an optional member may be missing or null (both mean "no value"), but a
// value of the wrong type fails the record all the same. Unknown members are ignored.
//
// Writing refuses what JSON cannot hold (a number that is not finite, a date that is not valid):
// such a record does not encode at all, so it is never stored half right.

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <optional>
#include <type_traits>

namespace RecordJson {

/// Reads the members of one object. Every getter returns a value (a default on failure) and
/// clears `ok()` when the member breaks the rules, so a record reads all its members and then
/// asks once.
class Reader {
public:
    explicit Reader(const QJsonObject& object) : m_object(object) {}
    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }
    /// Present with a value other than null.
    bool has(const QString& key) const;

    QString string(const QString& key);
    qint64 integer(const QString& key);
    double number(const QString& key);
    bool boolean(const QString& key);
    QDateTime date(const QString& key);
    QByteArray bytes(const QString& key);
    QStringList strings(const QString& key);
    QJsonObject object(const QString& key);
    QJsonArray array(const QString& key);

    std::optional<QString> optionalString(const QString& key);
    std::optional<qint64> optionalInteger(const QString& key);
    std::optional<double> optionalNumber(const QString& key);
    std::optional<bool> optionalBoolean(const QString& key);
    std::optional<QDateTime> optionalDate(const QString& key);
    std::optional<QByteArray> optionalBytes(const QString& key);
    std::optional<QStringList> optionalStrings(const QString& key);
    std::optional<QJsonObject> optionalObject(const QString& key);
    std::optional<QJsonArray> optionalArray(const QString& key);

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
            if (!element.isObject()) {
                fail();
                continue;
            }
            if (std::optional<T> value = read(element.toObject()))
                out << std::move(*value);
            else
                fail();
        }
        return out;
    }

private:
    /// The member when present and not null; the reader fails when `wanted` rejects it.
    std::optional<QJsonValue> member(const QString& key, bool (QJsonValue::*wanted)() const);
    /// A required member's value, or `fallback` (and the reader failed) when it has none.
    template <class T>
    T required(std::optional<T> value, std::type_identity_t<T> fallback)
    {
        if (!value) {
            m_ok = false;
            return fallback;
        }
        return std::move(*value);
    }
    QJsonObject m_object;
    bool m_ok = true;
};

/// A date as written (seconds since 2001); NaN, which does not encode, for an invalid date.
double dateValue(const QDateTime& date);
QString bytesValue(const QByteArray& bytes);
QJsonArray stringArray(const QStringList& strings);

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
