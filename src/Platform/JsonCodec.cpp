#include "Platform/JsonCodec.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <cmath>

namespace JsonCodec {

double referenceSeconds(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0 - kReferenceOffset;
}

QDateTime dateFromReference(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds + kReferenceOffset) * 1000.0)), Qt::UTC);
}

QByteArray encode(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }
QByteArray encode(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

std::optional<QJsonObject> decodeObject(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<QJsonArray> decodeArray(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    return doc.array();
}

QJsonValue dateValue(const QDateTime& date) { return referenceSeconds(date); }
QJsonValue bytesValue(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }
QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

std::optional<QString> string(const QJsonObject& o, const QString& key)
{
    const auto v = o.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

bool optionalString(const QJsonObject& o, const QString& key, std::optional<QString>& out)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

std::optional<double> number(const QJsonObject& o, const QString& key)
{
    const auto v = o.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<qint64> integer(const QJsonObject& o, const QString& key)
{
    const auto v = o.value(key);
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (std::floor(d) != d || std::fabs(d) > 9.007199254740992e15)
        return std::nullopt;
    return qint64(d);
}

std::optional<bool> boolean(const QJsonObject& o, const QString& key)
{
    const auto v = o.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<QDateTime> date(const QJsonObject& o, const QString& key)
{
    if (auto n = number(o, key))
        return dateFromReference(*n);
    return std::nullopt;
}

std::optional<QByteArray> bytes(const QJsonObject& o, const QString& key)
{
    auto s = string(o, key);
    if (!s)
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(s->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

std::optional<QUuid> uuid(const QJsonObject& o, const QString& key)
{
    auto s = string(o, key);
    if (!s)
        return std::nullopt;
    QUuid id(*s);
    if (id.isNull())
        return std::nullopt;
    return id;
}

QString isoDate(const QDateTime& date) { return date.toUTC().toString(Qt::ISODate); }

std::optional<QDateTime> parseIsoDate(const QString& text)
{
    QDateTime d = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!d.isValid())
        d = QDateTime::fromString(text, Qt::ISODate);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

}
