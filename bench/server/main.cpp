// Requests per second through the local WebSocket server (read-aloud requests on relay
// connections, answered by app commands that accept at once) beside a bare Qt WebSockets echo
// server on its own thread, measured in the same run with the same clients (on a thread of
// their own): 16 connections, each keeping 64 requests in flight. Each side first serves one
// warm-up round of the same load, then three rounds each, taken in turns (the medians count).
// Every answer is checked: the echo server's must be the request, ours the "tts-started" reply
// to it; a wrong or missing answer fails the run. Records both rates and their ratio (goal: at
// least 0.5).

#include "common/BenchResult.h"
#include "common/BenchStats.h"
#include "common/BenchWait.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Server/SettingsTable.h"
#include "Server/WebSocketServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <QWebSocketServer>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kConnections = 16;
constexpr int kInFlight = 64;
constexpr int kRequestsPerConnection = 4000;
constexpr int kRounds = 3; ///< measured rounds of each side, the median counts
const char kRequest[] = R"({"type":"tts-speak","requestId":"r","data":{"text":"Hello there"}})";

struct AcceptingCommands : ServerCommands {
    void readAloud(const QString&, const std::optional<QString>&, SpeakDone done) override { done(std::nullopt); }
    std::expected<void, MeetingProcessor::Failure> startMeeting() override { return {}; }
    std::expected<QString, MeetingProcessor::Failure> stopMeeting() override { return QString(); }
    bool isMeetingRecording() const override { return false; }
};

// Echoes every text frame, on a thread of its own like the real server's sockets.
class EchoServer {
public:
    EchoServer()
    {
        m_thread.start();
        m_server = new QWebSocketServer(QStringLiteral("echo"), QWebSocketServer::NonSecureMode);
        m_server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(m_server, [this] {
            m_server->listen(QHostAddress::LocalHost, 0);
            QObject::connect(m_server, &QWebSocketServer::newConnection, m_server, [this] {
                while (QWebSocket* s = m_server->nextPendingConnection())
                    QObject::connect(s, &QWebSocket::textMessageReceived, s, [s](const QString& text) { s->sendTextMessage(text); });
            });
            m_port = m_server->serverPort();
        }, Qt::BlockingQueuedConnection);
    }
    ~EchoServer()
    {
        QMetaObject::invokeMethod(m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }

private:
    QThread m_thread;
    QWebSocketServer* m_server = nullptr;
    quint16 m_port = 0;
};

struct Measured {
    double rate = 0;     ///< requests per second
    int answered = 0;    ///< answers that were right
    int wrong = 0;       ///< answers that were not
};

/// Requests per second for `kConnections` clients on `port`, each keeping `kInFlight` requests
/// open. `isRight` judges each answer.
Measured measure(quint16 port, const QStringList& subprotocols, const std::function<bool(const QString&)>& isRight)
{
    struct Client {
        QWebSocket socket;
        int sent = 0;
        int received = 0;
        int wrong = 0;
    };
    std::vector<std::unique_ptr<Client>> clients;
    const QString request = QString::fromLatin1(kRequest);
    for (int i = 0; i < kConnections; ++i) {
        auto c = std::make_unique<Client>();
        Client* raw = c.get();
        QObject::connect(&raw->socket, &QWebSocket::textMessageReceived, &raw->socket, [raw, request, &isRight](const QString& answer) {
            ++raw->received;
            if (!isRight(answer))
                ++raw->wrong;
            if (raw->sent < kRequestsPerConnection) {
                ++raw->sent;
                raw->socket.sendTextMessage(request);
            }
        });
        QWebSocketHandshakeOptions options;
        options.setSubprotocols(subprotocols);
        raw->socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)), options);
        clients.push_back(std::move(c));
    }
    auto all = [&](auto predicate) {
        for (const auto& c : clients)
            if (!predicate(*c))
                return false;
        return true;
    };
    BenchWait::until([&] { return all([](Client& c) { return c.socket.state() == QAbstractSocket::ConnectedState; }); });
    QElapsedTimer timer;
    timer.start();
    for (auto& c : clients)
        for (int i = 0; i < kInFlight; ++i, ++c->sent)
            c->socket.sendTextMessage(request);
    BenchWait::until([&] { return all([](Client& c) { return c.received >= kRequestsPerConnection; }); });
    const double seconds = timer.nsecsElapsed() / 1e9;
    Measured m;
    m.rate = double(kConnections) * kRequestsPerConnection / seconds;
    for (const auto& c : clients) {
        m.answered += c->received - c->wrong;
        m.wrong += c->wrong;
    }
    return m;
}

/// Runs the clients on a thread of their own, so that this thread serves only the server.
Measured measureFromClientThread(quint16 port, const QStringList& subprotocols, const std::function<bool(const QString&)>& isRight)
{
    Measured rate;
    std::unique_ptr<QThread> clients(QThread::create([&] { rate = measure(port, subprotocols, isRight); }));
    bool done = false;
    QObject::connect(clients.get(), &QThread::finished, qApp, [&done] { done = true; }, Qt::QueuedConnection);
    clients->start();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    clients->wait();
    return rate;
}

}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("QUORVEL_HOME", QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    WebSocketServer::raiseOpenFileLimit();

    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    SettingsStore::shared().set(Settings::webSocketPort, port);
    AcceptingCommands commands;
    WebSocketServer::Dependencies c;
    c.folder = home.path();
    WebSocketServer server(commands, c);
    server.start();
    if (!server.isRunning()) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    EchoServer echo;

    const QString request = QString::fromLatin1(kRequest);
    const auto echoed = [request](const QString& answer) { return answer == request; };
    const auto started = [](const QString& answer) {
        const QJsonObject o = QJsonDocument::fromJson(answer.toUtf8()).object();
        return o.value(QStringLiteral("type")) == QStringLiteral("tts-started") && o.value(QStringLiteral("requestId")) == QStringLiteral("r");
    };
    const QStringList relay{QStringLiteral("quorvel-relay")};
    // Warm-up: one round on each side (connections, buffers, the server's socket threads).
    measureFromClientThread(echo.port(), {}, echoed);
    measureFromClientThread(port, relay, started);
    // Then rounds taken in turns, so that a busy moment of the machine falls on both alike.
    const int expected = kConnections * kRequestsPerConnection;
    std::vector<double> echoRates, serverRates;
    for (int round = 0; round < kRounds; ++round) {
        const Measured echoRate = measureFromClientThread(echo.port(), {}, echoed);
        const Measured serverRate = measureFromClientThread(port, relay, started);
        for (const auto& [name, m] : {std::pair{"bare echo server", echoRate}, std::pair{"local server", serverRate}}) {
            std::printf("round %d, %s: %.0f requests/s, %d of %d answers right\n", round + 1, name, m.rate, m.answered, expected);
            if (m.wrong > 0 || m.answered < expected) {
                std::fprintf(stderr, "server: the %s gave %d wrong answers, so the rates are not compared\n", name, m.wrong);
                return 1;
            }
        }
        echoRates.push_back(echoRate.rate);
        serverRates.push_back(serverRate.rate);
    }
    BenchResult::record(BenchResult::rate(QStringLiteral("server requests"), BenchStats::median(serverRates), BenchStats::median(echoRates),
                                          QStringLiteral("req/s"), 0.5,
                                          QStringLiteral("%1 connections x %2 in flight, both warmed, median of %3 rounds in turns: our "
                                                         "server answering tts-speak vs a bare Qt WebSockets echo server")
                                              .arg(kConnections)
                                              .arg(kInFlight)
                                              .arg(kRounds)));
    return 0;
}
