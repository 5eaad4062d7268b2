#include "ServerTestWorld.h"
#include "ThreadWakeups.h"

#include "Base/DebugConsole.h"
#include "Server/PeerCredentials.h"

#include <QFile>
#include <QTest>
#include <QJsonArray>
#include <QProcess>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList kRelayOnlyTypes{"tts-speak", "start-recording", "stop-recording", "action-list", "action-invoke"};

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}


}

TEST(WebSocketServer, RelayOnlyRequestsAreRefusedOutsideARelayConnection)
{
    // Pages of these origins may connect (none may by default), but never as the relay.
    ServerWorld w(false);
    w.limits.trustedOrigins = {"https://example.com", "null"};
    w.startOnFreePort();
    ASSERT_TRUE(w.server->isRunning());
    w.settings.setBool("agentRecordingEnabled", true);
    struct Case {
        const char* name;
        QString origin;
        QStringList subprotocols;
    };
    const Case cases[] = {
        {"browser page offering the relay subprotocol", "https://example.com", {"quorvel-relay"}},
        {"browser page with an opaque origin", "null", {"quorvel-relay"}},
        {"no subprotocol", {}, {}},
        {"another subprotocol", {}, {"chat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClient client(c.origin);
        ASSERT_TRUE(client.openAndWait(w.port, c.subprotocols));
        for (const QString& type : kRelayOnlyTypes) {
            SCOPED_TRACE(type.toStdString());
            const QJsonObject reply = client.request(message(type, "r-" + type, {{"token", w.token()}, {"text", "hello"}}));
            EXPECT_EQ(reply.value("requestId").toString(), "r-" + type);
            EXPECT_EQ(errorText(reply), WebSocketServer::notRelayMessage());
        }
    }
    EXPECT_TRUE(w.commands.spoken.isEmpty());
    EXPECT_EQ(w.commands.starts, 0);
    EXPECT_TRUE(logged("Refused tts-speak: not a relay connection (browser origin or no relay subprotocol)"));
    // The handshake of a page offering the relay subprotocol selects none.
    TestClient page("https://example.com");
    ASSERT_TRUE(page.openAndWait(w.port, {"quorvel-relay"}));
    EXPECT_EQ(page.socket.subprotocol(), "");
}

TEST(WebSocketServer, RecordingAndActionsNeedTheRelayToken)
{
    ServerWorld w;
    w.settings.setBool("agentRecordingEnabled", true);
    const QString token = w.token();
    ASSERT_EQ(token.size(), 64);
    QString oneOff = token;
    oneOff[63] = oneOff[63] == QChar('0') ? QChar('1') : QChar('0');
    struct Case {
        const char* name;
        std::optional<QJsonObject> data;
        const char* actionRefusal; // "missing" or "invalid"
    };
    const Case cases[] = {
        {"no data", std::nullopt, "missing"},
        {"no token", QJsonObject{{"other", 1}}, "missing"},
        {"empty token", QJsonObject{{"token", ""}}, "missing"},
        {"a number", QJsonObject{{"token", 42}}, "missing"},
        {"wrong token", QJsonObject{{"token", QString(64, 'b')}}, "invalid"},
        {"last digit off", QJsonObject{{"token", oneOff}}, "invalid"},
        {"one digit short", QJsonObject{{"token", token.left(63)}}, "invalid"},
        {"upper-cased copy", QJsonObject{{"token", token.toUpper()}}, "invalid"},
    };
    auto client = w.relayClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString type : {"start-recording", "stop-recording"}) {
            QJsonObject m{{"type", type}, {"requestId", "id-" + type}};
            if (c.data)
                m.insert("data", *c.data);
            const QJsonObject reply = client->request(m);
            EXPECT_EQ(reply.value("requestId").toString(), "id-" + type);
            EXPECT_EQ(errorText(reply), WebSocketServer::badTokenMessage());
        }
        QJsonObject list{{"type", "action-list"}, {"requestId", "list"}};
        if (c.data)
            list.insert("data", *c.data);
        EXPECT_EQ(errorText(client->request(list)),
                  QString("Unauthorized: Quorvel did not accept this request (%1 token). Restart the Quorvel MCP server.").arg(c.actionRefusal));
    }
    EXPECT_EQ(w.commands.starts, 0);
    EXPECT_TRUE(logged("Refused start-recording: missing or invalid relay token"));

    // The right token: each action runs.
    const QJsonObject started = client->request(message("start-recording", "s1", {{"token", token}}));
    EXPECT_EQ(started.value("type").toString(), "recording-started");
    EXPECT_EQ(started.value("requestId").toString(), "s1");
    EXPECT_FALSE(started.contains("data"));
    EXPECT_EQ(w.commands.starts, 1);
    const QJsonObject stopped = client->request(message("stop-recording", "s2", {{"token", token}}));
    EXPECT_EQ(stopped.value("type").toString(), "recording-stopped");
    EXPECT_EQ(stopped.value("data").toObject().value("recordingId").toString(), w.commands.stoppedId);
    const QJsonObject listed = client->request(message("action-list", "l1", {{"token", token}}));
    EXPECT_EQ(listed.value("type").toString(), "action-list");
    EXPECT_EQ(listed.value("requestId").toString(), "l1");
    const QJsonArray tools = QJsonDocument::fromJson(listed.value("data").toObject().value("toolsJSON").toString().toUtf8()).array();
    EXPECT_FALSE(tools.isEmpty());
    const QJsonObject invoked = client->request(message("action-invoke", "i1", {{"token", token}, {"action", "no_such_action"}}));
    EXPECT_EQ(errorText(invoked), "Unknown action: no_such_action");
    EXPECT_EQ(invoked.value("requestId").toString(), "i1");
}

TEST(WebSocketServer, WithoutATokenEveryGuardedRequestIsRefused)
{
    ServerWorld w(false);
    // A folder in the token's place: no token can be written.
    ASSERT_TRUE(QDir(w.folder.path()).mkpath(MCPActionRelay::tokenFileName + QString("/x")));
    w.startOnFreePort();
    ASSERT_TRUE(w.server->isRunning());
    EXPECT_FALSE(w.server->relayToken().has_value());
    EXPECT_TRUE(logged("Could not create the agent relay token; MCP assistant actions and agent recording are refused: "));
    w.settings.setBool("agentRecordingEnabled", true);
    auto client = w.relayClient();
    EXPECT_EQ(errorText(client->request(message("start-recording", "a", {{"token", QString(64, 'a')}}))), WebSocketServer::badTokenMessage());
    EXPECT_EQ(errorText(client->request(message("start-recording", "b", {{"token", ""}}))), WebSocketServer::badTokenMessage());
    EXPECT_EQ(w.commands.starts, 0);
}

TEST(WebSocketServer, FramesThatAreNotRequestsGetNoReply)
{
    ServerWorld w;
    auto client = w.relayClient();
    // Each bad frame is followed by a status request on the same connection: the first reply
    // that comes back must be the status, so nothing answered the bad frame.
    struct Case {
        const char* name;
        std::function<void(QWebSocket&)> sendBad;
        bool logsParseFailure;
    };
    const Case cases[] = {
        {"binary frame", [](QWebSocket& s) { s.sendBinaryMessage(R"({"type":"get-status"})"); }, false},
        {"not JSON", [](QWebSocket& s) { s.sendTextMessage("{type: get-status"); }, true},
        {"a JSON array", [](QWebSocket& s) { s.sendTextMessage("[1,2]"); }, true},
        {"no type", [](QWebSocket& s) { s.sendTextMessage(R"({"requestId":"x"})"); }, true},
        {"type not a text", [](QWebSocket& s) { s.sendTextMessage(R"({"type":5,"requestId":"x"})"); }, true},
        {"request id not a text", [](QWebSocket& s) { s.sendTextMessage(R"({"type":"tts-speak","requestId":7})"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugConsole::shared().clear();
        const qsizetype before = client->replies.size();
        c.sendBad(client->socket);
        client->sendJson({{"type", "get-status"}});
        ASSERT_TRUE(TestSupport::waitFor([&] { return client->replies.size() > before; }, std::chrono::seconds(30)));
        EXPECT_EQ(client->replies[before].value("type").toString(), "status");
        EXPECT_EQ(logged("Failed to parse WebSocket message: "), c.logsParseFailure);
    }
}

TEST(WebSocketServer, StatusCapabilitiesAndUnknownTypes)
{
    ServerWorld w;
    TestClient client; // any local client of this user, not only the relay
    ASSERT_TRUE(client.openAndWait(w.port, {}));
    const QJsonObject status = client.request({{"type", "get-status"}, {"requestId", "ignored"}});
    EXPECT_EQ(status.value("type").toString(), "status");
    EXPECT_FALSE(status.contains("requestId"));
    const QJsonObject data = status.value("data").toObject();
    EXPECT_TRUE(data.value("connected").toBool());
    EXPECT_FALSE(data.value("version").toString().isEmpty());
    EXPECT_TRUE(data.value("pendingRequests").isDouble());
    EXPECT_EQ(data.value("extensions").toArray(), QJsonArray{"yt-dlp"});
    EXPECT_TRUE(data.value("capabilities").toArray().contains("tts-speak"));

    const QJsonObject capabilities = client.request({{"type", "get-capabilities"}, {"requestId", "c"}});
    EXPECT_EQ(capabilities.value("type").toString(), "capabilities");
    EXPECT_FALSE(capabilities.contains("requestId"));
    EXPECT_EQ(capabilities.value("data").toObject().value("capabilities").toArray(), QJsonArray::fromStringList(WebSocketServer::capabilities()));

    const QJsonObject unknown = client.request(message("make-coffee", "u-1"));
    EXPECT_EQ(unknown.value("requestId").toString(), "u-1");
    EXPECT_EQ(errorText(unknown), "Unknown message type: make-coffee");
    const QJsonObject unknownNoId = client.request({{"type", "x"}});
    EXPECT_FALSE(unknownNoId.contains("requestId"));
    EXPECT_EQ(errorText(unknownNoId), "Unknown message type: x");
}

TEST(WebSocketServer, ReadAloudRequestsAreCheckedThenHandedToTheApp)
{
    ServerWorld w;
    auto client = w.relayClient();
    struct Case {
        const char* name;
        QJsonObject data;
        std::optional<ServerCommands::SpeakFailure> failure;
        QString expectedError; // empty: "tts-started"
        bool reachesApp;
    };
    const Case cases[] = {
        {"no text", {{"token", w.token()}}, {}, "Missing text", false},
        {"text is a number", {{"text", 12}}, {}, "Missing text", false},
        {"only white space", {{"text", " \n\t "}}, {}, "Text is empty", false},
        {"voice model missing", {{"text", "Hi"}}, ServerCommands::SpeakFailure{ServerCommands::SpeakRefusal::voiceModelMissing, {}},
         "The selected voice's model isn't downloaded yet. Download it from Settings first.", true},
        {"speech failed", {{"text", "Hi"}}, ServerCommands::SpeakFailure{ServerCommands::SpeakRefusal::failed, "No audio output"},
         "No audio output", true},
        {"speaks", {{"text", "  Hello there \n"}, {"voiceId", "system:en"}}, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.commands.spoken.clear();
        w.commands.speakFailure = c.failure;
        const QJsonObject reply = client->request(message("tts-speak", "t", c.data));
        EXPECT_EQ(reply.value("requestId").toString(), "t");
        if (c.expectedError.isEmpty()) {
            EXPECT_EQ(reply.value("type").toString(), "tts-started");
            EXPECT_FALSE(reply.contains("data"));
        } else {
            EXPECT_EQ(errorText(reply), c.expectedError);
        }
        ASSERT_EQ(w.commands.spoken.size(), c.reachesApp ? 1 : 0);
    }
    EXPECT_EQ(w.commands.spoken[0].text, "Hello there");
    EXPECT_EQ(w.commands.spoken[0].voiceId, "system:en");
}

TEST(WebSocketServer, AgentRecordingFollowsItsSettingAndTheRecorder)
{
    ServerWorld w;
    auto client = w.relayClient();
    const QJsonObject data{{"token", w.token()}};
    auto send = [&](const QString& type) { return client->request(message(type, "x", data)); };

    EXPECT_EQ(errorText(send("start-recording")), "Agent-triggered recording isn't enabled. Turn it on in Settings → Meetings first.");
    EXPECT_EQ(w.commands.starts, 0);
    w.settings.setBool("agentRecordingEnabled", true);
    struct Case {
        MeetingRecorder::Error error;
        QString message;
    };
    const Case failures[] = {
        {MeetingRecorder::Error::noMicrophonePermission, "Microphone permission is required. Grant it in the desktop's settings, then try again."},
        {MeetingRecorder::Error::noScreenRecordingPermission,
         "Screen Recording permission is required. Grant it in the desktop's settings, then try again."},
        {MeetingRecorder::Error::audioEngineSetupFailed, MeetingRecorder::description(MeetingRecorder::Error::audioEngineSetupFailed)},
    };
    for (const Case& c : failures) {
        w.commands.startFailure = c.error;
        EXPECT_EQ(errorText(send("start-recording")), c.message);
    }
    w.commands.startFailure.reset();
    EXPECT_EQ(errorText(send("stop-recording")), "Nothing is currently recording.");
    EXPECT_EQ(send("start-recording").value("type").toString(), "recording-started");
    EXPECT_EQ(errorText(send("start-recording")), "A recording is already in progress.");
    EXPECT_EQ(send("stop-recording").value("data").toObject().value("recordingId").toString(), w.commands.stoppedId);
}

TEST(WebSocketServer, TokenAndPortFiles)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> existing;
        bool kept;
    };
    const QByteArray lower = QByteArray(64, 'c');
    const QByteArray upper = QByteArray("0123456789ABCDEF").repeated(4);
    const Case cases[] = {
        {"no file", std::nullopt, false},
        {"valid token", lower, true},
        {"valid upper-case token with a line end", upper + "\n", true},
        {"63 digits", QByteArray(63, 'c'), false},
        {"not hexadecimal", QByteArray(64, 'g'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerWorld w(false);
        const QString tokenPath = w.folder.filePath(MCPActionRelay::tokenFileName);
        if (c.existing) {
            QFile f(tokenPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.existing);
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        }
        w.startOnFreePort();
        ASSERT_TRUE(w.server->isRunning());
        EXPECT_EQ(modeOf(tokenPath), 0600u);
        if (c.kept) {
            EXPECT_EQ(w.token(), QString::fromLatin1(c.existing->trimmed()));
        } else {
            EXPECT_TRUE(MCPActionRelay::isWellFormedToken(w.token()));
            EXPECT_EQ(w.token(), w.token().toLower());
        }
        QFile port(w.folder.filePath(WebSocketServer::portFileName));
        ASSERT_TRUE(port.open(QIODevice::ReadOnly));
        EXPECT_EQ(port.readAll(), QByteArray::number(w.port));
    }
}

TEST(WebSocketServer, PortComesFromItsSettingThenTheEnvironment)
{
    struct Case {
        std::optional<qint64> stored;
        std::optional<QByteArray> variable; ///< QUORVEL_WEBSOCKET_PORT; none: unset
        quint16 expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 52853}, {0, std::nullopt, 52853},     {-5, std::nullopt, 52853},
        {70000, std::nullopt, 52853},        {65536, std::nullopt, 52853}, {1, std::nullopt, 1},
        {65535, std::nullopt, 65535},        {8080, std::nullopt, 8080},
        // where nothing valid is stored the variable names the port; 0 is any free port
        {std::nullopt, "0", 0},              {0, "0", 0},                  {std::nullopt, "61000", 61000},
        {std::nullopt, " 61000\n", 61000},   {8080, "0", 8080},            {std::nullopt, "abc", 52853},
        {std::nullopt, "70000", 52853},      {std::nullopt, "-1", 52853},  {std::nullopt, "", 52853},
    };
    for (const Case& c : cases) {
        TestSupport::ScopedEnvironment variable(WebSocketServer::portVariable, c.variable);
        SettingsStore& settings = SettingsStore::shared();
        settings.remove("HLC_WebSocketPort");
        if (c.stored)
            settings.setInt("HLC_WebSocketPort", *c.stored);
        EXPECT_EQ(WebSocketServer::portFromSettings(settings), c.expected)
            << (c.stored ? *c.stored : -1) << " " << c.variable.value_or("(unset)").toStdString();
    }
    TestSupport::ScopedEnvironment unset(WebSocketServer::portVariable, std::nullopt);
    SettingsStore::shared().setString("HLC_WebSocketPort", "8080");
    EXPECT_EQ(WebSocketServer::portFromSettings(SettingsStore::shared()), 52853);
}

// Asked for any free port, two servers on one machine each get their own, say which in their
// port files, and serve there.
TEST(WebSocketServer, AnyFreePortIsWrittenToThePortFile)
{
    TestSupport::ScopedEnvironment variable(WebSocketServer::portVariable, QByteArray("0"));
    ServerWorld first(false), second(false);
    quint16 ports[2] = {};
    int i = 0;
    for (ServerWorld* w : {&first, &second}) {
        w->settings.remove("HLC_WebSocketPort");
        w->make();
        EXPECT_EQ(w->server->port(), 0);
        w->server->start();
        ASSERT_TRUE(w->server->isRunning());
        EXPECT_NE(w->server->port(), 0);
        QFile file(w->folder.filePath(WebSocketServer::portFileName));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray::number(w->server->port()));
        w->port = ports[i++] = w->server->port();
        EXPECT_EQ(w->relayClient()->request({{"type", "get-status"}}).value("type").toString(), "status");
    }
    EXPECT_NE(ports[0], ports[1]);
    EXPECT_TRUE(logged("WebSocket server starting on a free port"));
    EXPECT_TRUE(logged(QStringLiteral("WebSocket server ready on port %1").arg(ports[1])));
}

TEST(WebSocketServer, ABusyPortIsTriedAgainAfterFiveSeconds)
{
    ServerWorld w(false);
    auto blocker = std::make_unique<QTcpServer>();
    ASSERT_TRUE(blocker->listen(QHostAddress::LocalHost, w.port));
    w.start();
    EXPECT_FALSE(w.server->isRunning());
    EXPECT_TRUE(logged("WebSocket server failed: "));
    EXPECT_FALSE(QFile::exists(w.folder.filePath(WebSocketServer::portFileName)));
    w.clock.advance(std::chrono::milliseconds(4999));
    EXPECT_FALSE(w.server->isRunning());
    w.clock.advance(std::chrono::milliseconds(1)); // still busy: fails again and waits again
    EXPECT_FALSE(w.server->isRunning());
    blocker.reset();
    w.clock.advance(std::chrono::seconds(5));
    ASSERT_TRUE(w.server->isRunning());
    EXPECT_TRUE(QFile::exists(w.folder.filePath(WebSocketServer::portFileName)));
    auto client = w.relayClient();
    EXPECT_EQ(client->request({{"type", "get-status"}}).value("type").toString(), "status");
    w.server->start();
    EXPECT_TRUE(logged("WebSocket server already running"));
}

TEST(WebSocketServer, ProcessesOfOtherUsersAreRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    ServerWorld w;
    const QString helper = TestSupport::binary("quorvel-test-ws-client");
    const QString url = QString("ws://127.0.0.1:%1").arg(w.port);
    auto run = [&](const QStringList& prefix) {
        QProcess process;
        process.start(prefix.isEmpty() ? helper : prefix.first(), prefix.isEmpty() ? QStringList{url, "quorvel-relay"}
                                                                                    : prefix.mid(1) + QStringList{helper, url, "quorvel-relay"});
        // The server answers on this thread: keep the event loop running while the client works.
        EXPECT_TRUE(TestSupport::waitFor([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    EXPECT_TRUE(run({}).contains("\"type\":\"status\"")); // our own user is served
    DebugConsole::shared().clear();
    EXPECT_EQ(run({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}), "closed");
    EXPECT_TRUE(logged("Refused WebSocket connection from another user's process"));
}

// While nobody talks to it, the server's threads sleep: no timer sweeps connections that are
// not there, nor ticks for refusals that were not made. Its threads ran a one-second timer each.
TEST(WebSocketServer, AServerNobodyTalksToWakesNoThread)
{
    ServerWorld w;
    ASSERT_TRUE(w.server->isRunning());
    const QString threads = QStringLiteral("com.halcyra.web"); // the first 15 letters, as the kernel keeps them
    ASSERT_GE(ThreadWakeups::count(threads), 2);
    // Quiet: a spell of 2.5 s in which none of them woke, seen within 30 s (a thread with a
    // timer of a second or two never has one).
    auto quiet = [&] {
        return TestSupport::waitFor([&] {
            const qint64 before = ThreadWakeups::of(threads);
            QTest::qWait(2500);
            return ThreadWakeups::of(threads) == before;
        }, std::chrono::seconds(30));
    };
    EXPECT_TRUE(quiet()) << "the socket threads wake while nobody talks to the server";
    {
        // A connection wakes them while it lasts; once it is gone they sleep again.
        auto client = w.relayClient();
        EXPECT_EQ(client->request(message("get-status", "s")).value("type").toString(), "status");
        client->socket.close();
        ASSERT_TRUE(TestSupport::waitFor([&] { return client->closed; }));
    }
    EXPECT_TRUE(quiet()) << "the socket threads go on waking after the last connection went";
}

TEST(PeerCredentials, LoopbackAddresses)
{
    struct Case {
        const char* address;
        bool loopback;
    };
    for (const Case& c : {Case{"127.0.0.1", true}, Case{"127.8.9.10", true}, Case{"::1", true}, Case{"::ffff:127.0.0.1", true},
                          Case{"::ffff:10.0.0.1", false}, Case{"10.0.0.1", false}, Case{"192.168.1.2", false}, Case{"::2", false}})
        EXPECT_EQ(PeerCredentials::isLoopback(QHostAddress(c.address)), c.loopback) << c.address;
}

// Replies are written without QJsonDocument; whatever they carry must read back as sent.
TEST(WebSocketResponse, EncodedRepliesReadBackAsTheyWereMade)
{
    const QStringList texts{QString(),
                            QStringLiteral("plain"),
                            QStringLiteral("quote \" and backslash \\ and slash /"),
                            QStringLiteral("lines\nand\ttabs\r\b\f"),
                            QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f),
                            QStringLiteral("naïve — 日本語 🎙"),
                            QStringLiteral("\"quoted\" then ü, then \"more\"\n"), // escapes on both sides of the first non-ASCII
                            QString(QChar(0x2028)) + QChar(0x2029)};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.size());
        for (const bool withData : {false, true}) {
            WebSocketResponse response{text, text, std::nullopt};
            if (withData)
                response.data = QJsonObject{{QStringLiteral("message"), text}, {QStringLiteral("n"), 3}};
            QJsonParseError error{};
            const QJsonObject read = QJsonDocument::fromJson(response.encode(), &error).object();
            ASSERT_EQ(error.error, QJsonParseError::NoError) << response.encode().toStdString();
            EXPECT_EQ(read.value(QLatin1String("type")).toString(), text);
            EXPECT_EQ(read.value(QLatin1String("requestId")).toString(), text);
            EXPECT_EQ(read.contains(QLatin1String("data")), withData);
            if (withData)
                EXPECT_EQ(read.value(QLatin1String("data")).toObject(), *response.data);
        }
    }
    // No request id: the key is left out, as before.
    const QJsonObject bare = QJsonDocument::fromJson(WebSocketResponse{QStringLiteral("status"), std::nullopt, std::nullopt}.encode()).object();
    EXPECT_EQ(bare.keys(), QStringList{QStringLiteral("type")});
}
