#pragma once
// The local WebSocket server on 127.0.0.1 that the relay program (and other local clients)
// talk to. The listener and the connections live on threads of their own (connections spread
// over a few); each decoded message is handled on the main thread, in batches, and its reply
// goes back on the connection it came on.
//
// Who is served: only loopback peers whose socket belongs to this user (the kernel's socket
// tables name the owner). A relay connection is one that selected the "quorvel-relay"
// subprotocol and sent no Origin header (a browser page always sends one); reading aloud,
// recording and the assistant actions are served only there, recording and the actions only
// with the relay token from "agent-websocket-token" beside the port file.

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
    static constexpr const char* portFileName = "agent-websocket-port";
    static constexpr const char* relaySubprotocol = "quorvel-relay";
    static constexpr std::chrono::seconds retryDelay{5};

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
    };

    explicit WebSocketServer(ServerCommands& commands, Dependencies collaborators, QObject* parent = nullptr);
    ~WebSocketServer() override;

    /// `HLC_WebSocketPort` when it held 1...65535 at construction, else 52853.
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
