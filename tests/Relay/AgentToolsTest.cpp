// The tool layer over a recording fake of the relay: listing, filtering, routing and texts.

#include "Relay/AgentTools.h"
#include "Relay/MCPServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

struct Sent {
    QString type;
    std::optional<QJsonObject> data;
    bool launchIfNeeded;
    double timeout;
};

/// The app as the relay sees it: answers by type, or fails with `down` when it is set.
struct FakeApp {
    QList<Sent> sent;
    std::optional<QString> down = QStringLiteral("Quorvel is not running.");
    QString toolsJSON = QStringLiteral("[]");
    QJsonObject invokeReply{{"type", "action-result"}, {"data", QJsonObject{{"text", "Found 2 notes."}}}};
    QJsonObject stopReply{{"type", "recording-stopped"}};

    AgentTools::Relay relay()
    {
        return [this](const QString& type, const std::optional<QJsonObject>& data, bool launch, double timeout) -> AgentTools::Reply {
            sent << Sent{type, data, launch, timeout};
            if (down)
                return std::unexpected(*down);
            if (type == "action-list")
                return QJsonObject{{"type", "action-list"}, {"data", QJsonObject{{"toolsJSON", toolsJSON}}}};
            if (type == "action-invoke")
                return invokeReply;
            if (type == "stop-recording")
                return stopReply;
            return QJsonObject{{"type", "ok"}};
        };
    }
};

QString tool(const char* name, const char* description = "Does it.", const char* schema = R"({"type":"object","properties":{}})")
{
    return QStringLiteral(R"({"name":"%1","description":"%2","inputSchema":%3})").arg(name, description, schema);
}

QStringList names(const QList<AgentTools::ToolSpec>& tools)
{
    QStringList out;
    for (const auto& t : tools)
        out << t.name;
    return out;
}

AgentTools::ToolCall call(const QString& name, QMap<QString, QString> arguments = {}, std::optional<QString> json = std::nullopt)
{
    return AgentTools::ToolCall{name, std::move(arguments), std::move(json)};
}

const QString kStillUnavailable =
    "Quorvel's assistant tools are still unavailable. Make sure the direct-download Quorvel app is running and up to date.";

} // namespace

TEST(AgentTools, TheFixedToolsAndTheirSchemas)
{
    const auto& tools = AgentTools::staticTools();
    ASSERT_EQ(names(tools), QStringList({"read_text_aloud", "start_recording", "stop_recording"}));
    EXPECT_EQ(tools[0].inputSchemaJSON,
              R"({"type":"object","properties":{"text":{"type":"string","description":"The text to read aloud."},)"
              R"("voiceId":{"type":"string","description":"Optional voice override, e.g. 'kokoro:af_heart'."}},"required":["text"]})");
    EXPECT_EQ(tools[1].inputSchemaJSON, R"({"type":"object","properties":{}})");
    EXPECT_EQ(tools[2].description, "Stop the current meeting recording in Quorvel.");
}

TEST(AgentTools, ListingWithoutTheAppAddsAssistantStatusAndLaunchesNothing)
{
    FakeApp app;
    AgentTools tools(app.relay());
    const auto listed = tools.listTools();
    ASSERT_EQ(names(listed), QStringList({"read_text_aloud", "start_recording", "stop_recording", "assistant_status"}));
    EXPECT_TRUE(listed[3].description.endsWith("Quorvel is not running. Open Quorvel, then call this tool or reconnect to load them."));
    EXPECT_TRUE(listed[3].description.startsWith("NOTE: Quorvel's assistant tools (memory lookup"));
    ASSERT_EQ(app.sent.size(), 1);
    EXPECT_EQ(app.sent[0].type, "action-list");
    EXPECT_FALSE(app.sent[0].data);
    EXPECT_FALSE(app.sent[0].launchIfNeeded);
    EXPECT_EQ(app.sent[0].timeout, 3.0);
}

TEST(AgentTools, TheAppsListIsFilteredAndTheCacheFollowsGoodListings)
{
    struct Case {
        const char* what;
        QString toolsJSON;
        QStringList assistantTools;
    };
    const QList<Case> cases{
        {"usable tools", "[" + tool("recall_memory") + "," + tool("propose_event") + "]", {"recall_memory", "propose_event"}},
        {"reserved, never exposed and empty names",
         "[" + tool("read_text_aloud") + "," + tool("assistant_status") + "," + tool("approve_pending") + "," + tool("") + ","
             + tool("propose_note") + "]",
         {"propose_note"}},
        {"descriptions must be strings", R"([{"name":"a1","inputSchema":{}},{"name":"a2","description":7,"inputSchema":{}},)" + tool("a3", "") + "]",
         {"a3"}},
        {"schemas must be objects", "[" + tool("s1", "d", "[]") + "," + tool("s2", "d", "\"x\"") + "," + tool("s3") + "]", {"s3"}},
        {"one name twice is listed twice", "[" + tool("twin") + "," + tool("twin") + "]", {"twin", "twin"}},
        {"an element that is not an object spoils the list", "[" + tool("good") + ",3]", {}},
        {"not an array", "{}", {}},
        {"not JSON", "nope", {}},
        {"empty", "[]", {}},
    };
    for (const Case& c : cases) {
        FakeApp app;
        app.down.reset();
        app.toolsJSON = c.toolsJSON;
        AgentTools tools(app.relay());
        const auto listed = tools.listTools();
        EXPECT_EQ(names(listed), QStringList({"read_text_aloud", "start_recording", "stop_recording"}) + c.assistantTools) << c.what;
        EXPECT_EQ(tools.cachedNames(), QSet<QString>(c.assistantTools.begin(), c.assistantTools.end())) << c.what;
    }
}

TEST(AgentTools, AnEmptyOrFailedListingKeepsTheCachedNames)
{
    FakeApp app;
    app.down.reset();
    app.toolsJSON = "[" + tool("recall_memory") + "]";
    AgentTools tools(app.relay());
    tools.listTools();
    app.toolsJSON = "[]";
    EXPECT_EQ(tools.listTools().size(), 3);
    app.down = "Quorvel is not running.";
    EXPECT_EQ(tools.listTools().size(), 4);
    EXPECT_EQ(tools.cachedNames(), QSet<QString>({"recall_memory"}));
}

TEST(AgentTools, SchemasAreWrittenCompactWithSortedKeys)
{
    const auto specs = AgentTools::parseAssistantTools(
        "[" + tool("t", "d", R"({"type":"object","required":["b"],"properties":{"b":{"type":"string","description":"B"}}})") + "]");
    ASSERT_EQ(specs.size(), 1);
    EXPECT_EQ(specs[0].inputSchemaJSON, R"({"properties":{"b":{"description":"B","type":"string"}},"required":["b"],"type":"object"})");
}

TEST(AgentTools, FixedToolsRouteWithTheirTypesDataAndTexts)
{
    struct Case {
        const char* what;
        AgentTools::ToolCall call;
        QString type; // empty: nothing sent
        std::optional<QJsonObject> data;
        AgentTools::ToolResult result;
    };
    const QString longest(500000, QLatin1Char('a'));
    const QList<Case> cases{
        {"read aloud", call("read_text_aloud", {{"text", "Hello"}}), "tts-speak", QJsonObject{{"text", "Hello"}}, {"Reading started.", false}},
        {"an empty voice is passed on", call("read_text_aloud", {{"text", "Hi"}, {"voiceId", ""}}), "tts-speak",
         QJsonObject{{"text", "Hi"}, {"voiceId", ""}}, {"Reading started.", false}},
        {"empty text", call("read_text_aloud", {{"text", ""}}), "", std::nullopt, {"Missing required argument: text", true}},
        {"no text (a number is not one)", call("read_text_aloud", {{"voiceId", "v"}}, R"({"text":5,"voiceId":"v"})"), "", std::nullopt,
         {"Missing required argument: text", true}},
        {"the longest text is passed on", call("read_text_aloud", {{"text", longest}}), "tts-speak", QJsonObject{{"text", longest}},
         {"Reading started.", false}},
        {"a text over the limit is refused here", call("read_text_aloud", {{"text", longest + "!"}}), "", std::nullopt,
         {"The text is too long to read aloud at once (500001 characters; at most 500000).", true}},
        {"start", call("start_recording"), "start-recording", std::nullopt, {"Recording started.", false}},
        {"stop", call("stop_recording"), "stop-recording", std::nullopt, {"Recording stopped.", false}},
    };
    for (const Case& c : cases) {
        FakeApp app;
        app.down.reset();
        AgentTools tools(app.relay());
        EXPECT_EQ(tools.handle(c.call), c.result) << c.what;
        if (c.type.isEmpty()) {
            EXPECT_TRUE(app.sent.isEmpty()) << c.what;
            continue;
        }
        ASSERT_EQ(app.sent.size(), 1) << c.what;
        EXPECT_EQ(app.sent[0].type, c.type) << c.what;
        EXPECT_EQ(app.sent[0].data, c.data) << c.what;
        EXPECT_TRUE(app.sent[0].launchIfNeeded) << c.what;
        EXPECT_EQ(app.sent[0].timeout, 8.0) << c.what;
    }
}

TEST(AgentTools, StoppingNamesTheRecordingWhenTheAppGivesItsId)
{
    FakeApp app;
    app.down.reset();
    AgentTools tools(app.relay());
    app.stopReply = QJsonObject{{"type", "recording-stopped"}, {"data", QJsonObject{{"recordingId", "abc"}}}};
    EXPECT_EQ(tools.handle(call("stop_recording")).text, "Recording stopped. (id: abc)");
    app.stopReply = QJsonObject{{"type", "recording-stopped"}, {"data", QJsonObject{{"recordingId", 12}}}};
    EXPECT_EQ(tools.handle(call("stop_recording")).text, "Recording stopped.");
}

TEST(AgentTools, ARelayFailureIsTheResultText)
{
    FakeApp app;
    app.down = "Agent-triggered recording isn't enabled. Turn it on in Settings → Meetings first.";
    AgentTools tools(app.relay());
    EXPECT_EQ(tools.handle(call("start_recording")), (AgentTools::ToolResult{*app.down, true}));
}

TEST(AgentTools, ActionInvokeDataChecksTheName)
{
    struct Case {
        QString name;
        bool invocable;
    };
    const QList<Case> cases{
        {"recall_memory", true},
        {QString(64, 'a'), true},
        {QString(65, 'a'), false},
        {"remember-this", false},
        {"with space", false},
        {"", false},
        {"approve_pending", false},
        {"reject_pending", false},
        {"undo_action", false},
        {"read_text_aloud", false},
        {"assistant_status", false},
        {QString::fromUtf8("résumé_2"), true},
        {QString::fromUtf8("日本語の道具"), true},
        {QString::fromUtf8("e\u0301") + QString(63, 'x'), true}, // 64 user-perceived characters
        {QString::fromUtf8("٣_arabic_digit"), true},
        {QString::fromUtf8("emoji_😀"), false},
    };
    for (const Case& c : cases) {
        const auto data = AgentTools::actionInvokeData(call(c.name, {}, std::nullopt));
        EXPECT_EQ(data.has_value(), c.invocable) << c.name.toStdString();
        if (data)
            EXPECT_EQ(*data, (QJsonObject{{"action", c.name}, {"argumentsJSON", "{}"}}));
    }
    EXPECT_EQ(AgentTools::actionInvokeData(call("x", {}, R"({"a":1})"))->value("argumentsJSON"), R"({"a":1})");
}

TEST(AgentTools, AssistantCallsAreRefusedOrLookedUpBeforeTheyAreSent)
{
    FakeApp app;
    AgentTools tools(app.relay());
    EXPECT_EQ(tools.handle(call("approve_pending")),
              (AgentTools::ToolResult{"approve_pending is not available over MCP. The user approves proposals in the Quorvel app.", true}));
    EXPECT_EQ(tools.handle(call("remember-this")), (AgentTools::ToolResult{"Unknown tool: remember-this", true}));
    EXPECT_TRUE(app.sent.isEmpty());

    // Not cached and the app is down: the refresh launches nothing and the name stays unknown.
    EXPECT_EQ(tools.handle(call("recall_memory")), (AgentTools::ToolResult{"Unknown tool: recall_memory", true}));
    ASSERT_EQ(app.sent.size(), 1);
    EXPECT_EQ(app.sent[0].type, "action-list");
    EXPECT_FALSE(app.sent[0].launchIfNeeded);

    // The app comes up: the refresh finds it and the call goes out, with a launch allowed.
    app.down.reset();
    app.toolsJSON = "[" + tool("recall_memory") + "," + tool(qPrintable(QString(65, 'n'))) + "]";
    EXPECT_EQ(tools.handle(call("recall_memory", {}, R"({"query":"x"})")), (AgentTools::ToolResult{"Found 2 notes.", false}));
    ASSERT_EQ(app.sent.size(), 3);
    EXPECT_EQ(app.sent[2].type, "action-invoke");
    EXPECT_EQ(app.sent[2].data, (QJsonObject{{"action", "recall_memory"}, {"argumentsJSON", R"({"query":"x"})"}}));
    EXPECT_TRUE(app.sent[2].launchIfNeeded);
    EXPECT_EQ(app.sent[2].timeout, 8.0);

    // Cached and the app went away: the call itself may launch it.
    app.down = "Quorvel is not running.";
    app.sent.clear();
    app.invokeReply = QJsonObject{{"type", "action-result"}};
    tools.handle(call("recall_memory"));
    ASSERT_EQ(app.sent.size(), 1);
    EXPECT_EQ(app.sent[0].type, "action-invoke");

    // A reply without a text says "Done."; a 65-character name is listed but never sent.
    app.down.reset();
    EXPECT_EQ(tools.handle(call("recall_memory")), (AgentTools::ToolResult{"Done.", false}));
    EXPECT_TRUE(tools.cachedNames().contains(QString(65, 'n')));
    app.sent.clear();
    EXPECT_EQ(tools.handle(call(QString(65, 'n'))).text, "Unknown tool: " + QString(65, 'n'));
    EXPECT_TRUE(app.sent.isEmpty());
}

TEST(AgentTools, AssistantStatusListsWithALaunchAllowed)
{
    FakeApp app;
    app.down.reset();
    AgentTools tools(app.relay());
    EXPECT_EQ(tools.handle(call("assistant_status")), (AgentTools::ToolResult{kStillUnavailable, true}));
    ASSERT_EQ(app.sent.size(), 1);
    EXPECT_EQ(app.sent[0].type, "action-list");
    EXPECT_TRUE(app.sent[0].launchIfNeeded);
    EXPECT_EQ(app.sent[0].timeout, 8.0);

    app.toolsJSON = "[" + tool("recall_memory") + "," + tool("propose_reminder") + "]";
    EXPECT_EQ(tools.handle(call("assistant_status")),
              (AgentTools::ToolResult{"Quorvel is reachable. Assistant tools: recall_memory, propose_reminder. Reconnect or refresh tools in "
                                      "your MCP client to use them.",
                                      false}));
    EXPECT_EQ(tools.cachedNames(), QSet<QString>({"recall_memory", "propose_reminder"}));
}

TEST(MCPServer, ToolCallsAndToolsConvertToAndFromMCP)
{
    auto c = MCPServer::toolCall(QJsonObject{{"name", "read_text_aloud"}, {"arguments", QJsonObject{{"text", 5}, {"voiceId", "v"}}}});
    EXPECT_EQ(c.arguments, (QMap<QString, QString>{{"voiceId", "v"}}));
    EXPECT_EQ(c.argumentsJSON, R"({"text":5,"voiceId":"v"})");
    c = MCPServer::toolCall(QJsonObject{{"name", "start_recording"}});
    EXPECT_TRUE(c.arguments.isEmpty());
    EXPECT_EQ(c.argumentsJSON, "{}");

    const QJsonObject broken = MCPServer::toolJSON({"t", "d", "not json"});
    EXPECT_EQ(broken.value("inputSchema").toObject(), (QJsonObject{{"type", "object"}, {"properties", QJsonObject()}}));
    EXPECT_EQ(MCPServer::callResult({"ok", false}),
              (QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "ok"}}}}, {"isError", false}}));
}

TEST(MCPServer, TheClientsProtocolVersionIsEchoedWhenKnown)
{
    EXPECT_EQ(MCPServer::negotiateVersion(QJsonValue("2024-11-05")), "2024-11-05");
    EXPECT_EQ(MCPServer::negotiateVersion(QJsonValue("2025-06-18")), "2025-06-18");
    EXPECT_EQ(MCPServer::negotiateVersion(QJsonValue("1999-01-01")), MCPServer::protocolVersions().last());
    EXPECT_EQ(MCPServer::negotiateVersion(QJsonValue(3)), MCPServer::protocolVersions().last());
}
