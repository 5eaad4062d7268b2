// The kernel names the owner of one TCP socket: both ends of a loopback connection are ours,
// a listener or a closed connection is nobody's, and the answer does not depend on how many
// other sockets are open.

#include "Platform/SocketOwner.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

struct LoopbackPair {
    QTcpServer server;
    QTcpSocket client;
    QTcpSocket* accepted = nullptr;
    explicit LoopbackPair(const QHostAddress& host = QHostAddress(QHostAddress::LocalHost))
    {
        if (!server.listen(host, 0))
            return;
        client.connectToHost(host, server.serverPort());
        TestSupport::waitFor([&] { return server.hasPendingConnections() && client.state() == QAbstractSocket::ConnectedState; },
                             std::chrono::seconds(10));
        accepted = server.nextPendingConnection();
    }
};

}

TEST(SocketOwner, BothEndsOfALoopbackConnectionAreOurs)
{
    for (const QHostAddress host : {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
        SCOPED_TRACE(host.toString().toStdString());
        LoopbackPair pair(host);
        if (!pair.server.isListening() && host.protocol() == QAbstractSocket::IPv6Protocol)
            continue; // no IPv6 loopback on this machine
        ASSERT_NE(pair.accepted, nullptr);
        const QTcpSocket& c = pair.client;
        // The client's socket, seen from the server's side, and the server's end.
        EXPECT_EQ(SocketOwner::ownerOf(c.localAddress(), c.localPort(), c.peerAddress(), c.peerPort()), std::optional<uid_t>(::getuid()));
        EXPECT_EQ(SocketOwner::ownerOf(c.peerAddress(), c.peerPort(), c.localAddress(), c.localPort()), std::optional<uid_t>(::getuid()));
        // No socket has these ends, or only a listener does.
        EXPECT_EQ(SocketOwner::ownerOf(c.localAddress(), c.localPort(), c.peerAddress(), quint16(c.peerPort() + 1)), std::nullopt);
        EXPECT_EQ(SocketOwner::ownerOf(c.peerAddress(), pair.server.serverPort(), QHostAddress(QHostAddress::AnyIPv4), 0), std::nullopt);
        // Once closed, the connection is nobody's.
        const QHostAddress address = c.localAddress(), far = c.peerAddress();
        const quint16 port = c.localPort(), farPort = c.peerPort();
        pair.client.abort();
        pair.accepted->abort();
        EXPECT_TRUE(TestSupport::waitFor([&] { return !SocketOwner::ownerOf(address, port, far, farPort); }, std::chrono::seconds(5)));
    }
}

// With thousands of sockets open the lookup of one stays as quick as with none: the kernel is
// asked for that socket, nothing is scanned.
TEST(SocketOwner, TheLookupDoesNotGrowWithTheNumberOfSockets)
{
    auto lookupMicros = [] {
        LoopbackPair pair;
        const QTcpSocket& c = pair.client;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(SocketOwner::ownerOf(c.localAddress(), c.localPort(), c.peerAddress(), c.peerPort()).has_value());
        return timer.nsecsElapsed() / 1000 / 50;
    };
    const qint64 quiet = lookupMicros();
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 4000)
        GTEST_SKIP() << "too few open files allowed: " << files.rlim_cur;
    QTcpServer server;
    server.setListenBacklogSize(4096);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    server.setMaxPendingConnections(5000);
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (int i = 0; i < 3000; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        crowd.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
    }
    ASSERT_TRUE(TestSupport::waitFor([&] {
        for (const auto& s : crowd)
            if (s->state() != QAbstractSocket::ConnectedState)
                return false;
        return true;
    }, std::chrono::seconds(60)));
    const qint64 crowded = lookupMicros();
    // Scanning the tables grows with every socket (6,000 rows here); one lookup does not.
    EXPECT_LT(crowded, std::max<qint64>(4 * quiet, 2000)) << "quiet " << quiet << " µs, crowded " << crowded << " µs";
}
