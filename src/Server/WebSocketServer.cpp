#include "Server/WebSocketServer.h"

#include "App/Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Server/PeerCredentials.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>
#include <mutex>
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
void appendJsonString(QByteArray& out, const QString& text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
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

// ---- the socket thread ----------------------------------------------------------------------

// Lives on the server's thread: owns the listener and the connections, checks each peer,
// decodes frames and hands messages to the main thread; sends the replies it is given.
class WebSocketListener : public QObject {
public:
    explicit WebSocketListener(WebSocketServer* owner) : m_owner(owner) {}

    QString listen(quint16 port)
    {
        // Peers are checked on the bare TCP connection, before any handshake; only then does
        // the WebSocket server see them.
        m_tcp = new QTcpServer(this);
        m_tcp->setListenBacklogSize(1024);
        m_server = new QWebSocketServer(QStringLiteral("Quorvel"), QWebSocketServer::NonSecureMode, this);
        m_server->setSupportedSubprotocols({QLatin1String(WebSocketServer::relaySubprotocol)});
        m_server->setMaxPendingConnections(4096);
        QObject::connect(m_tcp, &QTcpServer::newConnection, this, [this] { checkPeers(); });
        QObject::connect(m_server, &QWebSocketServer::newConnection, this, [this] { acceptPending(); });
        if (!m_tcp->listen(QHostAddress::LocalHost, port)) {
            const QString error = m_tcp->errorString();
            delete m_server;
            delete m_tcp;
            m_server = nullptr;
            m_tcp = nullptr;
            return error.isEmpty() ? QStringLiteral("could not listen") : error;
        }
        return {};
    }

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
        delete m_tcp;
        m_tcp = nullptr;
    }

    /// Any thread: queues a reply; the socket thread sends every queued reply in one pass.
    void post(quint64 id, QByteArray text)
    {
        std::lock_guard lock(m_outboxLock);
        m_outbox.emplace_back(id, std::move(text));
        if (m_outboxPosted)
            return;
        m_outboxPosted = true;
        QMetaObject::invokeMethod(this, [this] { sendQueued(); }, Qt::QueuedConnection);
    }

private:
    void sendQueued()
    {
        std::vector<std::pair<quint64, QByteArray>> replies;
        {
            std::lock_guard lock(m_outboxLock);
            replies.swap(m_outbox);
            m_outboxPosted = false;
        }
        for (const auto& [id, text] : replies)
            if (QWebSocket* socket = m_sockets.value(id))
                socket->sendTextMessage(QString::fromUtf8(text));
    }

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

    void checkPeers()
    {
        while (m_tcp && m_tcp->hasPendingConnections()) {
            QTcpSocket* socket = m_tcp->nextPendingConnection();
            if (!socket)
                break;
            if (!PeerCredentials::isLoopback(socket->peerAddress())) {
                refuse(socket, QStringLiteral("Refused WebSocket connection from a non-loopback address"));
                continue;
            }
            // Loopback is shared by every user of the machine: serve only our own processes.
            const auto owner = PeerCredentials::ownerOf(socket->peerAddress(), socket->peerPort(), socket->localAddress(), socket->localPort());
            if (!owner || *owner != ::getuid()) {
                refuse(socket, QStringLiteral("Refused WebSocket connection from another user's process"));
                continue;
            }
            m_server->handleConnection(socket);
        }
    }

    void acceptPending()
    {
        while (m_server && m_server->hasPendingConnections()) {
            QWebSocket* socket = m_server->nextPendingConnection();
            if (!socket)
                break;
            socket->setParent(this);
            WebSocketServer::Connection connection;
            connection.id = ++m_nextId;
            // Qt selects the subprotocol whatever the Origin says; a browser page always sends one.
            connection.isRelay = socket->subprotocol() == QLatin1String(WebSocketServer::relaySubprotocol) && socket->origin().isEmpty();
            m_sockets.insert(connection.id, socket);
            QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, connection](const QString& text) {
                auto message = WebSocketMessage::decode(text.toUtf8());
                if (!message) {
                    logOnMain(QStringLiteral("Failed to parse WebSocket message: ") + message.error(), Level::warning);
                    return;
                }
                m_owner->receive(connection, std::move(*message));
            });
            // Binary frames are not part of the protocol: dropped without a reply.
            QObject::connect(socket, &QWebSocket::disconnected, this, [this, id = connection.id, socket] {
                m_sockets.remove(id);
                socket->deleteLater();
            });
        }
    }

    WebSocketServer* m_owner;
    QTcpServer* m_tcp = nullptr;
    QWebSocketServer* m_server = nullptr;
    QHash<quint64, QWebSocket*> m_sockets;
    quint64 m_nextId = 0;
    std::mutex m_outboxLock;
    std::vector<std::pair<quint64, QByteArray>> m_outbox;
    bool m_outboxPosted = false;
};

// ---- the server -----------------------------------------------------------------------------

WebSocketServer::WebSocketServer(ServerCommands& commands, Collaborators c, QObject* parent)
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
    const auto stored = settings.intValue(QLatin1String(portSettingKey));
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

    if (!m_thread) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("com.halcyra.websocket"));
        m_thread->start();
    }
    m_listener = new WebSocketListener(this);
    m_listener->moveToThread(m_thread.get());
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
        QMetaObject::invokeMethod(listener, [listener] { listener->close(); delete listener; }, Qt::BlockingQueuedConnection);
    }
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        m_thread.reset();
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

void WebSocketServer::receive(Connection connection, WebSocketMessage message)
{
    // Socket thread: under load many messages wait together, and one wake-up of the main
    // thread handles them all, each on its own, in the order they came.
    std::lock_guard lock(m_inboxLock);
    m_inbox.emplace_back(connection, std::move(message));
    if (m_inboxPosted)
        return;
    m_inboxPosted = true;
    QMetaObject::invokeMethod(this, [this] { handleQueued(); }, Qt::QueuedConnection);
}

void WebSocketServer::handleQueued()
{
    std::vector<std::pair<Connection, WebSocketMessage>> messages;
    {
        std::lock_guard lock(m_inboxLock);
        messages.swap(m_inbox);
        m_inboxPosted = false;
    }
    for (const auto& [connection, message] : messages)
        handleMessage(connection, message);
}

void WebSocketServer::send(Connection connection, const WebSocketResponse& response)
{
    if (m_listener)
        m_listener->post(connection.id, response.encode());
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
