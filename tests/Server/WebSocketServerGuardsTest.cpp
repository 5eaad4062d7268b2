// What a hostile client can make the local server do: a web page's Origin gets no answer, a
// huge or unmasked frame closes its connection, handshakes and idle connections end on time,
// silent connections and another user's churn do not hold up a legitimate request, and a user
// opening connections without end is slowed down.

#include "ServerTestWorld.h"

#include "Server/WebSocketProtocol.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtEndian>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

/// A client that speaks the protocol byte by byte.
struct RawClient {
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;

    RawClient()
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
    }
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return TestSupport::waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10s);
    }
    static QByteArray handshake(const std::optional<QByteArray>& origin = std::nullopt, const QByteArray& protocols = {})
    {
        QByteArray h = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
        if (origin)
            h += "Origin: " + *origin + "\r\n";
        if (!protocols.isEmpty())
            h += "Sec-WebSocket-Protocol: " + protocols + "\r\n";
        return h + "\r\n";
    }
    /// Sends the handshake; the response's head (status line and headers), empty when none came.
    QByteArray upgrade(const std::optional<QByteArray>& origin = std::nullopt, const QByteArray& protocols = {})
    {
        socket.write(handshake(origin, protocols));
        TestSupport::waitFor([&] { return received.contains("\r\n\r\n") || closed; }, 10s);
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return {};
        const QByteArray head = received.left(end + 4);
        received.remove(0, end + 4);
        return head;
    }
    /// A client frame: masked unless asked otherwise; `length` may announce more than is sent.
    static QByteArray frame(quint8 opcode, const QByteArray& payload, bool masked = true, std::optional<quint64> length = std::nullopt)
    {
        QByteArray out;
        out.append(char(0x80 | opcode));
        const quint64 n = length.value_or(quint64(payload.size()));
        const char maskBit = masked ? char(0x80) : char(0);
        if (n < 126) {
            out.append(char(maskBit | char(n)));
        } else if (n <= 0xFFFF) {
            out.append(char(maskBit | 126));
            char b[2];
            qToBigEndian(quint16(n), b);
            out.append(b, 2);
        } else {
            out.append(char(maskBit | 127));
            char b[8];
            qToBigEndian(n, b);
            out.append(b, 8);
        }
        if (!masked)
            return out + payload;
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        out.append(mask, 4);
        for (qsizetype i = 0; i < payload.size(); ++i)
            out.append(char(payload[i] ^ mask[i & 3]));
        return out;
    }
    /// The close code of the server's close frame, when one came first.
    std::optional<quint16> closeCode() const
    {
        if (received.size() < 4 || quint8(received[0]) != 0x88)
            return std::nullopt;
        return qFromBigEndian<quint16>(received.constData() + 2);
    }
};

/// Connections opened on bare descriptors that never send a byte. They stay outside this
/// process's event loop, as when another process holds them: on it, the next client's own
/// handshake would wait behind thousands of sockets' notifications.
class SilentPeers {
public:
    SilentPeers(quint16 port, int count)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            m_fds.push_back(fd);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)
                break;
        }
    }
    ~SilentPeers()
    {
        for (int fd : m_fds)
            ::close(fd);
    }
    SilentPeers(const SilentPeers&) = delete;
    SilentPeers& operator=(const SilentPeers&) = delete;

    size_t size() const { return m_fds.size(); }

    /// How many the server has closed (the far end's close or reset has come).
    size_t closed() const
    {
        std::vector<pollfd> polled;
        for (int fd : m_fds)
            polled.push_back({fd, POLLIN, 0});
        ::poll(polled.data(), polled.size(), 0);
        size_t n = 0;
        for (const pollfd& p : polled) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char byte;
            const ssize_t got = ::recv(p.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            n += got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ? 1 : 0;
        }
        return n;
    }

private:
    std::vector<int> m_fds;
};

qint64 residentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

/// Seconds until a new relay client's status request is answered.
double statusLatency(quint16 port)
{
    QElapsedTimer timer;
    timer.start();
    TestClient client;
    if (!client.openAndWait(port, {"quorvel-relay"}))
        return 1e9;
    if (client.request({{"type", "get-status"}}).value("type").toString() != "status")
        return 1e9;
    return double(timer.elapsed()) / 1000.0;
}

}

// A page in the user's browser may open a WebSocket to any local port; it always sends its
// Origin. It gets a refusal before any reply, so it cannot even learn that the app runs.
TEST(WebSocketServerGuards, AWebPagesOriginIsRefusedBeforeAnyReply)
{
    ServerWorld w;
    for (const QByteArray& origin : {QByteArray("http://evil.example"), QByteArray("null"), QByteArray("")}) {
        SCOPED_TRACE(origin.toStdString());
        RawClient page;
        ASSERT_TRUE(page.connectTo(w.port));
        const QByteArray head = page.upgrade(origin, "quorvel-relay");
        EXPECT_TRUE(head.startsWith("HTTP/1.1 403")) << head.toStdString();
        page.socket.write(RawClient::frame(0x1, R"({"type":"get-status"})"));
        EXPECT_TRUE(TestSupport::waitFor([&] { return page.closed; }, 10s));
        EXPECT_FALSE(page.received.contains("status")) << page.received.toStdString();
    }
    TestClient browser("http://evil.example");
    EXPECT_FALSE(browser.openAndWait(w.port, {}));
    EXPECT_TRUE(browser.replies.isEmpty());
    EXPECT_TRUE(logged("Refused WebSocket handshake from a web page (its Origin is not trusted)"));

    // Without an Origin the same request is served.
    RawClient local;
    ASSERT_TRUE(local.connectTo(w.port));
    const QByteArray head = local.upgrade(std::nullopt, "quorvel-relay");
    EXPECT_TRUE(head.startsWith("HTTP/1.1 101")) << head.toStdString();
    EXPECT_TRUE(head.contains("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"));
    EXPECT_TRUE(head.contains("Sec-WebSocket-Protocol: quorvel-relay\r\n"));
    local.socket.write(RawClient::frame(0x1, R"({"type":"get-status"})"));
    EXPECT_TRUE(TestSupport::waitFor([&] { return local.received.contains("\"status\""); }, 10s));
}

// A message longer than the largest request is refused on its announced length: the server
// closes with 1009 at once, without waiting for (or keeping) the payload.
TEST(WebSocketServerGuards, AMessageAboveTheMaximumClosesWith1009)
{
    ServerWorld w;
    struct Case {
        const char* name;
        quint64 announced;
        QByteArray sent;
    };
    const Case cases[] = {
        {"512 MiB announced, 1 MiB sent", 512ull << 20, QByteArray(1 << 20, 'a')},
        {"1.5 GB announced, nothing sent", 1'500'000'000ull, {}},
        {"one byte over the maximum", quint64(WebSocketServer::maxMessageBytes) + 1, QByteArray(64 * 1024, 'b')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = residentKiB();
        RawClient client;
        ASSERT_TRUE(client.connectTo(w.port));
        ASSERT_TRUE(client.upgrade(std::nullopt, "quorvel-relay").startsWith("HTTP/1.1 101"));
        QElapsedTimer timer;
        timer.start();
        client.socket.write(RawClient::frame(0x1, c.sent, true, c.announced));
        ASSERT_TRUE(TestSupport::waitFor([&] { return client.closeCode().has_value(); }, 10s)) << client.received.size();
        EXPECT_EQ(client.closeCode(), std::optional<quint16>(1009));
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_TRUE(TestSupport::waitFor([&] { return client.closed; }, 10s));
        EXPECT_LT(residentKiB() - before, 64 * 1024) << "memory grew by " << residentKiB() - before << " KiB";
    }
    // Fragments count together.
    RawClient client;
    ASSERT_TRUE(client.connectTo(w.port));
    ASSERT_TRUE(client.upgrade().startsWith("HTTP/1.1 101"));
    const QByteArray half(WebSocketServer::maxMessageBytes / 2 + 1, 'c');
    client.socket.write(RawClient::frame(0x1, half).replace(0, 1, QByteArray(1, char(0x01)))); // not final
    client.socket.write(RawClient::frame(0x0, half));
    ASSERT_TRUE(TestSupport::waitFor([&] { return client.closeCode().has_value(); }, 10s));
    EXPECT_EQ(client.closeCode(), std::optional<quint16>(1009));

    // The largest read-aloud text accepted fits in one message.
    TestClient relay;
    ASSERT_TRUE(relay.openAndWait(w.port, {"quorvel-relay"}));
    const QString longest(AgentActions::maxTextLength, QChar(u'é'));
    const QJsonObject reply = relay.request(message("tts-speak", "long", {{"text", longest}}));
    EXPECT_EQ(reply.value("type").toString(), "tts-started") << errorText(reply).toStdString();
    ASSERT_EQ(w.commands.spoken.size(), 1);
    EXPECT_EQ(w.commands.spoken.first().text.size(), AgentActions::maxTextLength);
}

// RFC 6455 section 5.1: a client must mask every frame; one that does not is closed (1002).
// So are the other broken frames.
TEST(WebSocketServerGuards, UnmaskedAndBrokenFramesCloseTheConnection)
{
    ServerWorld w;
    struct Case {
        const char* name;
        QByteArray frame;
        quint16 code;
    };
    const Case cases[] = {
        {"unmasked text", RawClient::frame(0x1, R"({"type":"get-status"})", false), 1002},
        {"reserved bit", RawClient::frame(0x1, "{}").replace(0, 1, QByteArray(1, char(0xC1))), 1002},
        {"unknown opcode", RawClient::frame(0x3, "x"), 1002},
        {"continuation first", RawClient::frame(0x0, "x"), 1002},
        {"long ping", RawClient::frame(0x9, QByteArray(126, 'p')), 1002},
        {"text that is not UTF-8", RawClient::frame(0x1, "\xff\xfe"), 1007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client;
        ASSERT_TRUE(client.connectTo(w.port));
        ASSERT_TRUE(client.upgrade(std::nullopt, "quorvel-relay").startsWith("HTTP/1.1 101"));
        client.socket.write(c.frame + RawClient::frame(0x1, R"({"type":"get-status"})"));
        ASSERT_TRUE(TestSupport::waitFor([&] { return client.closeCode().has_value() || client.closed; }, 10s));
        EXPECT_EQ(client.closeCode(), std::optional<quint16>(c.code));
        EXPECT_FALSE(client.received.contains("status")) << "a request after the bad frame was served";
    }
    // A ping is answered, a masked request served.
    RawClient client;
    ASSERT_TRUE(client.connectTo(w.port));
    ASSERT_TRUE(client.upgrade().startsWith("HTTP/1.1 101"));
    client.socket.write(RawClient::frame(0x9, "hi") + RawClient::frame(0x1, R"({"type":"get-status"})"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return client.received.contains("\"status\""); }, 10s));
    EXPECT_TRUE(client.received.startsWith(QByteArray("\x8a\x02hi", 4)));
}

// Connections that never finish their handshake, and upgraded ones that say nothing, are
// closed on time; neither holds up the next client.
TEST(WebSocketServerGuards, HandshakesHaveADeadlineAndIdleConnectionsALimit)
{
    ServerWorld w(false);
    w.limits.handshakeDeadline = 400ms;
    w.limits.idleLimit = 800ms;
    w.startOnFreePort();
    RawClient silent, partial, idle, talking;
    for (RawClient* c : {&silent, &partial, &idle, &talking})
        ASSERT_TRUE(c->connectTo(w.port));
    partial.socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    ASSERT_TRUE(idle.upgrade().startsWith("HTTP/1.1 101"));
    ASSERT_TRUE(talking.upgrade().startsWith("HTTP/1.1 101"));
    QElapsedTimer timer;
    timer.start();
    // The talking one keeps going past the idle limit.
    while (timer.elapsed() < 1500) {
        talking.socket.write(RawClient::frame(0x9, "k"));
        TestSupport::pump(100ms);
    }
    EXPECT_TRUE(silent.closed);
    EXPECT_TRUE(partial.closed);
    EXPECT_TRUE(TestSupport::waitFor([&] { return idle.closed; }, 5s));
    EXPECT_EQ(idle.closeCode(), std::optional<quint16>(1001));
    EXPECT_FALSE(talking.closed);
}

// Thousands of same-user connections that never send a byte cost the next client nothing:
// the peer check is one lookup each, and the handshake deadline closes them.
TEST(WebSocketServerGuards, SilentConnectionsDoNotHoldUpTheNextClient)
{
    WebSocketServer::raiseOpenFileLimit();
    ServerWorld w(false);
    w.limits.handshakeDeadline = 2s;
    // What is measured here is what silent connections cost, not the accept rate (bounded in
    // the test below): the burst holds them all.
    w.limits.acceptBurst = 4000;
    w.startOnFreePort();
    const SilentPeers silent(w.port, 3000);
    ASSERT_EQ(silent.size(), 3000u);
    TestSupport::pump(200ms);
    EXPECT_LT(statusLatency(w.port), 2.0);
    // All of them are closed by the deadline.
    EXPECT_TRUE(TestSupport::waitFor([&] { return silent.closed() == silent.size(); }, 30s)) << silent.closed() << " closed";
}

// Another user's process churning connections is refused at the cost of one socket lookup
// each; a request of this user is answered at once all the while.
TEST(WebSocketServerGuards, AnotherUsersChurnDoesNotDelayThisUser)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    ServerWorld w;
    QProcess churn;
    churn.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "bash", "-c",
                            QStringLiteral("end=$((SECONDS+8)); while [ $SECONDS -lt $end ]; do "
                                           "(exec 3<>/dev/tcp/127.0.0.1/%1) 2>/dev/null & "
                                           "(exec 3<>/dev/tcp/127.0.0.1/%1) 2>/dev/null; done; wait")
                                .arg(w.port)});
    ASSERT_TRUE(churn.waitForStarted(10000));
    TestSupport::pump(2s); // the churn is in full swing
    double worst = 0;
    for (int i = 0; i < 10; ++i) {
        worst = std::max(worst, statusLatency(w.port));
        TestSupport::pump(300ms);
    }
    EXPECT_LT(worst, 1.5) << "a status request waited " << worst << " s";
    EXPECT_TRUE(TestSupport::waitFor([&] { return churn.state() == QProcess::NotRunning; }, 60s));
    EXPECT_TRUE(logged("Refused WebSocket connection from another user's process"));
}

// One user opening connections without end is held to a rate; others already open stay served.
TEST(WebSocketServerGuards, TheAcceptRateOfAUserIsBounded)
{
    ServerWorld w(false);
    w.limits.acceptBurst = 20;
    w.limits.acceptsPerSecond = 5;
    w.startOnFreePort();
    auto served = w.relayClient();
    std::vector<std::unique_ptr<RawClient>> flood;
    for (int i = 0; i < 60; ++i) {
        flood.push_back(std::make_unique<RawClient>());
        flood.back()->socket.connectToHost(QHostAddress::LocalHost, w.port);
    }
    EXPECT_TRUE(TestSupport::waitFor([&] {
        int closed = 0;
        for (const auto& c : flood)
            closed += c->closed ? 1 : 0;
        return closed >= 30;
    }, 10s));
    int closed = 0;
    for (const auto& c : flood)
        closed += c->closed ? 1 : 0;
    EXPECT_LE(closed, 45) << "the burst was not let through";
    EXPECT_EQ(served->request({{"type", "get-status"}}).value("type").toString(), "status");
    EXPECT_TRUE(logged("Refused WebSocket connection: too many connections at once from this user"));
}

TEST(WebSocketProtocol, HandshakeAnswers)
{
    using WebSocketProtocol::Handshake;
    const QByteArray good = RawClient::handshake(std::nullopt, "chat, quorvel-relay");
    const Handshake accepted = WebSocketProtocol::answerHandshake(good + "extra", "quorvel-relay", {});
    EXPECT_EQ(accepted.outcome, Handshake::Outcome::accepted);
    EXPECT_TRUE(accepted.isRelay);
    EXPECT_EQ(accepted.consumed, good.size());
    EXPECT_EQ(WebSocketProtocol::answerHandshake(good.left(30), "quorvel-relay", {}).outcome, Handshake::Outcome::incomplete);
    struct Case {
        const char* name;
        QByteArray request;
        const char* status;
    };
    const Case cases[] = {
        {"not GET", QByteArray(good).replace("GET", "PUT"), "HTTP/1.1 400"},
        {"no upgrade", QByteArray(good).replace("Upgrade: websocket\r\n", ""), "HTTP/1.1 400"},
        {"old version", QByteArray(good).replace("Version: 13", "Version: 8"), "HTTP/1.1 426"},
        {"short key", QByteArray(good).replace("dGhlIHNhbXBsZSBub25jZQ==", "c2hvcnQ="), "HTTP/1.1 400"},
        {"header too long", good.left(good.size() - 2) + "X-Filler: " + QByteArray(9000, 'x') + "\r\n\r\n", "HTTP/1.1 431"},
        {"no end, too long", "GET / HTTP/1.1\r\n" + QByteArray(9000, 'x'), "HTTP/1.1 431"},
        {"trusted page", RawClient::handshake(QByteArray("https://trusted.example"), "quorvel-relay"), "HTTP/1.1 101"},
        {"untrusted page", RawClient::handshake(QByteArray("https://evil.example"), "quorvel-relay"), "HTTP/1.1 403"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Handshake h = WebSocketProtocol::answerHandshake(c.request, "quorvel-relay", {"https://trusted.example"});
        EXPECT_TRUE(h.response.startsWith(c.status)) << h.response.toStdString();
        EXPECT_FALSE(h.isRelay); // a page never gets the relay subprotocol
    }
}
