// Requests per second through the local WebSocket server (read-aloud requests on relay
// connections, answered by app commands that accept at once) against a bare Qt WebSockets server
// doing the same work on its own thread: it reads each request as JSON and answers it with the
// same "tts-started" reply our server gives (the replies of both must be the very same text, or
// the run fails). Measured in the same run with the same clients (on a thread of their own):
// 16 connections, each keeping 64 requests in flight. Each side first serves one warm-up round of
// the same load, then three rounds each, taken in turns (the medians count). A bare echo server
// (answering with the request itself, no JSON) is measured the same way, for scale. Beside the
// figures: the CPU time each side's threads spent per thousand requests (our main thread, our
// socket threads; the bare server's thread; the clients), which shows where our time goes.
// Records our rate against the bare server's (goal: at least 0.8).

#include "common/BenchResult.h"
#include "common/BenchStats.h"
#include "common/BenchWait.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "Server/SettingsTable.h"
#include "Server/WebSocketServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <QWebSocketServer>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <unistd.h>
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

// A bare Qt WebSockets server on a thread of its own (named `name`), like the real server's
// sockets: each text frame gets the answer `answer` gives.
class BareServer {
public:
    using Answer = std::function<QString(const QString&)>;
    BareServer(const QString& name, Answer answer)
    {
        m_thread.setObjectName(name);
        m_thread.start();
        m_server = new QWebSocketServer(name, QWebSocketServer::NonSecureMode);
        m_server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(m_server, [this, answer] {
            m_server->listen(QHostAddress::LocalHost, 0);
            QObject::connect(m_server, &QWebSocketServer::newConnection, m_server, [this, answer] {
                while (QWebSocket* s = m_server->nextPendingConnection())
                    QObject::connect(s, &QWebSocket::textMessageReceived, s, [s, answer](const QString& text) { s->sendTextMessage(answer(text)); });
            });
            m_port = m_server->serverPort();
        }, Qt::BlockingQueuedConnection);
    }
    ~BareServer()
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

/// The bare server's answer to a read-aloud request, the plain Qt way: the request read as a
/// JSON object, the reply made as one.
QString startedReply(const QString& request)
{
    const QJsonObject o = QJsonDocument::fromJson(request.toUtf8()).object();
    if (o.value(QLatin1String("type")).toString() != QLatin1String("tts-speak") || !o.value(QLatin1String("data")).toObject().value(QLatin1String("text")).isString())
        return QStringLiteral("{}");
    const QJsonObject reply{{QStringLiteral("type"), QStringLiteral("tts-started")}, {QStringLiteral("requestId"), o.value(QLatin1String("requestId"))}};
    return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

/// CPU time (ms) of this process's threads so far, by thread name (the first 15 letters).
QHash<QString, double> threadCpuMs()
{
    QHash<QString, double> out;
    const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    const QString task = QStringLiteral("/proc/self/task");
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(task + QLatin1Char('/') + tid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < 0)
            continue;
        const QString name = QString::fromUtf8(line.mid(open + 1, close - open - 1));
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 12)
            out[name] += double(fields[11].toLongLong() + fields[12].toLongLong()) * tick;
    }
    return out;
}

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

/// Runs the clients on a thread of their own, so that this thread serves only the server. The
/// CPU time each thread took meanwhile is added to `cpu`, by thread name.
Measured measureFromClientThread(quint16 port, const QStringList& subprotocols, const std::function<bool(const QString&)>& isRight,
                                 QHash<QString, double>* cpu = nullptr)
{
    Measured rate;
    const QHash<QString, double> before = threadCpuMs();
    double clientsMs = 0;
    std::unique_ptr<QThread> clients(QThread::create([&] {
        rate = measure(port, subprotocols, isRight);
        timespec own{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own); // the thread is gone from /proc once it ends
        clientsMs = double(own.tv_sec) * 1e3 + double(own.tv_nsec) / 1e6;
    }));
    clients->setObjectName(QStringLiteral("bench clients"));
    bool done = false;
    QObject::connect(clients.get(), &QThread::finished, qApp, [&done] { done = true; }, Qt::QueuedConnection);
    clients->start();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    clients->wait();
    if (cpu) {
        const QHash<QString, double> after = threadCpuMs();
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            (*cpu)[it.key()] += it.value() - before.value(it.key());
        (*cpu)[QStringLiteral("bench clients")] += clientsMs;
    }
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
    BareServer echo(QStringLiteral("bare echo"), [](const QString& text) { return text; });
    BareServer bare(QStringLiteral("bare server"), startedReply);

    const QString request = QString::fromLatin1(kRequest);
    // The same result on both sides: our reply and the bare server's are the same text.
    QString ourReply, bareReply;
    {
        auto reply = [](quint16 p, const QStringList& protocols) {
            QWebSocket socket;
            QString answer;
            QWebSocketHandshakeOptions options;
            options.setSubprotocols(protocols);
            QObject::connect(&socket, &QWebSocket::connected, [&] { socket.sendTextMessage(QString::fromLatin1(kRequest)); });
            QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) { answer = text; });
            socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(p)), options);
            BenchWait::until([&] { return !answer.isEmpty(); }, std::chrono::seconds(30));
            return answer;
        };
        ourReply = reply(port, {QStringLiteral("quorvel-relay")});
        bareReply = reply(bare.port(), {});
    }
    if (!BenchResult::sameOrFail("server", !ourReply.isEmpty() && ourReply == bareReply, ourReply, bareReply))
        return 1;
    const auto echoed = [request](const QString& answer) { return answer == request; };
    const auto started = [expected = ourReply](const QString& answer) { return answer == expected; };
    const QStringList relay{QStringLiteral("quorvel-relay")};
    // Warm-up: one round on each side (connections, buffers, the server's socket threads).
    measureFromClientThread(echo.port(), {}, echoed);
    measureFromClientThread(bare.port(), {}, started);
    measureFromClientThread(port, relay, started);
    // Then rounds taken in turns, so that a busy moment of the machine falls on all alike.
    const int expected = kConnections * kRequestsPerConnection;
    std::vector<double> echoRates, bareRates, serverRates;
    QHash<QString, double> bareCpu, ourCpu;
    for (int round = 0; round < kRounds; ++round) {
        const Measured echoRate = measureFromClientThread(echo.port(), {}, echoed);
        const Measured bareRate = measureFromClientThread(bare.port(), {}, started, &bareCpu);
        const Measured serverRate = measureFromClientThread(port, relay, started, &ourCpu);
        for (const auto& [name, m] : {std::pair{"bare echo server", echoRate}, std::pair{"bare server", bareRate}, std::pair{"local server", serverRate}}) {
            std::printf("round %d, %s: %.0f requests/s, %d of %d answers right\n", round + 1, name, m.rate, m.answered, expected);
            if (m.wrong > 0 || m.answered < expected) {
                std::fprintf(stderr, "server: the %s gave %d wrong answers, so the rates are not compared\n", name, m.wrong);
                return 1;
            }
        }
        echoRates.push_back(echoRate.rate);
        bareRates.push_back(bareRate.rate);
        serverRates.push_back(serverRate.rate);
    }
    // Where the time goes: CPU per thousand requests, by thread.
    const double thousands = double(kRounds) * expected / 1000.0;
    auto breakdown = [thousands](const QHash<QString, double>& cpu, const QStringList& names) {
        QStringList out;
        double total = 0;
        for (auto it = cpu.cbegin(); it != cpu.cend(); ++it)
            total += it.value();
        for (const QString& prefix : names) {
            double ms = 0;
            for (auto it = cpu.cbegin(); it != cpu.cend(); ++it)
                if (it.key().startsWith(prefix))
                    ms += it.value();
            out << QStringLiteral("%1 %2").arg(prefix).arg(ms / thousands, 0, 'f', 2);
        }
        return QStringLiteral("%1 ms in all (%2)").arg(total / thousands, 0, 'f', 2).arg(out.join(QStringLiteral(", ")));
    };
    std::printf("server, CPU per 1000 requests by thread: ours %s; bare %s\n",
                qPrintable(breakdown(ourCpu, {QStringLiteral("bench_server"), QStringLiteral("com.halcyra.web"), QStringLiteral("bench clients")})),
                qPrintable(breakdown(bareCpu, {QStringLiteral("bare server"), QStringLiteral("bench clients")})));
    std::printf("server: the bare echo server (no JSON) answered %.0f requests/s, for scale\n", BenchStats::median(echoRates));
    BenchResult::record(BenchResult::pairedRate(QStringLiteral("server requests"), serverRates, bareRates, QStringLiteral("req/s"), 0.8,
                                                QStringLiteral("%1 connections x %2 in flight, both warmed, median of %3 rounds' ratios, "
                                                               "taken in turns: our server answering tts-speak vs a bare Qt WebSockets server "
                                                               "reading each request as JSON and giving the same reply")
                                                    .arg(kConnections)
                                                    .arg(kInFlight)
                                                    .arg(kRounds)));
    return 0;
}
