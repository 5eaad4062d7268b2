#pragma once
// The app's one JSON form for stored records: compact, keys as declared, dates as seconds since
// 2001-01-01 00:00 UTC (a double), bytes as Base64, ISO-8601 only where a format says so.
// Lenient readers: a missing or mistyped member reads as std::nullopt, never as an error.

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>
#include <optional>

namespace JsonCodec {
/// Seconds between 1970-01-01 and 2001-01-01 (UTC).
inline constexpr double kReferenceOffset = 978307200.0;

double referenceSeconds(const QDateTime& date);
QDateTime dateFromReference(double seconds);

/// Compact JSON bytes of an object or array.
QByteArray encode(const QJsonObject& object);
QByteArray encode(const QJsonArray& array);
/// Parsed object/array, or nullopt when `data` is empty or not that JSON shape.
std::optional<QJsonObject> decodeObject(const QByteArray& data);
std::optional<QJsonArray> decodeArray(const QByteArray& data);

QJsonValue dateValue(const QDateTime& date);
QJsonValue bytesValue(const QByteArray& bytes);
/// UUIDs as upper-case text without braces ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
QString uuidText(const QUuid& id);

std::optional<QString> string(const QJsonObject& o, const QString& key);
std::optional<double> number(const QJsonObject& o, const QString& key);
std::optional<qint64> integer(const QJsonObject& o, const QString& key); ///< only whole numbers
std::optional<bool> boolean(const QJsonObject& o, const QString& key);
std::optional<QDateTime> date(const QJsonObject& o, const QString& key);
std::optional<QByteArray> bytes(const QJsonObject& o, const QString& key);
std::optional<QUuid> uuid(const QJsonObject& o, const QString& key);

/// The strict reading of an optional text, for records that refuse a mistyped member: a
/// missing or null member leaves `out` as it is, a string sets it, and any other type
/// returns false (the record fails).
bool optionalString(const QJsonObject& o, const QString& key, std::optional<QString>& out);

QString isoDate(const QDateTime& date);               ///< "2026-01-02T03:04:05Z"
std::optional<QDateTime> parseIsoDate(const QString& text);
}
