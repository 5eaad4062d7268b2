#include "Server/WebSocketServer.h"

#include "Base/DebugConsole.h"
#include "Platform/AppPaths.h"
#include "Platform/Clock.h"
#include "Platform/PrivateFile.h"
#include "Platform/SettingsStore.h"
#include "Server/SettingsTable.h"
#include "Server/WebSocketConnections.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <sys/resource.h>
#include <utility>

using Level = DebugConsole::LogLevel;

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
