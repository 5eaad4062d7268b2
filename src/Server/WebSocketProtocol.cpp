#include "Server/WebSocketProtocol.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QtEndian>

namespace WebSocketProtocol {

namespace {

QByteArray statusOnly(const char* status, const char* extraHeader = "")
{
    return QByteArray("HTTP/1.1 ") + status + "\r\n" + extraHeader + "Connection: close\r\nContent-Length: 0\r\n\r\n";
}

Handshake refuse(const char* status, const QString& why, qsizetype consumed, const char* extraHeader = "")
{
    Handshake h;
    h.outcome = Handshake::Outcome::refused;
    h.response = statusOnly(status, extraHeader);
    h.refusal = why;
    h.consumed = consumed;
    return h;
}

/// The comma-separated tokens of a header value, trimmed.
QList<QByteArray> tokens(const QByteArray& value)
{
    QList<QByteArray> out;
    for (const QByteArray& part : value.split(','))
        if (const QByteArray t = part.trimmed(); !t.isEmpty())
            out << t;
    return out;
}

bool hasToken(const QByteArray& value, const char* token)
{
    for (const QByteArray& t : tokens(value))
        if (t.compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray frame(quint8 opcode, const QByteArray& payload)
{
    QByteArray out;
    out.reserve(payload.size() + 10);
    out.append(char(0x80 | opcode));
    const qsizetype n = payload.size();
    if (n < 126) {
        out.append(char(n));
    } else if (n <= 0xFFFF) {
        out.append(char(126));
        char length[2];
        qToBigEndian(quint16(n), length);
        out.append(length, 2);
    } else {
        out.append(char(127));
        char length[8];
        qToBigEndian(quint64(n), length);
        out.append(length, 8);
    }
    out.append(payload);
    return out;
}

} // namespace

QByteArray acceptKey(const QByteArray& key)
{
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

Handshake answerHandshake(const QByteArray& bytes, const QString& relaySubprotocol, const QStringList& trustedOrigins)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) {
        if (bytes.size() > maxHandshakeBytes)
            return refuse("431 Request Header Fields Too Large", QStringLiteral("the handshake is too long"), bytes.size());
        return {};
    }
    const qsizetype consumed = end + 4;
    if (consumed > maxHandshakeBytes)
        return refuse("431 Request Header Fields Too Large", QStringLiteral("the handshake is too long"), consumed);

    const QList<QByteArray> lines = bytes.left(end).split('\n');
    const QList<QByteArray> request = lines.first().trimmed().split(' ');
    if (request.size() != 3 || request[0] != "GET" || request[2] != "HTTP/1.1")
        return refuse("400 Bad Request", QStringLiteral("not a WebSocket request line"), consumed);
    QByteArray host, upgrade, connection, version, key, protocols;
    std::optional<QByteArray> origin;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return refuse("400 Bad Request", QStringLiteral("a malformed header line"), consumed);
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        auto add = [&value](QByteArray& into) { into = into.isEmpty() ? value : into + ", " + value; };
        if (name == "host")
            host = value.isEmpty() ? QByteArray("?") : value;
        else if (name == "upgrade")
            add(upgrade);
        else if (name == "connection")
            add(connection);
        else if (name == "sec-websocket-version")
            version = value;
        else if (name == "sec-websocket-key")
            key = value;
        else if (name == "sec-websocket-protocol")
            add(protocols);
        else if (name == "origin")
            origin = origin ? *origin + ", " + value : value;
    }
    if (host.isEmpty() || !hasToken(upgrade, "websocket") || !hasToken(connection, "upgrade"))
        return refuse("400 Bad Request", QStringLiteral("not a WebSocket upgrade"), consumed);
    if (version != "13")
        return refuse("426 Upgrade Required", QStringLiteral("an unsupported WebSocket version"), consumed, "Sec-WebSocket-Version: 13\r\n");
    if (QByteArray::fromBase64(key).size() != 16)
        return refuse("400 Bad Request", QStringLiteral("a malformed WebSocket key"), consumed);
    // A web page's script cannot leave out its Origin: one the app does not trust is refused
    // before anything else is said, so a page learns nothing, not even that the app runs.
    if (origin && !trustedOrigins.contains(QString::fromUtf8(*origin))) {
        Handshake refused = refuse("403 Forbidden", QStringLiteral("a web page's origin"), consumed);
        refused.refusedForOrigin = true;
        return refused;
    }

    Handshake h;
    h.outcome = Handshake::Outcome::accepted;
    h.consumed = consumed;
    h.isRelay = !origin && tokens(protocols).contains(relaySubprotocol.toUtf8());
    h.response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + acceptKey(key)
               + "\r\n";
    if (h.isRelay)
        h.response += "Sec-WebSocket-Protocol: " + relaySubprotocol.toUtf8() + "\r\n";
    h.response += "\r\n";
    return h;
}

QByteArray textFrame(const QByteArray& utf8) { return frame(0x1, utf8); }

QByteArray closeFrame(quint16 code)
{
    char payload[2];
    qToBigEndian(code, payload);
    return frame(0x8, QByteArray(payload, 2));
}

QByteArray pongFrame(const QByteArray& payload) { return frame(0xA, payload); }

std::optional<FrameReader::Event> FrameReader::fail(quint16 code, const QString& reason)
{
    m_stopped = true;
    m_buffer.clear();
    m_read = 0;
    m_message.clear();
    return Event{Event::Kind::fail, {}, code, reason};
}

std::optional<FrameReader::Event> FrameReader::next()
{
    while (!m_stopped) {
        const qsizetype available = m_buffer.size() - m_read;
        const auto* b = reinterpret_cast<const uchar*>(m_buffer.constData() + m_read);
        if (available < 2)
            break;
        const bool final = b[0] & 0x80;
        const quint8 opcode = b[0] & 0x0F;
        if (b[0] & 0x70)
            return fail(protocolError, QStringLiteral("reserved bits set"));
        if (!(b[1] & 0x80))
            return fail(protocolError, QStringLiteral("an unmasked client frame"));
        quint64 length = b[1] & 0x7F;
        qsizetype header = 2;
        if (length == 126) {
            if (available < 4)
                break;
            length = qFromBigEndian<quint16>(b + 2);
            header = 4;
        } else if (length == 127) {
            if (available < 10)
                break;
            length = qFromBigEndian<quint64>(b + 2);
            header = 10;
            if (length >> 63)
                return fail(protocolError, QStringLiteral("a frame length out of range"));
        }
        const bool control = opcode & 0x8;
        if (control) {
            if (opcode != 0x8 && opcode != 0x9 && opcode != 0xA)
                return fail(protocolError, QStringLiteral("an unknown control frame"));
            if (!final || length > 125)
                return fail(protocolError, QStringLiteral("a fragmented or long control frame"));
        } else {
            if (opcode > 0x2)
                return fail(protocolError, QStringLiteral("an unknown data frame"));
            if (opcode == 0x0 && !m_inMessage)
                return fail(protocolError, QStringLiteral("a continuation without a message"));
            if (opcode != 0x0 && m_inMessage)
                return fail(protocolError, QStringLiteral("a new message inside a fragmented one"));
            // Refused on its announced length: the payload is never read.
            const quint64 sofar = opcode == 0x0 ? quint64(m_message.size()) : 0;
            if (length > quint64(m_max) || sofar + length > quint64(m_max))
                return fail(messageTooBig, QStringLiteral("a message longer than %1 bytes").arg(m_max));
        }
        const qsizetype total = header + 4 + qsizetype(length);
        if (available < total)
            break;
        const uchar* mask = b + header;
        QByteArray payload(reinterpret_cast<const char*>(b + header + 4), qsizetype(length));
        char* p = payload.data();
        for (qsizetype i = 0; i < payload.size(); ++i)
            p[i] = char(p[i] ^ mask[i & 3]);
        m_read += total;

        if (opcode == 0xA)
            continue; // pong
        if (opcode == 0x9)
            return Event{Event::Kind::ping, payload, 0, {}};
        if (opcode == 0x8) {
            if (payload.size() == 1)
                return fail(protocolError, QStringLiteral("a malformed close frame"));
            m_stopped = true;
            const quint16 code = payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : quint16(normalClosure);
            return Event{Event::Kind::close, {}, code, {}};
        }
        if (opcode != 0x0) {
            m_messageIsText = opcode == 0x1;
            m_message = payload;
        } else {
            m_message.append(payload);
        }
        m_inMessage = !final;
        if (!final)
            continue;
        QByteArray message = std::exchange(m_message, {});
        if (!m_messageIsText)
            return Event{Event::Kind::binary, message, 0, {}};
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8.decode(message);
        if (utf8.hasError())
            return fail(invalidPayload, QStringLiteral("a text message that is not UTF-8"));
        return Event{Event::Kind::text, message, 0, {}};
    }
    // Keep only what is not read yet.
    if (m_read > 0) {
        m_buffer.remove(0, m_read);
        m_read = 0;
    }
    return std::nullopt;
}

}
