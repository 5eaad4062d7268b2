#include "Study/Records/RecordJson.h"

#include "Platform/JsonCodec.h"

#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace RecordJson {

bool Reader::has(const QString& key) const
{
    const QJsonValue v = m_object.value(key);
    return !v.isUndefined() && !v.isNull();
}

std::optional<QJsonValue> Reader::member(const QString& key, bool (QJsonValue::*wanted)() const)
{
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!(v.*wanted)()) {
        m_ok = false;
        return std::nullopt;
    }
    return v;
}

namespace {
/// A whole number that a 64-bit integer holds exactly as JSON carries it.
std::optional<qint64> wholeNumber(const QJsonValue& v)
{
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.2e18)
        return std::nullopt;
    return qint64(d);
}
}

QString Reader::string(const QString& key) { return required(optionalString(key), QString()); }
double Reader::number(const QString& key) { return required(optionalNumber(key), 0); }
qint64 Reader::integer(const QString& key) { return required(optionalInteger(key), 0); }
bool Reader::boolean(const QString& key) { return required(optionalBoolean(key), false); }
QDateTime Reader::date(const QString& key) { return required(optionalDate(key), QDateTime()); }
QByteArray Reader::bytes(const QString& key) { return required(optionalBytes(key), QByteArray()); }
QStringList Reader::strings(const QString& key) { return required(optionalStrings(key), QStringList()); }
QJsonObject Reader::object(const QString& key) { return required(optionalObject(key), QJsonObject()); }
QJsonArray Reader::array(const QString& key) { return required(optionalArray(key), QJsonArray()); }

std::optional<QString> Reader::optionalString(const QString& key)
{
    if (auto v = member(key, &QJsonValue::isString))
        return v->toString();
    return std::nullopt;
}

std::optional<qint64> Reader::optionalInteger(const QString& key)
{
    auto v = member(key, &QJsonValue::isDouble);
    if (!v)
        return std::nullopt;
    if (auto n = wholeNumber(*v))
        return n;
    m_ok = false;
    return std::nullopt;
}

std::optional<double> Reader::optionalNumber(const QString& key)
{
    if (auto v = member(key, &QJsonValue::isDouble))
        return v->toDouble();
    return std::nullopt;
}

std::optional<bool> Reader::optionalBoolean(const QString& key)
{
    if (auto v = member(key, &QJsonValue::isBool))
        return v->toBool();
    return std::nullopt;
}

std::optional<QDateTime> Reader::optionalDate(const QString& key)
{
    if (auto seconds = optionalNumber(key))
        return JsonCodec::dateFromReference(*seconds);
    return std::nullopt;
}

std::optional<QByteArray> Reader::optionalBytes(const QString& key)
{
    auto text = optionalString(key);
    if (!text)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        m_ok = false;
        return std::nullopt;
    }
    return *decoded;
}

std::optional<QStringList> Reader::optionalStrings(const QString& key)
{
    auto elements = optionalArray(key);
    if (!elements)
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& element : *elements) {
        if (!element.isString()) {
            m_ok = false;
            return std::nullopt;
        }
        out << element.toString();
    }
    return out;
}

std::optional<QJsonObject> Reader::optionalObject(const QString& key)
{
    if (auto v = member(key, &QJsonValue::isObject))
        return v->toObject();
    return std::nullopt;
}

std::optional<QJsonArray> Reader::optionalArray(const QString& key)
{
    if (auto v = member(key, &QJsonValue::isArray))
        return v->toArray();
    return std::nullopt;
}

double dateValue(const QDateTime& date)
{
    if (!date.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    return JsonCodec::referenceSeconds(date);
}

QString bytesValue(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

QJsonArray stringArray(const QStringList& strings)
{
    QJsonArray out;
    for (const QString& s : strings)
        out.append(s);
    return out;
}

bool isEncodable(const QJsonValue& value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            if (!isEncodable(element))
                return false;
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!isEncodable(it.value()))
                return false;
    }
    return true;
}

std::optional<QByteArray> encode(const QJsonObject& object)
{
    if (!isEncodable(object))
        return std::nullopt;
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> decodeObject(const QByteArray& data)
{
    return JsonCodec::decodeObject(data);
}

}
