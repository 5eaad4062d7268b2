#include "Server/WebSocketConnections.h"

#include "Server/PeerCredentials.h"

#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <netinet/in.h>
#include <utility>

using Level = DebugConsole::LogLevel;

namespace {
qint64 nowMs() { return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
}

void WebSocketConnections::RefusalLog::refused(const QString& reason)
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

bool WebSocketConnections::RefusalLog::pending() const
{
    return std::ranges::any_of(m_entries, [](const Entry& e) { return e.unlogged > 0; });
}

void WebSocketConnections::RefusalLog::tick()
{
    const qint64 now = nowMs();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->unlogged > 0 && now - it->lastLogged >= kQuietMs) {
            flush(it.key(), *it);
            it->lastLogged = now;
        }
}

void WebSocketConnections::RefusalLog::flush(const QString& reason, Entry& e)
{
    if (e.unlogged > 0)
        m_log(QStringLiteral("%1 (%2 more times in the last seconds)").arg(reason).arg(std::exchange(e.unlogged, 0)));
}

// ---- a socket thread --------------------------------------------------------------------------

WebSocketWorker::WebSocketWorker(WebSocketServer* owner, int index, WebSocketServer::Limits limits)
    : m_owner(owner), m_index(index), m_limits(std::move(limits))
{
}

void WebSocketWorker::open()
{
    // The sweep runs only while there is something to sweep (connections, counts of refusals
    // to give): a server nobody talks to wakes no thread.
    m_sweep = new QTimer(this);
    const auto shortest = std::min(m_limits.handshakeDeadline, m_limits.idleLimit);
    m_sweep->setInterval(std::clamp(shortest / 4, std::chrono::milliseconds(20), std::chrono::milliseconds(1000)));
    QObject::connect(m_sweep, &QTimer::timeout, this, [this] { sweep(); });
    m_refusals = std::make_unique<WebSocketConnections::RefusalLog>([this](const QString& text) { logOnMain(text, Level::warning); });
}

void WebSocketWorker::take(qintptr descriptor)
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
    if (!m_sweep->isActive())
        m_sweep->start();
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, id] { read(id); });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, id] { drop(id); });
    if (socket->bytesAvailable() > 0)
        read(id);
}

void WebSocketWorker::close()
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

void WebSocketWorker::post(std::vector<Reply> replies)
{
    if (m_outbox.put(std::move(replies)))
        QMetaObject::invokeMethod(this, [this] { sendQueued(); }, Qt::QueuedConnection);
}

void WebSocketWorker::logOnMain(const QString& message, Level level)
{
    WebSocketServer* owner = m_owner;
    QMetaObject::invokeMethod(owner, [owner, message, level] { owner->log(message, int(level)); }, Qt::QueuedConnection);
}

WebSocketWorker::Peer* WebSocketWorker::find(quint64 id)
{
    const auto it = m_peers.find(id);
    return it == m_peers.end() || it->second->gone ? nullptr : it->second.get();
}

void WebSocketWorker::drop(quint64 id)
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

void WebSocketWorker::closeWith(Peer& peer, const QByteArray& bytes)
{
    if (peer.closingSince)
        return;
    peer.closingSince = nowMs();
    peer.socket->write(bytes);
    peer.socket->flush();
    ::shutdown(int(peer.socket->socketDescriptor()), SHUT_WR);
}

void WebSocketWorker::read(quint64 id)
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

void WebSocketWorker::readFrames(Peer& peer)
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

void WebSocketWorker::sweep()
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
    if (m_peers.empty() && !m_refusals->pending())
        m_sweep->stop();
}

void WebSocketWorker::queueIncoming(WebSocketServer::Connection connection, WebSocketMessage message)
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

void WebSocketWorker::sendQueued()
{
    const qint64 now = nowMs();
    for (const auto& [id, response] : m_outbox.take())
        if (Peer* peer = find(id); peer && peer->upgraded && !peer->closingSince) {
            peer->socket->write(WebSocketProtocol::textFrame(response.encode()));
            peer->lastActive = now;
        }
}


// ---- the listener -------------------------------------------------------------------------------

WebSocketListener::WebSocketListener(WebSocketServer* owner, std::vector<WebSocketWorker*> workers, WebSocketServer::Limits limits)
    : m_owner(owner), m_workers(std::move(workers)), m_limits(std::move(limits)),
      m_refusals([this](const QString& text) {
          WebSocketServer* o = m_owner;
          QMetaObject::invokeMethod(o, [o, text] { o->log(text, int(Level::warning)); }, Qt::QueuedConnection);
      })
{
}

QString WebSocketListener::listen(quint16 port)
{
    setListenBacklogSize(4096); // a burst of connections waits in the kernel instead of being dropped and retried a second later
    if (!QTcpServer::listen(QHostAddress::LocalHost, port)) {
        const QString error = errorString();
        return error.isEmpty() ? QStringLiteral("could not listen") : error;
    }
    // Counts of refusals not logged yet are given within a second or so; nothing ticks while
    // there are none.
    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    QObject::connect(m_tick, &QTimer::timeout, this, [this] {
        m_refusals.tick();
        if (!m_refusals.pending())
            m_tick->stop();
    });
    return {};
}

void WebSocketListener::incomingConnection(qintptr descriptor)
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

quint16 WebSocketListener::portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

void WebSocketListener::refuse(int fd, const QString& why)
{
    ::close(fd);
    m_refusals.refused(why);
    if (m_tick && m_refusals.pending() && !m_tick->isActive())
        m_tick->start();
}

bool WebSocketListener::takeToken(uid_t uid)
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
