#pragma once
// The server's side of RFC 6455, as the local server needs it: the opening handshake read and
// answered, and client frames read into whole text messages, pings and closes.
//
// Written here rather than taken from Qt WebSockets (6.4, the one Debian ships) because these
// tests fail on a server built on QWebSocketServer::handleConnection and QWebSocket, with the
// frame and message limits, the handshake timeout, the Origin authenticator and the relay
// subprotocol set as Qt offers them:
// - WebSocketServerGuards.UnmaskedAndBrokenFramesCloseTheConnection: Qt serves an unmasked
//   client frame;
// - WebSocketServerGuards.AMessageAboveTheMaximumClosesWith1009, its last part: Qt closes with
//   1007 a text message whose fragments split a character (its own client splits a long text
//   every 512 KiB wherever that falls, so a long read-aloud text from the relay would fail);
// - WebSocketServerGuards.AWebPagesOriginIsRefusedBeforeAnyReply: Qt's authenticator reads an
//   empty "Origin:" as no Origin, so that page is upgraded;
// - WebSocketServerGuards.HandshakesHaveADeadlineAndIdleConnectionsALimit: the handshake timeout
//   does not cover sockets handed to the server, which the peer checks of WebSocketServer need;
// - WebSocketProtocol.HandshakeAnswers: Qt closes without an answer for a request that is not a
//   GET, lacks the upgrade or is too long, answers an old version with 400 and accepts a key
//   that is not 16 bytes.
// What Qt does well (the 1009 limits before the payload, the other broken frames, UTF-8 within
// a frame) is kept here the same way:
//
// - a handshake that carries an Origin the app does not trust (a web page's: none is trusted
//   by default) is refused with 403 before anything else is said, and a handshake with any
//   Origin never selects the relay subprotocol;
// - a handshake longer than 8 KiB is refused (431);
// - client frames must be masked (section 5.1): an unmasked frame closes the connection (1002),
//   as do reserved bits, unknown opcodes and broken fragmentation;
// - a message longer than the largest request the app serves closes the connection with 1009
//   as soon as its length is known, before its payload is read;
// - a text message that is not UTF-8 closes it with 1007.
//
// No threads, sockets or timers here: the socket threads of WebSocketServer feed bytes in and
// send out what comes back.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace WebSocketProtocol {

inline constexpr qsizetype maxHandshakeBytes = 8 * 1024;

enum CloseCode : quint16 {
    normalClosure = 1000,
    goingAway = 1001,
    protocolError = 1002,
    invalidPayload = 1007,
    messageTooBig = 1009,
};

/// The answer to an opening handshake.
struct Handshake {
    enum class Outcome { incomplete, accepted, refused };
    Outcome outcome = Outcome::incomplete;
    QByteArray response;     ///< what to send (101, or the refusal's status line)
    qsizetype consumed = 0;  ///< bytes of the request, the frames follow
    bool isRelay = false;    ///< the relay subprotocol was selected
    QString refusal;         ///< why it was refused, for the log (no header values)
    bool refusedForOrigin = false;
};

/// Reads the request in `bytes` (the connection's first bytes). `relaySubprotocol` is selected
/// when the client offers it and sent no Origin.
Handshake answerHandshake(const QByteArray& bytes, const QString& relaySubprotocol, const QStringList& trustedOrigins);

/// The Sec-WebSocket-Accept value for a key.
QByteArray acceptKey(const QByteArray& key);

/// A server frame (unmasked, final).
QByteArray textFrame(const QByteArray& utf8);
QByteArray closeFrame(quint16 code);
QByteArray pongFrame(const QByteArray& payload);

/// Reads the client's frames. Feed it bytes; take events until none is left.
class FrameReader {
public:
    explicit FrameReader(qsizetype maxMessageBytes) : m_max(maxMessageBytes) {}

    struct Event {
        enum class Kind { text, binary, ping, close, fail };
        Kind kind;
        QByteArray payload;  ///< text: UTF-8; ping: its payload
        quint16 code = 0;    ///< close: the peer's code (1000 when it gave none); fail: the code to close with
        QString reason;      ///< fail: why, for the log
    };

    void feed(const QByteArray& bytes) { m_buffer.append(bytes); }
    /// The next event, or none until more bytes come. After a `fail` or a `close` nothing more is read.
    std::optional<Event> next();

private:
    QByteArray m_buffer;
    qsizetype m_read = 0;     ///< bytes of the buffer already consumed
    qsizetype m_max;
    bool m_stopped = false;
    bool m_inMessage = false; ///< a fragmented message is open
    bool m_messageIsText = false;
    QByteArray m_message;

    std::optional<Event> fail(quint16 code, const QString& reason);
};

}
