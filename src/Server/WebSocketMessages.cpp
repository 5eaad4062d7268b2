// The local server's messages: a request decoded from a text frame, a reply written as JSON.

#include "Server/WebSocketServer.h"

#include <QJsonDocument>

std::expected<WebSocketMessage, QString> WebSocketMessage::decode(const QByteArray& utf8)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(error.errorString());
    if (!document.isObject())
        return std::unexpected(QStringLiteral("the message is not a JSON object"));
    const QJsonObject object = document.object();
    if (!object.value(QLatin1String("type")).isString())
        return std::unexpected(QStringLiteral("\"type\" is missing or not a text"));
    WebSocketMessage message;
    message.type = object.value(QLatin1String("type")).toString();
    const QJsonValue requestId = object.value(QLatin1String("requestId"));
    if (requestId.isString())
        message.requestId = requestId.toString();
    else if (!requestId.isUndefined() && !requestId.isNull())
        return std::unexpected(QStringLiteral("\"requestId\" is not a text"));
    if (object.value(QLatin1String("data")).isObject())
        message.data = object.value(QLatin1String("data")).toObject();
    return message;
}

namespace {

// A JSON string as QJsonDocument writes it: quotes, backslashes and control characters escaped,
// the rest as UTF-8.
void appendJsonByte(QByteArray& out, char c)
{
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
        if (static_cast<unsigned char>(c) < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[(c >> 4) & 0xf];
            out += hex[c & 0xf];
        } else {
            out += c;
        }
    }
}

void appendJsonString(QByteArray& out, const QString& text)
{
    out += '"';
    // ASCII as it stands; from the first other character on, through the UTF-8 codec.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            for (const char b : QStringView(text).mid(i).toUtf8())
                appendJsonByte(out, b);
            break;
        }
        appendJsonByte(out, char(c));
    }
    out += '"';
}

}

QByteArray WebSocketResponse::encode() const
{
    // Written directly: a reply is encoded for every request, and a QJsonDocument round trip
    // cost more than the rest of its handling. Keys in the order QJsonObject sorts them.
    QByteArray out;
    out.reserve(64 + type.size() + (requestId ? requestId->size() : 0));
    out += '{';
    if (data) {
        out += "\"data\":";
        out += QJsonDocument(*data).toJson(QJsonDocument::Compact);
        out += ',';
    }
    if (requestId) {
        out += "\"requestId\":";
        appendJsonString(out, *requestId);
        out += ',';
    }
    out += "\"type\":";
    appendJsonString(out, type);
    out += '}';
    return out;
}

WebSocketResponse WebSocketResponse::error(const std::optional<QString>& requestId, const QString& message)
{
    return {QStringLiteral("error"), requestId, QJsonObject{{QStringLiteral("message"), message}}};
}

