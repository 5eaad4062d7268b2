#include "Server/WebSocketServer.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Server/SettingsTable.h"
#include "Server/Mailbox.h"
#include "Server/PeerCredentials.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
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

// One of the threads that carry the connections: checks each peer and runs its handshake,
// decodes the frames, hands the messages to the main thread and sends the replies it is given.
// Connections are spread over a few such threads, so that the framing and decoding for many
// clients do not queue behind one thread.
class WebSocketWorker : public QObject {
public:
    using Reply = std::pair<quint64, WebSocketResponse>; ///< encoded on this thread, off the main thread
    WebSocketWorker(WebSocketServer* owner, int index) : m_owner(owner), m_index(index) {}

    /// This thread: makes ready to upgrade connections (not listening: the listener hands them over).
    void open()
    {
        m_server = new QWebSocketServer(QStringLiteral("Quorvel"), QWebSocketServer::NonSecureMode, this);
        m_server->setSupportedSubprotocols({QLatin1String(WebSocketServer::relaySubprotocol)});
        m_server->setMaxPendingConnections(4096);
        QObject::connect(m_server, &QWebSocketServer::newConnection, this, [this] { acceptPending(); });
    }

    /// This thread: a connection the listener accepted, as its socket descriptor.
    void take(qintptr descriptor)
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(int(descriptor));
            delete socket;
            return;
        }
        if (!PeerCredentials::isLoopback(socket->peerAddress())) {
            refuse(socket, QStringLiteral("Refused WebSocket connection from a non-loopback address"));
            return;
        }
        // Loopback is shared by every user of the machine: serve only our own processes.
        const auto owner = PeerCredentials::ownerOf(socket->peerAddress(), socket->peerPort(), socket->localAddress(), socket->localPort());
        if (!owner || *owner != ::getuid()) {
            refuse(socket, QStringLiteral("Refused WebSocket connection from another user's process"));
            return;
        }
        // Peers are checked on the bare TCP connection, before any handshake; only then does
        // the WebSocket server see them.
        m_server->handleConnection(socket);
    }

    /// This thread.
    void close()
    {
        for (QWebSocket* socket : std::as_const(m_sockets)) {
            socket->disconnect(this);
            socket->abort();
            delete socket;
        }
        m_sockets.clear();
        delete m_server;
        m_server = nullptr;
    }

    /// Any thread: queues replies; this thread sends every queued reply in one pass.
    void post(std::vector<Reply> replies)
    {
        if (m_outbox.put(std::move(replies)))
            QMetaObject::invokeMethod(this, [this] { sendQueued(); }, Qt::QueuedConnection);
    }

private:
    void logOnMain(const QString& message, Level level)
    {
        WebSocketServer* owner = m_owner;
        QMetaObject::invokeMethod(owner, [owner, message, level] { owner->log(message, int(level)); }, Qt::QueuedConnection);
    }

    void refuse(QAbstractSocket* socket, const QString& why)
    {
        logOnMain(why, Level::warning);
        socket->abort();
        socket->deleteLater();
    }

    void acceptPending()
    {
        while (m_server && m_server->hasPendingConnections()) {
            QWebSocket* socket = m_server->nextPendingConnection();
            if (!socket)
                break;
            socket->setParent(this);
            WebSocketServer::Connection connection;
            // Unique over all the socket threads: the thread's own count, then its index.
            connection.id = (++m_accepted << 8) | quint64(m_index);
            connection.worker = m_index;
            // Qt selects the subprotocol whatever the Origin says; a browser page always sends one.
            connection.isRelay = socket->subprotocol() == QLatin1String(WebSocketServer::relaySubprotocol) && socket->origin().isEmpty();
            m_sockets.insert(connection.id, socket);
            QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, connection](const QString& text) {
                auto message = WebSocketMessage::decode(text.toUtf8());
                if (!message) {
                    logOnMain(QStringLiteral("Failed to parse WebSocket message: ") + message.error(), Level::warning);
                    return;
                }
                queueIncoming(connection, std::move(*message));
            });
            // Binary frames are not part of the protocol: dropped without a reply.
            QObject::connect(socket, &QWebSocket::disconnected, this, [this, id = connection.id, socket] {
                m_sockets.remove(id);
                socket->deleteLater();
            });
        }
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
        for (const auto& [id, response] : m_outbox.take())
            if (QWebSocket* socket = m_sockets.value(id))
                socket->sendTextMessage(response.encodeText());
    }

    WebSocketServer* m_owner;
    int m_index;
    QWebSocketServer* m_server = nullptr;
    QHash<quint64, QWebSocket*> m_sockets;
    quint64 m_accepted = 0;
    std::vector<std::pair<WebSocketServer::Connection, WebSocketMessage>> m_incoming;
    bool m_incomingScheduled = false;
    Mailbox<Reply> m_outbox;
};

// Lives on the listener thread: accepts connections and hands each, as its bare descriptor,
// to the socket threads in turn.
class WebSocketListener : public QTcpServer {
public:
    explicit WebSocketListener(std::vector<WebSocketWorker*> workers) : m_workers(std::move(workers)) {}

    QString listen(quint16 port)
    {
        setListenBacklogSize(1024);
        if (!QTcpServer::listen(QHostAddress::LocalHost, port)) {
            const QString error = errorString();
            return error.isEmpty() ? QStringLiteral("could not listen") : error;
        }
        return {};
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        WebSocketWorker* worker = m_workers[m_next++ % m_workers.size()];
        QMetaObject::invokeMethod(worker, [worker, descriptor] { worker->take(descriptor); }, Qt::QueuedConnection);
    }

private:
    std::vector<WebSocketWorker*> m_workers;
    size_t m_next = 0;
};

// ---- the server -----------------------------------------------------------------------------

WebSocketServer::WebSocketServer(ServerCommands& commands, Dependencies c, QObject* parent)
    : QObject(parent), m_commands(commands), m_actions(commands, c.settings),
      m_settings(c.settings ? *c.settings : SettingsStore::shared()), m_clock(c.clock ? *c.clock : Clock::shared()),
      m_folder(c.folder.isEmpty() ? AppPaths::dataFolder() : c.folder), m_actionRelay(std::move(c.actionRelay)),
      m_installedExtensions(std::move(c.installedExtensions)), m_port(portFromSettings(m_settings))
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
    return stored && *stored >= 1 && *stored <= 65535 ? quint16(*stored) : defaultPort;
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
        auto* worker = new WebSocketWorker(this, int(m_workers.size()));
        worker->moveToThread(m_threads[i].get());
        QMetaObject::invokeMethod(worker, [worker] { worker->open(); }, Qt::BlockingQueuedConnection);
        m_workers.push_back(worker);
    }
    m_outgoing.assign(m_workers.size(), {});
    m_listener = new WebSocketListener(m_workers);
    m_listener->moveToThread(m_threads.front().get());
    log(QStringLiteral("WebSocket server starting on port %1").arg(m_port), int(Level::info));
    QString error;
    WebSocketListener* listener = m_listener;
    const quint16 port = m_port;
    QMetaObject::invokeMethod(listener, [listener, port, &error] { error = listener->listen(port); }, Qt::BlockingQueuedConnection);
    if (!error.isEmpty()) {
        stop();
        log(QStringLiteral("WebSocket server failed: ") + error, int(Level::error));
        scheduleRetry();
        return;
    }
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
    QString error;
    if (!QDir().mkpath(m_folder)) {
        error = QStringLiteral("could not create the folder");
    } else {
        QSaveFile file(portFilePath());
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(m_port)) < 0 || !file.commit())
            error = file.errorString();
    }
    if (!error.isEmpty())
        log(QStringLiteral("Failed to write agent WebSocket port file: ") + error, int(Level::error));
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
