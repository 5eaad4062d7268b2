#include "Meetings/StrictJson.h"

#include <QRegularExpression>

namespace StrictJson {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString isoText(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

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
    if (m.captured(7) != QLatin1String("Z")) {
        offset = (m.captured(9).toInt() * 3600 + m.captured(10).toInt() * 60) * (m.captured(8) == QLatin1String("-") ? -1 : 1);
    }
    return QDateTime(day, time, Qt::OffsetFromUTC, offset).toUTC();
}

static bool isUuidText(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return form.match(text).hasMatch();
}

Reader::Reader(const QJsonValue& value, QString path) : m_path(std::move(path))
{
    if (!value.isObject())
        m_error = QStringLiteral("%1: expected an object").arg(m_path.isEmpty() ? QStringLiteral("value") : m_path);
    else
        m_object = value.toObject();
}

QString Reader::childPath(const QString& key) const
{
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

void Reader::fail(const QString& key, const QString& problem)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("%1: %2").arg(childPath(key), problem);
}

void Reader::adopt(const QString& nestedError)
{
    if (m_error.isEmpty() && !nestedError.isEmpty())
        m_error = nestedError;
}

std::optional<QJsonValue> Reader::take(const QString& key, bool required)
{
    if (!ok())
        return std::nullopt;
    const QJsonValue v = m_object.value(key);
    if (v.isUndefined() || v.isNull()) {
        if (required)
            fail(key, QStringLiteral("missing"));
        return std::nullopt;
    }
    return v;
}

QString Reader::string(const QString& key)
{
    const auto v = take(key, true);
    if (!v)
        return {};
    if (!v->isString()) {
        fail(key, QStringLiteral("expected text"));
        return {};
    }
    return v->toString();
}

std::optional<QString> Reader::optionalString(const QString& key)
{
    const auto v = take(key, false);
    if (!v)
        return std::nullopt;
    if (!v->isString()) {
        fail(key, QStringLiteral("expected text"));
        return std::nullopt;
    }
    return v->toString();
}

double Reader::number(const QString& key)
{
    const auto v = take(key, true);
    if (!v)
        return 0;
    if (!v->isDouble()) {
        fail(key, QStringLiteral("expected a number"));
        return 0;
    }
    return v->toDouble();
}

qint64 Reader::integer(const QString& key)
{
    const double d = number(key);
    if (ok() && (d != double(qint64(d)))) {
        fail(key, QStringLiteral("expected a whole number"));
        return 0;
    }
    return qint64(d);
}

bool Reader::boolean(const QString& key)
{
    const auto v = take(key, true);
    if (!v)
        return false;
    if (!v->isBool()) {
        fail(key, QStringLiteral("expected true or false"));
        return false;
    }
    return v->toBool();
}

QUuid Reader::uuid(const QString& key)
{
    const QString text = string(key);
    if (!ok())
        return {};
    if (!isUuidText(text)) {
        fail(key, QStringLiteral("not a UUID"));
        return {};
    }
    return QUuid::fromString(text);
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

QDateTime Reader::date(const QString& key)
{
    const QString text = string(key);
    if (!ok())
        return {};
    const auto parsed = parseIso(text);
    if (!parsed) {
        fail(key, QStringLiteral("not an ISO 8601 date with whole seconds"));
        return {};
    }
    return *parsed;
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

std::optional<QStringList> Reader::optionalStringList(const QString& key)
{
    const auto v = take(key, false);
    if (!v)
        return std::nullopt;
    if (!v->isArray()) {
        fail(key, QStringLiteral("expected a list"));
        return std::nullopt;
    }
    QStringList out;
    for (const QJsonValue& item : v->toArray()) {
        if (!item.isString()) {
            fail(key, QStringLiteral("expected a list of texts"));
            return std::nullopt;
        }
        out.append(item.toString());
    }
    return out;
}

QStringList Reader::stringList(const QString& key)
{
    if (ok() && (m_object.value(key).isUndefined() || m_object.value(key).isNull())) {
        fail(key, QStringLiteral("missing"));
        return {};
    }
    return optionalStringList(key).value_or(QStringList());
}

std::optional<QJsonArray> Reader::array(const QString& key, bool required)
{
    const auto v = take(key, required);
    if (!v)
        return std::nullopt;
    if (!v->isArray()) {
        fail(key, QStringLiteral("expected a list"));
        return std::nullopt;
    }
    return v->toArray();
}

std::optional<QJsonObject> Reader::object(const QString& key, bool required)
{
    const auto v = take(key, required);
    if (!v)
        return std::nullopt;
    if (!v->isObject()) {
        fail(key, QStringLiteral("expected an object"));
        return std::nullopt;
    }
    return v->toObject();
}

}
