#pragma once
// The threads that carry the local server's connections (inside WebSocketServer only): the
// listener, which checks each connection on its bare descriptor, and the socket threads, which
// run the handshakes, read the frames into messages and send the replies.

#include "Base/DebugConsole.h"
#include "Server/Mailbox.h"
#include "Server/WebSocketProtocol.h"
#include "Server/WebSocketServer.h"

#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

class QTcpSocket;
class QTimer;

namespace WebSocketConnections {

// Refusals are logged once and then counted: a client refused a thousand times a second must
// not flood the console (nor keep the main thread busy logging). The count of the ones not
// logged is given at most every ten seconds.
class RefusalLog {
public:
    explicit RefusalLog(std::function<void(const QString&)> log) : m_log(std::move(log)) {}

    void refused(const QString& reason);
    /// Whether counts wait to be given: `tick` is due now and then until they are.
    bool pending() const;
    /// Gives the counts due; call now and then while `pending`.
    void tick();

private:
    static constexpr qint64 kQuietMs = 10000;
    struct Entry {
        qint64 lastLogged = 0;
        qint64 unlogged = 0;
    };
    void flush(const QString& reason, Entry& e);
    std::function<void(const QString&)> m_log;
    QHash<QString, Entry> m_entries;
};

}

// One of the threads that carry the connections: runs each connection's handshake, reads its
// frames into messages, hands the messages to the main thread and sends the replies it is given.
// Connections are spread over a few such threads, so that the framing and decoding for many
// clients do not queue behind one thread. Handshakes have a deadline and upgraded connections
// an idle limit; a closing connection that does not go within two seconds is cut.
class WebSocketWorker : public QObject {
public:
    using Reply = std::pair<quint64, WebSocketResponse>; ///< encoded on this thread, off the main thread
    WebSocketWorker(WebSocketServer* owner, int index, WebSocketServer::Limits limits);

    /// This thread: makes ready to take connections.
    void open();

    /// This thread: a connection the listener accepted and checked, as its socket descriptor.
    void take(qintptr descriptor);

    /// This thread.
    void close();

    /// Any thread: queues replies; this thread sends every queued reply in one pass.
    void post(std::vector<Reply> replies);

private:
    struct Peer {
        explicit Peer(qsizetype maxMessage) : frames(maxMessage) {}
        QTcpSocket* socket = nullptr;
        quint64 id = 0;
        bool upgraded = false;
        bool isRelay = false;
        qint64 closingSince = 0; ///< when it began to close (0: open)
        bool gone = false;       ///< disconnected; its entry goes at the next turn of the loop
        qint64 since = 0;
        qint64 lastActive = 0;
        QByteArray handshake;
        WebSocketProtocol::FrameReader frames;
    };

    void logOnMain(const QString& message, DebugConsole::LogLevel level);

    Peer* find(quint64 id);

    // A socket may say it is gone from inside a call on it (a flush that meets a reset): the
    // entry is only marked then, and removed once nothing on the stack can still use it. The
    // socket lives exactly as long as its entry: deleted on its own (a deleteLater), it could
    // go before the entry did, and a close of this worker queued between the two would meet it
    // deleted.
    void drop(quint64 id);

    /// Sends `bytes`, then ends the connection: the far end may read them, then it is cut.
    void closeWith(Peer& peer, const QByteArray& bytes);

    void read(quint64 id);

    void readFrames(Peer& peer);

    // Handshakes past their deadline and connections idle past the limit are closed; closing
    // ones that linger are cut.
    void sweep();

    // The messages decoded in one pass of this thread go to the main thread together: handed
    // over one by one, the main thread would wake for each and spend its time waking.
    void queueIncoming(WebSocketServer::Connection connection, WebSocketMessage message);

    void sendQueued();

    WebSocketServer* m_owner;
    int m_index;
    WebSocketServer::Limits m_limits;
    QTimer* m_sweep = nullptr;
    std::unique_ptr<WebSocketConnections::RefusalLog> m_refusals;
    std::unordered_map<quint64, std::unique_ptr<Peer>> m_peers;
    quint64 m_accepted = 0;
    std::vector<std::pair<WebSocketServer::Connection, WebSocketMessage>> m_incoming;
    bool m_incomingScheduled = false;
    Mailbox<Reply> m_outbox;
};

// Lives on the listener thread: accepts connections, checks each on the bare descriptor before
// any other work (a loopback peer, a socket of this user, this user's accept rate), and hands
// the ones that pass to the socket threads in turn. A refused connection costs one lookup of
// its socket and a close.
class WebSocketListener : public QTcpServer {
public:
    WebSocketListener(WebSocketServer* owner, std::vector<WebSocketWorker*> workers, WebSocketServer::Limits limits);

    QString listen(quint16 port);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    static quint16 portOf(const sockaddr_storage& address);

    void refuse(int fd, const QString& why);

    // A bucket of connections per user: it holds `acceptBurst` and refills at `acceptsPerSecond`.
    bool takeToken(uid_t uid);

    struct Bucket {
        double tokens = 0;
        qint64 last = 0;
    };
    WebSocketServer* m_owner;
    std::vector<WebSocketWorker*> m_workers;
    WebSocketServer::Limits m_limits;
    WebSocketConnections::RefusalLog m_refusals;
    QTimer* m_tick = nullptr;
    QHash<uid_t, Bucket> m_buckets;
    const uid_t m_uid = ::getuid();
    size_t m_next = 0;
};

