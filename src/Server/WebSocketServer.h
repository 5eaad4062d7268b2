#pragma once
// The local WebSocket server on 127.0.0.1 that the relay program (and other local clients)
// talk to. The listener and the connections live on threads of their own (connections spread
// over a few); each decoded message is handled on the main thread, in batches, and its reply
// goes back on the connection it came on.
//
// Who is served: only loopback peers whose socket belongs to this user (the kernel names the
// owner of that one socket), each user at a bounded rate of new connections, all checked on the
// bare connection before any other work. A handshake that carries a web page's Origin (none is
// trusted by default) is refused before any reply, so a page can neither find the app nor list
// its extensions. A relay connection is one that selected the "quorvel-relay" subprotocol,
// which is never selected with an Origin; reading aloud, recording and the assistant actions
// are served only there, recording and the actions only with the relay token from
// "agent-websocket-token" beside the port file.
//
// What a connection may cost is bounded: a handshake has a few seconds to finish, an upgraded
// connection is closed after a while without frames, a message longer than the largest request
// the app serves closes it with 1009 before its payload is read, and unmasked client frames
// close it (RFC 6455 section 5.1). The protocol itself is in WebSocketProtocol.

#include "Assistant/MCPActionRelay.h"
#include "Server/AgentActions.h"
#include "Server/Mailbox.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <vector>
#include <optional>

class Clock;
class QThread;
class SettingsStore;
class WebSocketListener;
class WebSocketWorker;

/// One request as it arrives.
struct WebSocketMessage {
    QString type;
    std::optional<QString> requestId;
    std::optional<QJsonObject> data;
    /// The message in a text frame, or the reason it does not decode.
    static std::expected<WebSocketMessage, QString> decode(const QByteArray& utf8);
};

/// One reply: a JSON object with `type`, `requestId` and `data` (the last two left out when absent).
struct WebSocketResponse {
    QString type;
    std::optional<QString> requestId;
    std::optional<QJsonObject> data;
    QByteArray encode() const;
    QString encodeText() const { return QString::fromUtf8(encode()); } ///< for a text frame
    static WebSocketResponse error(const std::optional<QString>& requestId, const QString& message);
};

class WebSocketServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 52853;
    /// Where no port is stored, this variable may name the port instead; 0 lets the system pick
    /// a free one (clients find it in the port file). Test sessions and a second copy of the app
    /// on one machine set it, so they never meet on one port.
    static constexpr const char* portVariable = "QUORVEL_WEBSOCKET_PORT";
    static constexpr const char* portFileName = "agent-websocket-port";
    static constexpr const char* relaySubprotocol = "quorvel-relay";
    static constexpr std::chrono::seconds retryDelay{5};
    /// The largest message served: a read-aloud text of the longest length accepted, written
    /// as JSON with every character escaped, fits.
    static constexpr qsizetype maxMessageBytes = 4 * 1024 * 1024;

    /// What one connection, and one user, may cost.
    struct Limits {
        std::chrono::milliseconds handshakeDeadline{5000};
        std::chrono::milliseconds idleLimit{std::chrono::minutes(5)};
        qsizetype maxMessageBytes = WebSocketServer::maxMessageBytes;
        int acceptBurst = 2000;      ///< new connections a user may open at once
        double acceptsPerSecond = 500; ///< and then per second
        QStringList trustedOrigins;  ///< Origins whose pages may connect; none by default
    };

    static QString notRelayMessage() { return QStringLiteral("Unauthorized: this command is only accepted from the Quorvel MCP server."); }
    static QString badTokenMessage()
    {
        return QStringLiteral("Unauthorized: Quorvel did not accept this request (missing or invalid token). Restart the Quorvel MCP server.");
    }

    using ActionRelay = std::function<void(const QString& type, const std::optional<QJsonObject>& data,
                                           const std::optional<QString>& appToken, MCPActionRelay::Completion done)>;
    struct Dependencies {
        SettingsStore* settings = nullptr; ///< default: the shared store
        Clock* clock = nullptr;            ///< default: the shared clock
        QString folder;                    ///< of the port and token files; default: the data folder
        ActionRelay actionRelay;           ///< default: the shared MCPActionRelay
        std::function<QStringList()> installedExtensions; ///< ids; default: none
        Limits limits;
    };

    explicit WebSocketServer(ServerCommands& commands, Dependencies collaborators, QObject* parent = nullptr);
    ~WebSocketServer() override;

    /// The port listened on while running; before that the one asked for: `HLC_WebSocketPort`
    /// when it held 1...65535 at construction, else `QUORVEL_WEBSOCKET_PORT` when it holds
    /// 0...65535, else 52853.
    quint16 port() const { return m_port; }
    static quint16 portFromSettings(const SettingsStore& settings);

    /// Loads the relay token and starts listening; a failed listen tries again after 5 s.
    void start();
    /// Closes the listener and every connection.
    void stop();
    bool isRunning() const { return m_running; }
    const std::optional<QString>& relayToken() const { return m_relayToken; }
    int pendingRequests() const { return m_pending; }
    QString portFilePath() const;
    QString tokenFilePath() const;
    /// The message types this server answers.
    static QStringList capabilities();
    /// Raises this process's soft limit of open files to the hard limit (many clients at once).
    static void raiseOpenFileLimit();

signals:
    void runningChanged();

private:
    friend class WebSocketListener;
    friend class WebSocketWorker;
    struct Connection {
        quint64 id = 0;
        bool isRelay = false;
        int worker = 0; ///< the socket thread that carries it
    };
    void receive(std::vector<std::pair<Connection, WebSocketMessage>> messages); ///< socket thread
    void handleQueued();
    void handleMessage(Connection connection, const WebSocketMessage& message);
    void send(Connection connection, const WebSocketResponse& response);
    void sendOutgoing();
    void reply(Connection connection, const WebSocketResponse& response); ///< ends a request
    bool isRelayConnection(Connection connection, const WebSocketMessage& message);
    bool verifyRelayToken(Connection connection, const WebSocketMessage& message);
    QJsonObject statusData(bool withStatus) const;
    void writePortFile();
    void scheduleRetry();
    void log(const QString& message, int level) const;

    ServerCommands& m_commands;
    AgentActions m_actions;
    SettingsStore& m_settings;
    Clock& m_clock;
    QString m_folder;
    ActionRelay m_actionRelay;
    std::function<QStringList()> m_installedExtensions;
    Limits m_limits;
    quint16 m_requestedPort; ///< 0: any free port
    quint16 m_port;
    std::optional<QString> m_relayToken;
    bool m_running = false;
    int m_pending = 0;
    quint64 m_retryTimer = 0;
    Mailbox<std::pair<Connection, WebSocketMessage>> m_inbox;
    bool m_collectingReplies = false;
    std::vector<std::vector<std::pair<quint64, WebSocketResponse>>> m_outgoing; ///< main thread: replies to send, by socket thread
    std::vector<std::unique_ptr<QThread>> m_threads; ///< the listener's, then the socket threads
    WebSocketListener* m_listener = nullptr;
    std::vector<WebSocketWorker*> m_workers;
};
