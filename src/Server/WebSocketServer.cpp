#include "Server/WebSocketServer.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/PrivateFile.h"
#include "Platform/SettingsStore.h"
#include "Server/SettingsTable.h"
#include "Server/Mailbox.h"
#include "Server/PeerCredentials.h"
#include "Server/WebSocketProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unordered_map>
#include <utility>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

using Level = DebugConsole::LogLevel;

// ---- messages -----------------------------------------------------------------------------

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

// ---- the socket threads --------------------------------------------------------------------

namespace {

qint64 nowMs() { return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Refusals are logged once and then counted: a client refused a thousand times a second must
// not flood the console (nor keep the main thread busy logging). The count of the ones not
// logged is given at most every ten seconds.
class RefusalLog {
public:
    explicit RefusalLog(std::function<void(const QString&)> log) : m_log(std::move(log)) {}

    void refused(const QString& reason)
    {
        Entry& e = m_entries[reason];
        const qint64 now = nowMs();
        if (e.lastLogged == 0 || now - e.lastLogged >= kQuietMs) {
            flush(reason, e);
            m_log(reason);
            e.lastLogged = now;
            return;
        }
        ++e.unlogged;
    }
    /// Gives the counts due; call now and then.
    void tick()
    {
        const qint64 now = nowMs();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->unlogged > 0 && now - it->lastLogged >= kQuietMs) {
                flush(it.key(), *it);
                it->lastLogged = now;
            }
    }

private:
    static constexpr qint64 kQuietMs = 10000;
    struct Entry {
        qint64 lastLogged = 0;
        qint64 unlogged = 0;
    };
    void flush(const QString& reason, Entry& e)
    {
        if (e.unlogged > 0)
            m_log(QStringLiteral("%1 (%2 more times in the last seconds)").arg(reason).arg(std::exchange(e.unlogged, 0)));
    }
    std::function<void(const QString&)> m_log;
    QHash<QString, Entry> m_entries;
};

} // namespace

// One of the threads that carry the connections: runs each connection's handshake, reads its
// frames into messages, hands the messages to the main thread and sends the replies it is given.
// Connections are spread over a few such threads, so that the framing and decoding for many
// clients do not queue behind one thread. Handshakes have a deadline and upgraded connections
// an idle limit; a closing connection that does not go within two seconds is cut.
class WebSocketWorker : public QObject {
public:
    using Reply = std::pair<quint64, WebSocketResponse>; ///< encoded on this thread, off the main thread
    WebSocketWorker(WebSocketServer* owner, int index, WebSocketServer::Limits limits)
        : m_owner(owner), m_index(index), m_limits(std::move(limits))
    {
    }

    /// This thread: makes ready to take connections.
    void open()
    {
        m_sweep = new QTimer(this);
        const auto shortest = std::min(m_limits.handshakeDeadline, m_limits.idleLimit);
        m_sweep->start(std::clamp(shortest / 4, std::chrono::milliseconds(20), std::chrono::milliseconds(1000)));
        QObject::connect(m_sweep, &QTimer::timeout, this, [this] { sweep(); });
        m_refusals = std::make_unique<RefusalLog>([this](const QString& text) { logOnMain(text, Level::warning); });
    }

    /// This thread: a connection the listener accepted and checked, as its socket descriptor.
    void take(qintptr descriptor)
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(int(descriptor));
            delete socket;
            return;
        }
        // Read in bounded steps: a connection that is not read from stops at this, not at the
        // size of what its client sends.
        socket->setReadBufferSize(256 * 1024);
        auto peer = std::make_unique<Peer>(m_limits.maxMessageBytes);
        peer->socket = socket;
        // Unique over all the socket threads: the thread's own count, then its index.
        peer->id = (++m_accepted << 8) | quint64(m_index);
        peer->since = peer->lastActive = nowMs();
        const quint64 id = peer->id;
        m_peers.emplace(id, std::move(peer));
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, id] { read(id); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, id] { drop(id); });
        if (socket->bytesAvailable() > 0)
            read(id);
    }

    /// This thread.
    void close()
    {
        // A gone peer's socket is no longer ours to touch: it goes with this worker, its child.
        for (auto& [id, peer] : m_peers) {
            if (peer->gone)
                continue;
            peer->socket->disconnect(this);
            peer->socket->abort();
            delete peer->socket;
        }
        m_peers.clear();
    }

    /// Any thread: queues replies; this thread sends every queued reply in one pass.
    void post(std::vector<Reply> replies)
    {
        if (m_outbox.put(std::move(replies)))
            QMetaObject::invokeMethod(this, [this] { sendQueued(); }, Qt::QueuedConnection);
    }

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

    void logOnMain(const QString& message, Level level)
    {
        WebSocketServer* owner = m_owner;
        QMetaObject::invokeMethod(owner, [owner, message, level] { owner->log(message, int(level)); }, Qt::QueuedConnection);
    }

    Peer* find(quint64 id)
    {
        const auto it = m_peers.find(id);
        return it == m_peers.end() || it->second->gone ? nullptr : it->second.get();
    }

    // A socket may say it is gone from inside a call on it (a flush that meets a reset): the
    // entry is only marked then, and removed once nothing on the stack can still use it. The
    // socket lives exactly as long as its entry: deleted on its own (a deleteLater), it could
    // go before the entry did, and a close of this worker queued between the two would meet it
    // deleted.
    void drop(quint64 id)
    {
        Peer* peer = find(id);
        if (!peer)
            return;
        peer->gone = true;
        peer->socket->disconnect(this);
        QMetaObject::invokeMethod(this, [this, id] {
            if (const auto it = m_peers.find(id); it != m_peers.end()) {
                delete it->second->socket;
                m_peers.erase(it);
            }
        }, Qt::QueuedConnection);
    }

    /// Sends `bytes`, then ends the connection: the far end may read them, then it is cut.
    void closeWith(Peer& peer, const QByteArray& bytes)
    {
        if (peer.closingSince)
            return;
        peer.closingSince = nowMs();
        peer.socket->write(bytes);
        peer.socket->flush();
        ::shutdown(int(peer.socket->socketDescriptor()), SHUT_WR);
    }

    void read(quint64 id)
    {
        Peer* peer = find(id);
        if (!peer || peer->closingSince)
            return; // what a closing connection still sends is not read
        const QByteArray bytes = peer->socket->readAll();
        if (!peer->upgraded) {
            peer->handshake.append(bytes);
            const auto h = WebSocketProtocol::answerHandshake(peer->handshake, QLatin1String(WebSocketServer::relaySubprotocol),
                                                              m_limits.trustedOrigins);
            if (h.outcome == WebSocketProtocol::Handshake::Outcome::incomplete)
                return;
            if (h.outcome == WebSocketProtocol::Handshake::Outcome::refused) {
                m_refusals->refused(h.refusedForOrigin ? QStringLiteral("Refused WebSocket handshake from a web page (its Origin is not trusted)")
                                                       : QStringLiteral("Refused WebSocket handshake: ") + h.refusal);
                closeWith(*peer, h.response);
                return;
            }
            peer->socket->write(h.response);
            peer->upgraded = true;
            peer->isRelay = h.isRelay;
            peer->frames.feed(peer->handshake.mid(h.consumed));
            peer->handshake = QByteArray();
        } else {
            peer->frames.feed(bytes);
        }
        peer->lastActive = nowMs();
        readFrames(*peer);
    }

    void readFrames(Peer& peer)
    {
        using Kind = WebSocketProtocol::FrameReader::Event::Kind;
        while (auto event = peer.frames.next()) {
            switch (event->kind) {
            case Kind::text: {
                auto message = WebSocketMessage::decode(event->payload);
                if (!message) {
                    logOnMain(QStringLiteral("Failed to parse WebSocket message: ") + message.error(), Level::warning);
                    break;
                }
                WebSocketServer::Connection connection;
                connection.id = peer.id;
                connection.worker = m_index;
                connection.isRelay = peer.isRelay;
                queueIncoming(connection, std::move(*message));
                break;
            }
            case Kind::binary: break; // not part of the protocol: dropped without a reply
            case Kind::ping: peer.socket->write(WebSocketProtocol::pongFrame(event->payload)); break;
            case Kind::close: closeWith(peer, WebSocketProtocol::closeFrame(WebSocketProtocol::normalClosure)); return;
            case Kind::fail:
                m_refusals->refused(QStringLiteral("Closed a WebSocket connection (%1): %2").arg(event->code).arg(event->reason));
                closeWith(peer, WebSocketProtocol::closeFrame(event->code));
                return;
            }
        }
    }

    // Handshakes past their deadline and connections idle past the limit are closed; closing
    // ones that linger are cut.
    void sweep()
    {
        const qint64 now = nowMs();
        std::vector<quint64> cut;
        for (auto& [id, peer] : m_peers) {
            if (peer->gone)
                continue;
            if (peer->closingSince) {
                if (now - peer->closingSince >= 2000)
                    cut.push_back(id);
            } else if (!peer->upgraded) {
                if (now - peer->since >= m_limits.handshakeDeadline.count()) {
                    m_refusals->refused(QStringLiteral("Closed a WebSocket connection that did not finish its handshake in time"));
                    cut.push_back(id);
                }
            } else if (now - peer->lastActive >= m_limits.idleLimit.count()) {
                closeWith(*peer, WebSocketProtocol::closeFrame(WebSocketProtocol::goingAway));
            }
        }
        for (quint64 id : cut)
            if (Peer* peer = find(id)) {
                peer->socket->abort(); // may report its end at once; `drop` takes either way
                drop(id);
            }
        m_refusals->tick();
    }

    // The messages decoded in one pass of this thread go to the main thread together: handed
    // over one by one, the main thread would wake for each and spend its time waking.
    void queueIncoming(WebSocketServer::Connection connection, WebSocketMessage message)
    {
        m_incoming.emplace_back(connection, std::move(message));
        if (m_incomingScheduled)
            return;
        m_incomingScheduled = true;
        QMetaObject::invokeMethod(this, [this] {
            m_incomingScheduled = false;
            m_owner->receive(std::exchange(m_incoming, {}));
        }, Qt::QueuedConnection);
    }

    void sendQueued()
    {
        const qint64 now = nowMs();
        for (const auto& [id, response] : m_outbox.take())
            if (Peer* peer = find(id); peer && peer->upgraded && !peer->closingSince) {
                peer->socket->write(WebSocketProtocol::textFrame(response.encode()));
                peer->lastActive = now;
            }
    }

    WebSocketServer* m_owner;
    int m_index;
    WebSocketServer::Limits m_limits;
    QTimer* m_sweep = nullptr;
    std::unique_ptr<RefusalLog> m_refusals;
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
    WebSocketListener(WebSocketServer* owner, std::vector<WebSocketWorker*> workers, WebSocketServer::Limits limits)
        : m_owner(owner), m_workers(std::move(workers)), m_limits(std::move(limits)),
          m_refusals([this](const QString& text) {
              WebSocketServer* o = m_owner;
              QMetaObject::invokeMethod(o, [o, text] { o->log(text, int(Level::warning)); }, Qt::QueuedConnection);
          })
    {
    }

    QString listen(quint16 port)
    {
        setListenBacklogSize(4096); // a burst of connections waits in the kernel instead of being dropped and retried a second later
        if (!QTcpServer::listen(QHostAddress::LocalHost, port)) {
            const QString error = errorString();
            return error.isEmpty() ? QStringLiteral("could not listen") : error;
        }
        auto* tick = new QTimer(this);
        QObject::connect(tick, &QTimer::timeout, this, [this] { m_refusals.tick(); });
        tick->start(1000);
        return {};
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        const int fd = int(descriptor);
        sockaddr_storage peer{}, local{};
        socklen_t peerLength = sizeof peer, localLength = sizeof local;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
            ::close(fd);
            return;
        }
        const QHostAddress peerAddress(reinterpret_cast<const sockaddr*>(&peer));
        if (!PeerCredentials::isLoopback(peerAddress)) {
            refuse(fd, QStringLiteral("Refused WebSocket connection from a non-loopback address"));
            return;
        }
        // Loopback is shared by every user of the machine: serve only our own processes.
        const auto owner = PeerCredentials::ownerOf(peerAddress, portOf(peer), QHostAddress(reinterpret_cast<const sockaddr*>(&local)), portOf(local));
        if (!owner || *owner != m_uid) {
            refuse(fd, QStringLiteral("Refused WebSocket connection from another user's process"));
            return;
        }
        if (!takeToken(*owner)) {
            refuse(fd, QStringLiteral("Refused WebSocket connection: too many connections at once from this user"));
            return;
        }
        WebSocketWorker* worker = m_workers[m_next++ % m_workers.size()];
        QMetaObject::invokeMethod(worker, [worker, descriptor] { worker->take(descriptor); }, Qt::QueuedConnection);
    }

private:
    static quint16 portOf(const sockaddr_storage& address)
    {
        if (address.ss_family == AF_INET)
            return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
        if (address.ss_family == AF_INET6)
            return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
        return 0;
    }

    void refuse(int fd, const QString& why)
    {
        ::close(fd);
        m_refusals.refused(why);
    }

    // A bucket of connections per user: it holds `acceptBurst` and refills at `acceptsPerSecond`.
    bool takeToken(uid_t uid)
    {
        Bucket& b = m_buckets[uid];
        const qint64 now = nowMs();
        if (b.last == 0)
            b.tokens = double(m_limits.acceptBurst);
        else
            b.tokens = std::min(double(m_limits.acceptBurst), b.tokens + double(now - b.last) * m_limits.acceptsPerSecond / 1000.0);
        b.last = now;
        if (b.tokens < 1.0)
            return false;
        b.tokens -= 1.0;
        return true;
    }

    struct Bucket {
        double tokens = 0;
        qint64 last = 0;
    };
    WebSocketServer* m_owner;
    std::vector<WebSocketWorker*> m_workers;
    WebSocketServer::Limits m_limits;
    RefusalLog m_refusals;
    QHash<uid_t, Bucket> m_buckets;
    const uid_t m_uid = ::getuid();
    size_t m_next = 0;
};

// ---- the server -----------------------------------------------------------------------------

WebSocketServer::WebSocketServer(ServerCommands& commands, Dependencies c, QObject* parent)
    : QObject(parent), m_commands(commands), m_actions(commands, c.settings),
      m_settings(c.settings ? *c.settings : SettingsStore::shared()), m_clock(c.clock ? *c.clock : Clock::shared()),
      m_folder(c.folder.isEmpty() ? AppPaths::dataFolder() : c.folder), m_actionRelay(std::move(c.actionRelay)),
      m_installedExtensions(std::move(c.installedExtensions)), m_limits(std::move(c.limits)),
      m_requestedPort(portFromSettings(m_settings)), m_port(m_requestedPort)
{
    if (!m_actionRelay)
        m_actionRelay = [](const QString& type, const std::optional<QJsonObject>& data, const std::optional<QString>& token,
                           MCPActionRelay::Completion done) { MCPActionRelay::shared().handle(type, data, token, std::move(done)); };
}

WebSocketServer::~WebSocketServer()
{
    m_clock.cancel(m_retryTimer);
    stop();
}

quint16 WebSocketServer::portFromSettings(const SettingsStore& settings)
{
    const auto stored = settings.lookup(Settings::webSocketPort);
    if (stored && *stored >= 1 && *stored <= 65535)
        return quint16(*stored);
    bool isNumber = false;
    const int chosen = qEnvironmentVariable(portVariable).trimmed().toInt(&isNumber);
    return isNumber && chosen >= 0 && chosen <= 65535 ? quint16(chosen) : defaultPort;
}

QString WebSocketServer::portFilePath() const { return QDir(m_folder).filePath(QLatin1String(portFileName)); }
QString WebSocketServer::tokenFilePath() const { return QDir(m_folder).filePath(QLatin1String(MCPActionRelay::tokenFileName)); }

QStringList WebSocketServer::capabilities()
{
    return {QStringLiteral("get-status"),      QStringLiteral("get-capabilities"), QStringLiteral("tts-speak"),
            QStringLiteral("start-recording"), QStringLiteral("stop-recording"),   QStringLiteral("action-list"),
            QStringLiteral("action-invoke")};
}

void WebSocketServer::raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void WebSocketServer::log(const QString& message, int level) const
{
    DebugConsole::shared().log(message, Level(level), QStringLiteral("WebSocket"));
}

void WebSocketServer::start()
{
    if (m_running) {
        log(QStringLiteral("WebSocket server already running"), int(Level::info));
        return;
    }
    m_clock.cancel(m_retryTimer);
    auto token = MCPActionRelay::loadOrCreateToken(tokenFilePath());
    if (token) {
        m_relayToken = *token;
    } else {
        m_relayToken.reset();
        log(QStringLiteral("Could not create the agent relay token; MCP assistant actions and agent recording are refused: ") + token.error(),
            int(Level::error));
    }

    if (m_threads.empty()) {
        // The listener's thread, then the socket threads.
        const int sockets = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
        for (int i = 0; i <= sockets; ++i) {
            auto thread = std::make_unique<QThread>();
            thread->setObjectName(i == 0 ? QStringLiteral("com.halcyra.websocket") : QStringLiteral("com.halcyra.websocket.%1").arg(i));
            thread->start();
            m_threads.push_back(std::move(thread));
        }
    }
    for (size_t i = 1; i < m_threads.size(); ++i) {
        auto* worker = new WebSocketWorker(this, int(m_workers.size()), m_limits);
        worker->moveToThread(m_threads[i].get());
        QMetaObject::invokeMethod(worker, [worker] { worker->open(); }, Qt::BlockingQueuedConnection);
        m_workers.push_back(worker);
    }
    m_outgoing.assign(m_workers.size(), {});
    m_listener = new WebSocketListener(this, m_workers, m_limits);
    m_listener->moveToThread(m_threads.front().get());
    if (m_requestedPort != 0)
        log(QStringLiteral("WebSocket server starting on port %1").arg(m_requestedPort), int(Level::info));
    else
        log(QStringLiteral("WebSocket server starting on a free port"), int(Level::info));
    QString error;
    WebSocketListener* listener = m_listener;
    const quint16 requested = m_requestedPort;
    quint16 bound = 0;
    QMetaObject::invokeMethod(listener, [listener, requested, &error, &bound] {
        error = listener->listen(requested);
        bound = listener->serverPort();
    }, Qt::BlockingQueuedConnection);
    if (!error.isEmpty()) {
        stop();
        log(QStringLiteral("WebSocket server failed: ") + error, int(Level::error));
        scheduleRetry();
        return;
    }
    m_port = bound;
    m_running = true;
    log(QStringLiteral("WebSocket server ready on port %1").arg(m_port), int(Level::success));
    writePortFile();
    emit runningChanged();
}

void WebSocketServer::scheduleRetry()
{
    m_retryTimer = m_clock.singleShot(std::chrono::duration_cast<Clock::Duration>(retryDelay), [this] {
        m_retryTimer = 0;
        if (!m_running)
            start();
    });
}

void WebSocketServer::stop()
{
    if (m_listener) {
        WebSocketListener* listener = m_listener;
        m_listener = nullptr;
        QMetaObject::invokeMethod(listener, [listener] { delete listener; }, Qt::BlockingQueuedConnection);
    }
    for (WebSocketWorker* worker : std::exchange(m_workers, {}))
        QMetaObject::invokeMethod(worker, [worker] { worker->close(); delete worker; }, Qt::BlockingQueuedConnection);
    m_outgoing.clear();
    for (auto& thread : std::exchange(m_threads, {})) {
        thread->quit();
        thread->wait();
    }
    if (m_running) {
        m_running = false;
        log(QStringLiteral("WebSocket server cancelled"), int(Level::info));
        emit runningChanged();
    }
}

void WebSocketServer::writePortFile()
{
    if (!AppPaths::ensureFolder(m_folder))
        log(QStringLiteral("Failed to write agent WebSocket port file: could not create the folder"), int(Level::error));
    else if (auto written = PrivateFile::write(portFilePath(), QByteArray::number(m_port)); !written)
        log(QStringLiteral("Failed to write agent WebSocket port file: ") + written.error(), int(Level::error));
}

// ---- requests (main thread) -------------------------------------------------------------------

void WebSocketServer::receive(std::vector<std::pair<Connection, WebSocketMessage>> messages)
{
    // Socket thread: under load many messages wait together, and one wake-up of the main
    // thread handles them all, each on its own, in the order they came.
    if (m_inbox.put(std::move(messages)))
        QMetaObject::invokeMethod(this, [this] { handleQueued(); }, Qt::QueuedConnection);
}

void WebSocketServer::handleQueued()
{
    const auto messages = m_inbox.take();
    // The replies given while the batch is handled leave together once it is done.
    m_collectingReplies = true;
    for (const auto& [connection, message] : messages)
        handleMessage(connection, message);
    m_collectingReplies = false;
    sendOutgoing();
}

void WebSocketServer::sendOutgoing()
{
    for (size_t i = 0; i < m_outgoing.size() && i < m_workers.size(); ++i)
        if (!m_outgoing[i].empty())
            m_workers[i]->post(std::exchange(m_outgoing[i], {}));
}

void WebSocketServer::send(Connection connection, const WebSocketResponse& response)
{
    if (size_t(connection.worker) >= m_outgoing.size())
        return; // stopped since: the connection is gone
    m_outgoing[size_t(connection.worker)].emplace_back(connection.id, response);
    if (!m_collectingReplies)
        sendOutgoing();
}

void WebSocketServer::reply(Connection connection, const WebSocketResponse& response)
{
    --m_pending;
    send(connection, response);
}

bool WebSocketServer::isRelayConnection(Connection connection, const WebSocketMessage& message)
{
    if (connection.isRelay)
        return true;
    log(QStringLiteral("Refused %1: not a relay connection (browser origin or no relay subprotocol)").arg(message.type), int(Level::warning));
    reply(connection, WebSocketResponse::error(message.requestId, notRelayMessage()));
    return false;
}

bool WebSocketServer::verifyRelayToken(Connection connection, const WebSocketMessage& message)
{
    std::optional<QString> given;
    if (message.data && message.data->value(QLatin1String("token")).isString())
        given = message.data->value(QLatin1String("token")).toString();
    if (MCPActionRelay::tokensMatch(given, m_relayToken))
        return true;
    log(QStringLiteral("Refused %1: missing or invalid relay token").arg(message.type), int(Level::warning));
    reply(connection, WebSocketResponse::error(message.requestId, badTokenMessage()));
    return false;
}

QJsonObject WebSocketServer::statusData(bool withStatus) const
{
    QJsonObject data{{QStringLiteral("extensions"), QJsonArray::fromStringList(m_installedExtensions ? m_installedExtensions() : QStringList())},
                     {QStringLiteral("capabilities"), QJsonArray::fromStringList(capabilities())}};
    if (withStatus) {
        const QString version = QCoreApplication::applicationVersion();
        data.insert(QStringLiteral("connected"), true);
        data.insert(QStringLiteral("version"), version.isEmpty() ? QStringLiteral("1.0") : version);
        data.insert(QStringLiteral("pendingRequests"), m_pending);
    }
    return data;
}

void WebSocketServer::handleMessage(Connection connection, const WebSocketMessage& message)
{
    ++m_pending;
    const QString& type = message.type;
    const std::optional<QString> id = message.requestId;
    if (type == QLatin1String("get-status")) {
        const QJsonObject data = statusData(true);
        reply(connection, {QStringLiteral("status"), std::nullopt, data});
    } else if (type == QLatin1String("get-capabilities")) {
        reply(connection, {QStringLiteral("capabilities"), std::nullopt, statusData(false)});
    } else if (type == QLatin1String("tts-speak")) {
        if (!isRelayConnection(connection, message))
            return;
        const QJsonObject data = message.data.value_or(QJsonObject());
        std::optional<QString> voiceId;
        if (data.value(QLatin1String("voiceId")).isString())
            voiceId = data.value(QLatin1String("voiceId")).toString();
        QPointer<WebSocketServer> self(this);
        m_actions.readTextAloud(data.value(QLatin1String("text")), voiceId, [self, connection, id](std::expected<void, QString> started) {
            if (!self)
                return;
            self->reply(connection, started ? WebSocketResponse{QStringLiteral("tts-started"), id, std::nullopt}
                                            : WebSocketResponse::error(id, started.error()));
        });
    } else if (type == QLatin1String("start-recording")) {
        if (!isRelayConnection(connection, message) || !verifyRelayToken(connection, message))
            return;
        const auto started = m_actions.agentStartRecording();
        reply(connection, started ? WebSocketResponse{QStringLiteral("recording-started"), id, std::nullopt}
                                  : WebSocketResponse::error(id, started.error()));
    } else if (type == QLatin1String("stop-recording")) {
        if (!isRelayConnection(connection, message) || !verifyRelayToken(connection, message))
            return;
        const auto stopped = m_actions.agentStopRecording();
        reply(connection, stopped ? WebSocketResponse{QStringLiteral("recording-stopped"), id, QJsonObject{{QStringLiteral("recordingId"), *stopped}}}
                                  : WebSocketResponse::error(id, stopped.error()));
    } else if (type == QLatin1String("action-list") || type == QLatin1String("action-invoke")) {
        if (!isRelayConnection(connection, message))
            return;
        QPointer<WebSocketServer> self(this);
        m_actionRelay(type, message.data, m_relayToken, [self, connection, id](const MCPActionRelay::Reply& result) {
            if (!self)
                return;
            if (result.isFailure) {
                self->reply(connection, WebSocketResponse::error(id, result.failure));
                return;
            }
            QJsonObject data;
            for (auto it = result.data.cbegin(); it != result.data.cend(); ++it)
                data.insert(it.key(), it.value());
            self->reply(connection, {result.type, id, data});
        });
    } else {
        reply(connection, WebSocketResponse::error(id, QStringLiteral("Unknown message type: ") + type));
    }
}

#include "moc_WebSocketServer.cpp"
