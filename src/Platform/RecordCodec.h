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

namespace detail {
template <class V>
struct Optional : std::false_type {};
template <class V>
struct Optional<std::optional<V>> : std::true_type {
    using type = V;
};
template <class V>
struct List : std::false_type {};
template <class V>
struct List<QList<V>> : std::true_type {
    using type = V;
};

template <class V>
QJsonValue write(const V& value)
{
    if constexpr (std::is_same_v<V, QString> || std::is_same_v<V, double> || std::is_same_v<V, bool> || std::is_same_v<V, qint64>)
        return QJsonValue(value);
    else if constexpr (std::is_same_v<V, QUuid>)
        return uuidText(value);
    else if constexpr (std::is_same_v<V, QUrl>)
        return value.toString(QUrl::FullyEncoded);
    else if constexpr (std::is_same_v<V, QStringList>)
        return stringArray(value);
    else if constexpr (List<V>::value)
        return recordArray(value);
    else
        return value.toJson();
}

template <class V>
std::optional<V> read(Reader& r, const QString& key, bool required)
{
    if constexpr (std::is_same_v<V, QString>)
        return required ? std::optional(r.string(key)) : r.optionalString(key);
    else if constexpr (std::is_same_v<V, double>)
        return required ? std::optional(r.number(key)) : r.optionalNumber(key);
    else if constexpr (std::is_same_v<V, bool>)
        return required ? std::optional(r.boolean(key)) : r.optionalBoolean(key);
    else if constexpr (std::is_same_v<V, qint64>)
        return required ? std::optional(r.integer(key)) : r.optionalInteger(key);
    else if constexpr (std::is_same_v<V, QUuid>)
        return required ? std::optional(r.uuid(key)) : r.optionalUuid(key);
    else if constexpr (std::is_same_v<V, QUrl>)
        return r.optionalUrl(key); // an absolute URL, only ever an optional member
    else if constexpr (std::is_same_v<V, QStringList>)
        return required ? std::optional(r.strings(key)) : r.optionalStrings(key);
    else if constexpr (List<V>::value)
        return list<typename List<V>::type>(r, key, required);
    else
        return nested<V>(r, key, required);
}
}

/// A record's members, each with its key, in one table that both writes the record and reads
/// it back. Members are read in the table's order, so the problem reported is the first
/// member's; an optional member (`std::optional`) is written only when it has a value. Texts,
/// numbers, whole numbers, booleans, UUIDs, URLs, lists of texts, records (with `toJson` and
/// `fromJson(value, path)`) and lists of records know their form; a date says which it takes.
template <class T>
class Fields {
public:
    template <class V>
    Fields&& member(const char* key, V T::*field) &&
    {
        static_assert(!std::is_same_v<V, QDateTime> && !std::is_same_v<V, std::optional<QDateTime>>,
                      "a date member says its form: isoDate or date");
        return std::move(*this).custom(
            key,
            [field](const T& record) -> std::optional<QJsonValue> {
                if constexpr (detail::Optional<V>::value)
                    return record.*field ? std::optional(detail::write(*(record.*field))) : std::nullopt;
                else
                    return detail::write(record.*field);
            },
            [field](Reader& r, const QString& k, T& record) {
                if constexpr (detail::Optional<V>::value)
                    record.*field = detail::read<typename detail::Optional<V>::type>(r, k, false);
                else if (auto value = detail::read<V>(r, k, true))
                    record.*field = std::move(*value);
            });
    }
    /// A date written as ISO 8601 with whole seconds.
    Fields&& isoDate(const char* key, QDateTime T::*field) &&
    {
        return std::move(*this).custom(
            key, [field](const T& record) -> std::optional<QJsonValue> { return isoText(record.*field); },
            [field](Reader& r, const QString& k, T& record) { record.*field = r.isoDate(k); });
    }
    /// A member with a form of its own: `write` gives its value (none: left out), `read` reads
    /// it from the reader.
    Fields&& custom(const char* key, std::function<std::optional<QJsonValue>(const T&)> write,
                    std::function<void(Reader&, const QString&, T&)> read) &&
    {
        m_members.append({QString::fromLatin1(key), std::move(write), std::move(read)});
        return std::move(*this);
    }

    QJsonObject write(const T& record) const
    {
        QJsonObject out;
        for (const Member& m : m_members)
            if (std::optional<QJsonValue> value = m.write(record))
                out.insert(m.key, *value);
        return out;
    }
    std::expected<T, QString> read(const QJsonValue& value, const QString& path, T record = T()) const
    {
        Reader r(value, path);
        for (const Member& m : m_members)
            m.read(r, m.key, record);
        return r.finish(std::move(record));
    }

private:
    struct Member {
        QString key;
        std::function<std::optional<QJsonValue>(const T&)> write;
        std::function<void(Reader&, const QString&, T&)> read;
    };
    QList<Member> m_members;
};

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
