#include "Platform/PrettyJson.h"

#include "Platform/NumberText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace {
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '/': out += QStringLiteral("\\/"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\b': out += QStringLiteral("\\b"); break;
        case '\f': out += QStringLiteral("\\f"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

void writeValue(QString& out, const QJsonValue& value, const QStringList& order, int depth, bool compact)
{
    const QString indent = compact ? QString() : QString(2 * (depth + 1), QLatin1Char(' '));
    const QString closing = compact ? QString() : QString(2 * depth, QLatin1Char(' '));
    const QString open = compact ? QString() : QStringLiteral("\n");
    const QString between = compact ? QStringLiteral(",") : QStringLiteral(",\n");
    const QString last = compact ? QString() : QStringLiteral("\n");
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out += QStringLiteral("null"); break;
    case QJsonValue::Bool: out += value.toBool() ? QStringLiteral("true") : QStringLiteral("false"); break;
    case QJsonValue::Double: out += PrettyJson::number(value.toDouble()); break;
    case QJsonValue::String: out += escaped(value.toString()); break;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += compact ? QStringLiteral("[]") : QStringLiteral("[\n\n") + closing + QLatin1Char(']');
            break;
        }
        out += QLatin1Char('[') + open;
        for (qsizetype i = 0; i < array.size(); ++i) {
            out += indent;
            writeValue(out, array.at(i), order, depth + 1, compact);
            out += i + 1 < array.size() ? between : last;
        }
        out += closing + QLatin1Char(']');
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += compact ? QStringLiteral("{}") : QStringLiteral("{\n\n") + closing + QLatin1Char('}');
            break;
        }
        QStringList keys;
        for (const QString& key : order)
            if (object.contains(key))
                keys << key;
        QStringList rest = object.keys(); // QJsonObject keeps its keys sorted
        for (const QString& key : rest)
            if (!keys.contains(key))
                keys << key;
        out += QLatin1Char('{') + open;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            out += indent + escaped(keys[i]) + (compact ? QStringLiteral(":") : QStringLiteral(" : "));
            writeValue(out, object.value(keys[i]), order, depth + 1, compact);
            out += i + 1 < keys.size() ? between : last;
        }
        out += closing + QLatin1Char('}');
        break;
    }
    }
}
}

QString PrettyJson::number(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("null");
    return NumberText::shortest(value, false);
}

QByteArray PrettyJson::write(const QJsonValue& value, const QStringList& keyOrder)
{
    QString out;
    writeValue(out, value, keyOrder, 0, false);
    return out.toUtf8();
}

QByteArray PrettyJson::writeCompact(const QJsonValue& value, const QStringList& keyOrder)
{
    QString out;
    writeValue(out, value, keyOrder, 0, true);
    return out.toUtf8();
}
