#include "TextProcessing/PersonalRecord.h"

std::optional<QJsonValue> PersonalRecordReader::member(const QString& key)
{
    const QJsonValue v = m_object.value(key);
    if (!v.isUndefined() && !v.isNull())
        return v;
    if (m_form == Form::sync)
        m_ok = false;
    return std::nullopt;
}

QString PersonalRecordReader::text(std::initializer_list<QString> keys)
{
    for (const QString& key : keys) {
        const QJsonValue v = m_object.value(key);
        if (m_form == Form::file && (v.isUndefined() || v.isNull()))
            continue;
        if (!v.isString()) {
            m_ok = false;
            return QString();
        }
        return v.toString();
    }
    return QString();
}

bool PersonalRecordReader::flag(const QString& key, bool fallback)
{
    const auto v = member(key);
    if (!v)
        return fallback;
    if (!v->isBool())
        m_ok = false;
    return v->toBool();
}

QDateTime PersonalRecordReader::time(const QString& key, const QDateTime& fallback)
{
    const auto v = member(key);
    if (!v)
        return fallback;
    auto parsed = v->isString() ? DictionaryFormats::parseIso(v->toString()) : std::nullopt;
    if (!parsed) {
        m_ok = false;
        return fallback;
    }
    return *parsed;
}
