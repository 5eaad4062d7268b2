#include "Platform/RecordCodec.h"

#include "Platform/JsonCodec.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace RecordCodec {

QString uuidText(const QUuid& id) { return JsonCodec::uuidText(id); }

QString isoText(const QDateTime& date) { return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")); }

std::optional<QDateTime> parseIso(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(Z|([+-])(\d{2}):(\d{2}))$)"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (m.captured(7) != QLatin1String("Z"))
        offset = (m.captured(9).toInt() * 3600 + m.captured(10).toInt() * 60) * (m.captured(8) == QLatin1String("-") ? -1 : 1);
    return QDateTime(day, time, Qt::OffsetFromUTC, offset).toUTC();
}

namespace {
bool isUuidText(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return form.match(text).hasMatch();
}

/// A whole number that a 64-bit integer holds exactly as JSON carries it.
std::optional<qint64> wholeNumber(double d)
{
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.2e18)
        return std::nullopt;
    return qint64(d);
}
}

// ---- the reader -------------------------------------------------------------------------------

Reader::Reader(const QJsonValue& value, QString path) : m_path(std::move(path))
{
    if (!value.isObject())
        m_error = QStringLiteral("%1: expected an object").arg(m_path.isEmpty() ? QStringLiteral("value") : m_path);
    else
        m_object = value.toObject();
}

QString Reader::childPath(const QString& key) const { return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key; }

void Reader::fail(const QString& key, const QString& problem)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1: %2").arg(childPath(key), problem);
}

void Reader::fail()
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1: invalid").arg(m_path.isEmpty() ? QStringLiteral("value") : m_path);
}

void Reader::adopt(const QString& nestedError)
{
    if (m_error.isEmpty() && !nestedError.isEmpty())
        m_error = nestedError;
}

bool Reader::has(const QString& key) const
{
    const QJsonValue v = m_object.value(key);
    return !v.isUndefined() && !v.isNull();
}

std::optional<QJsonValue> Reader::take(const QString& key, bool required, bool (QJsonValue::*wanted)() const, const char* problem)
{
    if (!ok())
        return std::nullopt;
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull()) {
        if (required)
            fail(key, QStringLiteral("missing"));
        return std::nullopt;
    }
    if (!(v.*wanted)()) {
        fail(key, QLatin1String(problem));
        return std::nullopt;
    }
    return v;
}

std::optional<QString> Reader::optionalString(const QString& key)
{
    if (auto v = take(key, false, &QJsonValue::isString, "expected text"))
        return v->toString();
    return std::nullopt;
}

QString Reader::string(const QString& key)
{
    if (auto v = take(key, true, &QJsonValue::isString, "expected text"))
        return v->toString();
    return {};
}

std::optional<double> Reader::optionalNumber(const QString& key)
{
    if (auto v = take(key, false, &QJsonValue::isDouble, "expected a number"))
        return v->toDouble();
    return std::nullopt;
}

double Reader::number(const QString& key)
{
    if (auto v = take(key, true, &QJsonValue::isDouble, "expected a number"))
        return v->toDouble();
    return 0;
}

std::optional<qint64> Reader::optionalInteger(const QString& key)
{
    const std::optional<double> d = optionalNumber(key);
    if (!d)
        return std::nullopt;
    if (auto n = wholeNumber(*d))
        return n;
    fail(key, QStringLiteral("expected a whole number"));
    return std::nullopt;
}

qint64 Reader::integer(const QString& key)
{
    if (ok() && !has(key))
        fail(key, QStringLiteral("missing"));
    return optionalInteger(key).value_or(0);
}

std::optional<bool> Reader::optionalBoolean(const QString& key)
{
    if (auto v = take(key, false, &QJsonValue::isBool, "expected true or false"))
        return v->toBool();
    return std::nullopt;
}

bool Reader::boolean(const QString& key)
{
    if (auto v = take(key, true, &QJsonValue::isBool, "expected true or false"))
        return v->toBool();
    return false;
}

std::optional<QUuid> Reader::optionalUuid(const QString& key)
{
    const auto text = optionalString(key);
    if (!text)
        return std::nullopt;
    if (!isUuidText(*text)) {
        fail(key, QStringLiteral("not a UUID"));
        return std::nullopt;
    }
    return QUuid::fromString(*text);
}

QUuid Reader::uuid(const QString& key)
{
    if (ok() && !has(key))
        fail(key, QStringLiteral("missing"));
    return optionalUuid(key).value_or(QUuid());
}

std::optional<QDateTime> Reader::optionalDate(const QString& key)
{
    if (auto seconds = optionalNumber(key))
        return JsonCodec::dateFromReference(*seconds);
    return std::nullopt;
}

QDateTime Reader::date(const QString& key)
{
    if (ok() && !has(key))
        fail(key, QStringLiteral("missing"));
    return optionalDate(key).value_or(QDateTime());
}

std::optional<QDateTime> Reader::optionalIsoDate(const QString& key)
{
    const auto text = optionalString(key);
    if (!text)
        return std::nullopt;
    const auto parsed = parseIso(*text);
    if (!parsed)
        fail(key, QStringLiteral("not an ISO 8601 date with whole seconds"));
    return parsed;
}

QDateTime Reader::isoDate(const QString& key)
{
    if (ok() && !has(key))
        fail(key, QStringLiteral("missing"));
    return optionalIsoDate(key).value_or(QDateTime());
}

std::optional<QByteArray> Reader::optionalBytes(const QString& key)
{
    const auto text = optionalString(key);
    if (!text)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        fail(key, QStringLiteral("not Base64"));
        return std::nullopt;
    }
    return *decoded;
}

QByteArray Reader::bytes(const QString& key)
{
    if (ok() && !has(key))
        fail(key, QStringLiteral("missing"));
    return optionalBytes(key).value_or(QByteArray());
}

std::optional<QStringList> Reader::optionalStrings(const QString& key)
{
    const auto elements = optionalArray(key);
    if (!elements)
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& element : *elements) {
        if (!element.isString()) {
            fail(key, QStringLiteral("expected a list of texts"));
            return std::nullopt;
        }
        out << element.toString();
    }
    return out;
}

QStringList Reader::strings(const QString& key)
{
    if (ok() && !has(key))
        fail(key, QStringLiteral("missing"));
    return optionalStrings(key).value_or(QStringList());
}

std::optional<QJsonObject> Reader::optionalObject(const QString& key)
{
    if (auto v = take(key, false, &QJsonValue::isObject, "expected an object"))
        return v->toObject();
    return std::nullopt;
}

QJsonObject Reader::object(const QString& key)
{
    if (auto v = take(key, true, &QJsonValue::isObject, "expected an object"))
        return v->toObject();
    return {};
}

std::optional<QJsonArray> Reader::optionalArray(const QString& key)
{
    if (auto v = take(key, false, &QJsonValue::isArray, "expected a list"))
        return v->toArray();
    return std::nullopt;
}

QJsonArray Reader::array(const QString& key)
{
    if (auto v = take(key, true, &QJsonValue::isArray, "expected a list"))
        return v->toArray();
    return {};
}

std::optional<QUrl> Reader::optionalUrl(const QString& key)
{
    const auto text = optionalString(key);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        fail(key, QStringLiteral("not an absolute URL"));
        return std::nullopt;
    }
    return url;
}

// ---- writing ----------------------------------------------------------------------------------

double dateValue(const QDateTime& date)
{
    if (!date.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    return JsonCodec::referenceSeconds(date);
}

QString bytesValue(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

QJsonArray stringArray(const QStringList& strings) { return QJsonArray::fromStringList(strings); }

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

std::optional<QJsonObject> decodeObject(const QByteArray& data) { return JsonCodec::decodeObject(data); }

}
