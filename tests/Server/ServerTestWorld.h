#pragma once
// A real server on a free loopback port with a temporary folder, a fake clock, a real
// assistant relay over the assistant's test doubles, and app commands that answer at once;
// clients are real QWebSockets.

#include "Base/DebugConsole.h"
#include "Assistant/AssistantFakes.h"
#include "Assistant/MCPActionRelay.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Server/WebSocketServer.h"
#include "TestSupport.h"
#include "FakeClock.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <memory>

struct FakeServerCommands : ServerCommands {
    struct Spoken {
        QString text;
        std::optional<QString> voiceId;
    };
    QList<Spoken> spoken;
    std::optional<SpeakFailure> speakFailure;
    bool recording = false;
    int starts = 0;
    std::optional<MeetingProcessor::Failure> startFailure;
    QString stoppedId = QStringLiteral("6F1C2A3B-0000-4000-8000-000000000001");

    void readAloud(const QString& text, const std::optional<QString>& voiceId, SpeakDone done) override
    {
        spoken.append({text, voiceId});
        done(speakFailure);
    }
    std::expected<void, MeetingProcessor::Failure> startMeeting() override
    {
        ++starts;
        if (startFailure)
            return std::unexpected(*startFailure);
        recording = true;
        return {};
    }
    std::expected<QString, MeetingProcessor::Failure> stopMeeting() override
    {
        recording = false;
        return stoppedId;
    }
    bool isMeetingRecording() const override { return recording; }
};

inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

/// One client connection; collects every text frame it receives.
struct TestClient {
    QWebSocket socket;
    QList<QJsonObject> replies;
    bool closed = false;

    explicit TestClient(const QString& origin = QString()) : socket(origin)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            replies.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
    }
    void open(quint16 port, const QStringList& subprotocols)
    {
        QWebSocketHandshakeOptions options;
        options.setSubprotocols(subprotocols);
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)), options);
    }
    bool openAndWait(quint16 port, const QStringList& subprotocols)
    {
        open(port, subprotocols);
        return TestSupport::waitFor([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; },
                                    std::chrono::seconds(30)) && !closed;
    }
    void sendJson(const QJsonObject& message) { socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact))); }
    /// Sends `message` and waits for the next reply (an empty object when none comes).
    QJsonObject request(const QJsonObject& message)
    {
        const qsizetype before = replies.size();
        sendJson(message);
        TestSupport::waitFor([&] { return replies.size() > before || closed; }, std::chrono::seconds(30));
        return replies.size() > before ? replies[before] : QJsonObject();
    }
};

struct ServerWorld {
    QTemporaryDir folder;
    FakeClock clock;
    SettingsStore& settings = SettingsStore::shared();
    FakeServerCommands commands;
    DispatcherWorld assistant;
    MCPActionRelay relay{assistant.dispatcher, [] { return false; }};
    quint16 port = 0;
    std::unique_ptr<WebSocketServer> server;

    explicit ServerWorld(bool startNow = true)
    {
        pickPort();
        if (startNow)
            startOnFreePort();
    }
    void pickPort()
    {
        port = freeLoopbackPort();
        settings.setInt("HLC_WebSocketPort", port);
    }
    /// Starts; when another program took the free port meanwhile, tries another one.
    void startOnFreePort()
    {
        start();
        for (int attempt = 0; attempt < 5 && !server->isRunning(); ++attempt) {
            server.reset();
            pickPort();
            start();
        }
    }
    void make()
    {
        WebSocketServer::Dependencies c;
        c.settings = &settings;
        c.clock = &clock;
        c.folder = folder.path();
        c.actionRelay = [this](const QString& type, const std::optional<QJsonObject>& data, const std::optional<QString>& token,
                               MCPActionRelay::Completion done) { relay.handle(type, data, token, std::move(done)); };
        c.installedExtensions = [] { return QStringList{QStringLiteral("yt-dlp")}; };
        server = std::make_unique<WebSocketServer>(commands, c);
    }
    void start()
    {
        if (!server)
            make();
        server->start();
    }
    QString token() const { return server->relayToken().value_or(QString()); }
    std::unique_ptr<TestClient> relayClient()
    {
        auto client = std::make_unique<TestClient>();
        EXPECT_TRUE(client->openAndWait(port, {QStringLiteral("quorvel-relay")}));
        return client;
    }
};

inline QJsonObject message(const QString& type, const QString& requestId, const QJsonObject& data = {})
{
    QJsonObject m{{QStringLiteral("type"), type}, {QStringLiteral("requestId"), requestId}};
    if (!data.isEmpty())
        m.insert(QStringLiteral("data"), data);
    return m;
}

inline QString errorText(const QJsonObject& reply)
{
    return reply.value(QLatin1String("type")).toString() == QLatin1String("error")
               ? reply.value(QLatin1String("data")).toObject().value(QLatin1String("message")).toString()
               : QStringLiteral("<not an error: %1>").arg(reply.value(QLatin1String("type")).toString());
}

/// Whether the console holds a line containing `text` (once it has published what it was given).
inline bool logged(const QString& text)
{
    TestSupport::waitFor([] { return !DebugConsole::shared().hasPendingPublication(); }, std::chrono::seconds(10));
    for (const auto& entry : DebugConsole::shared().logs())
        if (entry.message.contains(text))
            return true;
    return false;
}
