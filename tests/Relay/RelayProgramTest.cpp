// The relay program as a whole process, driven over its standard input and output like an
// AI client drives it. No app runs: there is no session bus and no port file.

#include "RelayTestSupport.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

class RelayProcess {
public:
    RelayProcess()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        env.insert("XDG_DATA_HOME", m_data.path());
        env.insert("XDG_DATA_DIRS", m_data.path());
        m_process.setProcessEnvironment(env);
        m_process.start(TestSupport::binary("quorvel-mcp-server"), {});
        m_started = m_process.waitForStarted(10000);
    }
    ~RelayProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool started() const { return m_started; }
    void send(const QByteArray& line) { m_process.write(line + "\n"); }
    void send(const QJsonObject& message) { send(QJsonDocument(message).toJson(QJsonDocument::Compact)); }
    /// The next line of output as JSON (an empty object when none comes).
    QJsonObject next()
    {
        TestSupport::waitFor([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
        const QByteArray line = m_process.readLine();
        m_lines << line;
        return QJsonDocument::fromJson(line).object();
    }
    QJsonObject request(int id, const QString& method, const QJsonObject& params = {})
    {
        QJsonObject message{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
        if (!params.isEmpty())
            message.insert("params", params);
        send(message);
        return next();
    }
    QProcess& process() { return m_process; }
    const QList<QByteArray>& lines() const { return m_lines; }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    bool m_started = false;
    QList<QByteArray> m_lines;
};

QJsonObject errorOf(const QJsonObject& reply) { return reply.value("error").toObject(); }

} // namespace

TEST(RelayProgram, InitializesAndAnswersJsonRpc)
{
    RelayProcess relay;
    ASSERT_TRUE(relay.started());
    const QJsonObject init = relay.request(1, "initialize",
                                           {{"protocolVersion", "2024-11-05"},
                                            {"capabilities", QJsonObject()},
                                            {"clientInfo", QJsonObject{{"name", "test"}, {"version", "1"}}}});
    EXPECT_EQ(init.value("id").toInt(), 1);
    const QJsonObject result = init.value("result").toObject();
    EXPECT_EQ(result.value("protocolVersion"), "2024-11-05");
    EXPECT_EQ(result.value("serverInfo").toObject(), (QJsonObject{{"name", "quorvel-mcp-server"}, {"version", "1.0.0"}}));
    EXPECT_EQ(result.value("capabilities").toObject(), (QJsonObject{{"tools", QJsonObject{{"listChanged", false}}}}));

    relay.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"); // no answer
    EXPECT_EQ(relay.request(2, "ping").value("result").toObject(), QJsonObject());
    EXPECT_EQ(relay.request(3, "initialize", {{"protocolVersion", "1999-01-01"}}).value("result").toObject().value("protocolVersion"),
              "2025-11-25");

    struct Case {
        QByteArray line;
        int code;
        QJsonValue id;
    };
    for (const Case& c : {Case{"{not json", -32700, QJsonValue()}, Case{"[1,2]", -32600, QJsonValue()},
                          Case{R"({"id":7,"method":"ping"})", -32600, 7}, Case{R"({"jsonrpc":"2.0","id":8})", -32600, 8},
                          Case{R"({"jsonrpc":"2.0","id":9,"method":"resources/list"})", -32601, 9},
                          Case{R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"arguments":{}}})", -32602, 10}}) {
        relay.send(c.line);
        const QJsonObject reply = relay.next();
        EXPECT_EQ(errorOf(reply).value("code").toInt(), c.code) << c.line.constData();
        EXPECT_EQ(reply.value("id"), c.id.isUndefined() ? QJsonValue(QJsonValue::Null) : c.id) << c.line.constData();
        EXPECT_EQ(reply.value("jsonrpc"), "2.0");
    }
    relay.process().closeWriteChannel();
    ASSERT_TRUE(relay.process().waitForFinished(10000));
    EXPECT_EQ(relay.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(relay.process().exitCode(), 0);
    EXPECT_TRUE(relay.process().readAllStandardError().isEmpty());
    EXPECT_TRUE(relay.process().readAllStandardOutput().isEmpty()); // notifications got no answer
}

// Every answer carries the request's id exactly as it was sent: a number beyond a double's
// precision keeps its digits, a string its escapes, and an error answer the id too.
TEST(RelayProgram, RequestIdsComeBackExactlyAsSent)
{
    RelayProcess relay;
    ASSERT_TRUE(relay.started());
    const QByteArray ids[] = {"12345678901234567890", "9007199254740993", "-0", "1.50", "1e2", "-42",
                              R"("a\u00e9\"b")", R"("")", R"("12345678901234567890")"};
    for (const QByteArray& id : ids) {
        for (const QByteArray& method : {QByteArray("ping"), QByteArray("no/such/method")}) {
            relay.send(R"({"jsonrpc":"2.0", "id" : )" + id + R"( ,"method":")" + method + R"("})");
            relay.next();
            const QByteArray line = relay.lines().last().trimmed();
            EXPECT_TRUE(line.startsWith("{\"id\":" + id + ",")) << line.constData();
            EXPECT_TRUE(QJsonDocument::fromJson(line).isObject()) << line.constData();
        }
    }
    // A name written with escapes is the same member.
    relay.send(R"({"jsonrpc":"2.0","\u0069d":77777777777777777777,"method":"ping"})");
    relay.next();
    EXPECT_TRUE(relay.lines().last().startsWith("{\"id\":77777777777777777777,")) << relay.lines().last().constData();
}

TEST(RelayProgram, WithoutTheAppToolsAreListedAndCallsFailAsResults)
{
    RelayProcess relay;
    ASSERT_TRUE(relay.started());
    const QJsonArray tools = relay.request(1, "tools/list", {{"cursor", "abc"}}).value("result").toObject().value("tools").toArray();
    QStringList names;
    for (const QJsonValue& t : tools)
        names << t.toObject().value("name").toString();
    EXPECT_EQ(names, QStringList({"read_text_aloud", "start_recording", "stop_recording", "assistant_status"}));
    EXPECT_TRUE(tools[3].toObject().value("description").toString().endsWith(
        "Quorvel is not running. Open Quorvel, then call this tool or reconnect to load them."));
    EXPECT_EQ(tools[0].toObject().value("inputSchema").toObject().value("required").toArray(), QJsonArray({"text"}));

    struct Case {
        QJsonObject params;
        QString text;
    };
    const QList<Case> cases{
        {{{"name", "read_text_aloud"}, {"arguments", QJsonObject{{"text", 5}}}}, "Missing required argument: text"},
        {{{"name", "approve_pending"}}, "approve_pending is not available over MCP. The user approves proposals in the Quorvel app."},
        {{{"name", "recall_memory"}, {"arguments", QJsonObject{{"query", "x"}}}}, "Unknown tool: recall_memory"},
        // No desktop entry in the XDG folders: the launch fails with its own text.
        {{{"name", "start_recording"}}, "Quorvel is not installed for this user: no desktop entry was found."},
    };
    int id = 10;
    for (const Case& c : cases) {
        const QJsonObject result = relay.request(++id, "tools/call", c.params).value("result").toObject();
        EXPECT_EQ(result.value("content").toArray(), (QJsonArray{QJsonObject{{"type", "text"}, {"text", c.text}}})) << c.text.toStdString();
        EXPECT_EQ(result.value("isError"), true);
    }
    relay.process().closeWriteChannel();
    ASSERT_TRUE(relay.process().waitForFinished(10000));
    EXPECT_EQ(relay.process().exitCode(), 0);
    EXPECT_TRUE(relay.process().readAllStandardError().isEmpty());
}

TEST(RelayProgram, CallsInFlightAreAnsweredBeforeItEnds)
{
    RelayProcess relay;
    ASSERT_TRUE(relay.started());
    // Several at once, then the end of input at once: every call still gets its one line.
    for (int id = 1; id <= 5; ++id)
        relay.send(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", QJsonObject{{"name", "stop_recording"}}}});
    relay.process().closeWriteChannel();
    ASSERT_TRUE(relay.process().waitForFinished(30000));
    EXPECT_EQ(relay.process().exitCode(), 0);
    const QList<QByteArray> lines = relay.process().readAllStandardOutput().split('\n');
    QSet<int> ids;
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        const QJsonObject reply = QJsonDocument::fromJson(line).object();
        ASSERT_FALSE(reply.isEmpty()) << line.constData();
        ids.insert(reply.value("id").toInt());
    }
    EXPECT_EQ(ids, QSet<int>({1, 2, 3, 4, 5}));
}

TEST(RelayProgram, ASlowCallDoesNotHoldUpOthers)
{
    // Without a session bus the port file stands for the running app: here a scripted server
    // that keeps the reply to reading aloud until the test lets it go.
    ScriptedServer server;
    QWebSocket* held = nullptr;
    QJsonObject heldRequest;
    server.script = [&](QWebSocket& client, const QJsonObject& request) {
        held = &client;
        heldRequest = request;
    };
    ASSERT_TRUE(server.listen());
    RelayProcess relay;
    ASSERT_TRUE(relay.started());
    relay.send(QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                           {"params", QJsonObject{{"name", "read_text_aloud"}, {"arguments", QJsonObject{{"text", "Hello"}}}}}});
    ASSERT_TRUE(TestSupport::waitFor([&] { return held != nullptr; }, std::chrono::seconds(30)));
    EXPECT_EQ(heldRequest.value("data").toObject().value("text"), "Hello");
    EXPECT_EQ(relay.request(2, "ping").value("id").toInt(), 2); // answered while the call waits
    ScriptedServer::reply(*held, heldRequest, {{"type", "tts-started"}});
    const QJsonObject answer = relay.next();
    EXPECT_EQ(answer.value("id").toInt(), 1);
    EXPECT_EQ(answer.value("result").toObject().value("content").toArray().at(0).toObject().value("text"), "Reading started.");
}

// A line longer than the largest request is not kept: it is answered with an error once its
// end comes, quickly (each byte is looked at once), and the next line is served as usual.
TEST(RelayProgram, ALineAboveTheMaximumIsRefusedAndTheNextServed)
{
    RelayProcess relay;
    ASSERT_TRUE(relay.started());
    QElapsedTimer timer;
    timer.start();
    QByteArray huge = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"read_text_aloud","arguments":{"text":")";
    huge += QByteArray(64 << 20, 'a');
    huge += R"("}}})";
    relay.send(huge);
    const QJsonObject refused = relay.next();
    EXPECT_EQ(errorOf(refused).value("code").toInt(), -32600) << QJsonDocument(refused).toJson().constData();
    EXPECT_TRUE(errorOf(refused).value("message").toString().startsWith("Request too large"));
    EXPECT_TRUE(refused.value("id").isNull());
    EXPECT_EQ(relay.request(2, "ping").value("id").toInt(), 2);
    EXPECT_LT(timer.elapsed(), 15000);
    relay.process().closeWriteChannel();
    ASSERT_TRUE(relay.process().waitForFinished(10000));
    EXPECT_EQ(relay.process().exitCode(), 0);
}

// The case that once crashed at exit now and then (a pool thread still ending while the
// program tore down its D-Bus connection): a call refused because another user's program holds
// the port, then the end of input, 200 times; every run must end cleanly.
TEST(RelayProgram, EndsCleanlyEveryTimeAfterAPortHeldByAnotherUser)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    const quint16 port = freePort();
    writeAppFile(RelayFiles::portFileName, QByteArray::number(port));
    writeAppFile(RelayFiles::tokenFileName, QByteArray("0123456789abcdef").repeated(4));
    QProcess listener;
    listener.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", TestSupport::binary("quorvel-test-ws-listener"),
                               QString::number(port), "600"});
    ASSERT_TRUE(listener.waitForStarted(10000));
    ASSERT_TRUE(TestSupport::waitFor([&] { return listener.canReadLine(); }, std::chrono::seconds(20)));
    ASSERT_EQ(listener.readLine().trimmed(), "listening");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    const QByteArray call = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"stop_recording"}})"
                            "\n";
    constexpr int kRuns = 200, kAtOnce = 8;
    int clean = 0;
    QStringList failures;
    for (int started = 0; started < kRuns; started += kAtOnce) {
        std::vector<std::unique_ptr<QProcess>> batch;
        for (int i = 0; i < kAtOnce && started + i < kRuns; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->start(TestSupport::binary("quorvel-mcp-server"), {});
            p->write(call);
            p->closeWriteChannel();
            batch.push_back(std::move(p));
        }
        for (auto& p : batch) {
            if (!p->waitForFinished(60000)) {
                p->kill();
                p->waitForFinished(5000);
                failures << "hung";
                continue;
            }
            const QByteArray out = p->readAllStandardOutput(), err = p->readAllStandardError();
            if (p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0 && err.isEmpty() && out.contains("another user"))
                ++clean;
            else
                failures << QStringLiteral("exit %1/%2: %3").arg(int(p->exitStatus())).arg(p->exitCode()).arg(QString::fromUtf8(err + out).left(200));
        }
    }
    listener.kill();
    listener.waitForFinished(5000);
    EXPECT_EQ(clean, kRuns) << failures.join("\n").toStdString();
}
