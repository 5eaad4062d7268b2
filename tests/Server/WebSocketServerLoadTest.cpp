#include "ServerTestWorld.h"

#include <QJsonArray>

// Many clients at once: every reply must come back on the connection its request came on,
// carrying that request's id, and none may be lost.
TEST(WebSocketServerLoad, ThousandConnectionsTwentyRequestsEach)
{
    WebSocketServer::raiseOpenFileLimit();
    ServerWorld w;
    ASSERT_TRUE(w.server->isRunning());
    constexpr int kConnections = 1000;
    constexpr int kRequests = 20;
    constexpr int kBatch = 100; // connections opened at a time

    std::vector<std::unique_ptr<TestClient>> clients;
    clients.reserve(kConnections);
    for (int start = 0; start < kConnections; start += kBatch) {
        for (int i = start; i < start + kBatch; ++i) {
            clients.push_back(std::make_unique<TestClient>());
            clients.back()->open(w.port, {QStringLiteral("quorvel-relay")});
        }
        ASSERT_TRUE(TestSupport::waitFor([&] {
            for (int i = start; i < start + kBatch; ++i)
                if (clients[i]->socket.state() != QAbstractSocket::ConnectedState)
                    return false;
            return true;
        }, std::chrono::seconds(120))) << "batch from " << start;
    }

    // Request j of connection i: its own id, and one of three kinds with a known answer.
    auto expectedType = [](int j) {
        switch (j % 3) {
        case 0: return QStringLiteral("tts-started");
        case 1: return QStringLiteral("action-list");
        default: return QStringLiteral("error");
        }
    };
    for (int i = 0; i < kConnections; ++i) {
        for (int j = 0; j < kRequests; ++j) {
            const QString id = QStringLiteral("%1-%2").arg(i).arg(j);
            switch (j % 3) {
            case 0: clients[i]->sendJson(message("tts-speak", id, {{"text", QStringLiteral("text %1").arg(id)}})); break;
            case 1: clients[i]->sendJson(message("action-list", id, {{"token", w.token()}})); break;
            default: clients[i]->sendJson(message(QStringLiteral("probe-%1").arg(id), id)); break;
            }
        }
    }
    ASSERT_TRUE(TestSupport::waitFor([&] {
        for (const auto& c : clients)
            if (c->replies.size() < kRequests)
                return false;
        return true;
    }, std::chrono::seconds(300)));

    for (int i = 0; i < kConnections; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(clients[i]->replies.size(), kRequests);
        QSet<QString> seen;
        for (const QJsonObject& reply : clients[i]->replies) {
            const QString id = reply.value("requestId").toString();
            const QStringList parts = id.split('-');
            ASSERT_EQ(parts.size(), 2) << id.toStdString();
            EXPECT_EQ(parts[0].toInt(), i);
            const int j = parts[1].toInt();
            EXPECT_EQ(reply.value("type").toString(), expectedType(j)) << id.toStdString();
            if (j % 3 == 2)
                EXPECT_EQ(errorText(reply), QStringLiteral("Unknown message type: probe-%1").arg(id));
            seen.insert(id);
        }
        EXPECT_EQ(seen.size(), kRequests);
    }
    EXPECT_EQ(w.commands.spoken.size(), kConnections * 7);
    EXPECT_EQ(w.server->pendingRequests(), 0);
}

// Stopping the server while its clients leave: the server's sockets of the clients that left
// go while the socket threads close, and none may be touched once it is gone.
TEST(WebSocketServerLoad, StopsWhileClientsLeave)
{
    WebSocketServer::raiseOpenFileLimit();
    constexpr int kRounds = 40;
    constexpr int kConnections = 100;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        ServerWorld w;
        ASSERT_TRUE(w.server->isRunning());
        std::vector<std::unique_ptr<TestClient>> clients;
        for (int i = 0; i < kConnections; ++i) {
            clients.push_back(std::make_unique<TestClient>());
            clients.back()->open(w.port, {QStringLiteral("quorvel-relay")});
        }
        ASSERT_TRUE(TestSupport::waitFor([&] {
            return std::ranges::all_of(clients, [](const auto& c) { return c->socket.state() == QAbstractSocket::ConnectedState; });
        }, std::chrono::seconds(60)));
        // Half leave, the server stops as the rest go.
        for (int i = 0; i < kConnections / 2; ++i)
            clients[i]->socket.abort();
        w.server->stop();
        clients.clear();
        EXPECT_FALSE(w.server->isRunning());
    }
}
