#include "AssistantFakes.h"
#include "Assistant/MCPActionRelay.h"
#include "Platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
const QString kToken = QString(64, QChar('a'));

struct RelayWorld : DispatcherWorld {
    bool reads = false;
    MCPActionRelay relay{dispatcher, [this] { return reads; }};

    MCPActionRelay::Reply handle(const QString& type, std::optional<QJsonObject> data, std::optional<QString> appToken = kToken)
    {
        std::optional<MCPActionRelay::Reply> out;
        relay.handle(type, data, appToken, [&](const MCPActionRelay::Reply& r) { out = r; });
        EXPECT_TRUE(out.has_value());
        return out.value_or(MCPActionRelay::Reply{});
    }
    MCPActionRelay::Reply invoke(const QString& action, const QString& arguments)
    {
        return handle("action-invoke", QJsonObject{{"token", kToken}, {"action", action}, {"argumentsJSON", arguments}});
    }
    MCPActionRelay::Reply invoke(const QString& action, const QJsonObject& arguments)
    {
        return invoke(action, QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
    }
    QStringList toolNames()
    {
        QStringList names;
        const auto tools = QJsonDocument::fromJson(handle("action-list", QJsonObject{{"token", kToken}}).data.value("toolsJSON").toUtf8()).array();
        for (const QJsonValue& t : tools)
            names << t["name"].toString();
        return names;
    }
};

const QString kUnauthorizedMissing = "Unauthorized: Quorvel did not accept this request (missing token). Restart the Quorvel MCP server.";
const QString kUnauthorizedInvalid = "Unauthorized: Quorvel did not accept this request (invalid token). Restart the Quorvel MCP server.";

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}
}

TEST(MCPActionRelay, TokenIsCheckedBeforeAnythingElse)
{
    RelayWorld w;
    struct Case {
        const char* name;
        std::optional<QJsonObject> data;
        std::optional<QString> appToken;
        QString failure;
    };
    const Case cases[] = {
        {"no data", std::nullopt, kToken, kUnauthorizedMissing},
        {"numeric token", QJsonObject{{"token", 42}}, kToken, kUnauthorizedMissing},
        {"empty token", QJsonObject{{"token", ""}}, kToken, kUnauthorizedMissing},
        {"63 characters", QJsonObject{{"token", QString(63, QChar('a'))}}, kToken, kUnauthorizedInvalid},
        {"other token", QJsonObject{{"token", QString(64, QChar('b'))}}, kToken, kUnauthorizedInvalid},
        {"app has none", QJsonObject{{"token", kToken}}, std::nullopt, kUnauthorizedInvalid},
        {"app has empty", QJsonObject{{"token", ""}}, QString(), kUnauthorizedMissing},
        {"good, unknown type", QJsonObject{{"token", kToken}}, kToken, "Unknown message type: action-dance"},
    };
    for (const Case& c : cases) {
        const auto reply = w.handle("action-dance", c.data, c.appToken);
        EXPECT_TRUE(reply.isFailure) << c.name;
        EXPECT_EQ(reply.failure, c.failure) << c.name;
    }
    EXPECT_TRUE(w.log.entries().isEmpty());
}

TEST(MCPActionRelay, ToolListFollowsTheReadsSwitchAndNotesProvider)
{
    RelayWorld w;
    const QStringList proposals{"propose_event", "propose_reminder", "propose_message_draft", "propose_email_draft"};
    EXPECT_EQ(w.toolNames(), proposals);
    w.reads = true;
    EXPECT_EQ(w.toolNames(), proposals + QStringList{"recall_memory"});
    w.dispatcher.notesProvider = [](AssistantActionID, const QString&, std::function<void(QList<AssistantReadHit>)> done) { done({}); };
    EXPECT_EQ(w.toolNames(), proposals + QStringList({"recall_memory", "search_notes", "ask_notes"}));

    const QString json = w.handle("action-list", QJsonObject{{"token", kToken}}).data.value("toolsJSON");
    EXPECT_TRUE(json.startsWith(R"([{"description":"Propose a calendar event. Creates a proposal only.)")) << json.toStdString();
    const QJsonObject first = QJsonDocument::fromJson(json.toUtf8()).array().first().toObject();
    EXPECT_EQ(first["inputSchema"]["required"].toArray(), QJsonArray({"title", "start"}));
    EXPECT_EQ(first["inputSchema"]["properties"]["durationMinutes"]["type"].toString(), QString("integer"));
}

TEST(MCPActionRelay, ActionsNotOfferedAreRefusedAndLogged)
{
    RelayWorld w;
    struct Case {
        const char* action;
        bool reads;
        QString failure;
    };
    const Case cases[] = {
        {"approve_pending", true, "approve_pending is not available to MCP clients. Approvals happen only in the Quorvel app."},
        {"recall_memory", false, "Reading Quorvel memory and notes is turned off. The user can turn on \"Allow AI tools to read "
                                 "my memory and notes\" in Quorvel (tray menu → Assistant)."},
        {"search_notes", true, "search_notes is not available to MCP clients. Approvals happen only in the Quorvel app."},
    };
    for (const Case& c : cases) {
        w.reads = c.reads;
        const auto reply = w.invoke(c.action, QString("{}"));
        EXPECT_EQ(reply.failure, c.failure) << c.action;
        ASSERT_FALSE(w.log.entries().isEmpty());
        EXPECT_EQ(w.log.entries().first().status, AssistantLogStatus::refused);
        EXPECT_EQ(w.log.entries().first().detail, QString("not_exposed_to_mcp"));
        EXPECT_EQ(w.log.entries().first().actionID, QString(c.action));
    }
    const QString longName(80, QChar('x'));
    EXPECT_EQ(w.invoke(longName, QString("{}")).failure, "Unknown action: " + QString(60, QChar('x')));
    EXPECT_EQ(w.handle("action-invoke", QJsonObject{{"token", kToken}}).failure, QString("Missing action name."));
    EXPECT_EQ(w.log.entries().size(), 3);
}

TEST(MCPActionRelay, ArgumentsTextIsBoundedAndMustBeAnObject)
{
    RelayWorld w;
    const QString tooLong = "Arguments must be a JSON object under 20000 characters.";
    // {"title":"x...x","start":"2026-10-06"} padded to an exact length with blanks inside the object.
    auto padded = [](int length) {
        const QString core = R"({"title":"Lunch","start":"2026-10-06T12:00:00Z")";
        return core + QString(length - core.size() - 1, QChar(' ')) + "}";
    };
    EXPECT_EQ(w.invoke("propose_event", padded(20000)).data.value("status"), QString("proposed"));
    EXPECT_EQ(w.invoke("propose_event", padded(20001)).failure, tooLong);
    EXPECT_EQ(w.invoke("propose_event", QString("[1,2]")).failure, tooLong);
    EXPECT_EQ(w.invoke("propose_event", QString("7")).failure, tooLong);
    EXPECT_EQ(w.handle("action-invoke", QJsonObject{{"token", kToken}, {"action", "propose_event"}}).failure,
              QString("Missing required argument: title"));
}

TEST(MCPActionRelay, ArgumentsBuildTheDraft)
{
    using Args = QJsonObject;
    struct Case {
        const char* name;
        AssistantActionID action;
        Args args;
        std::optional<QString> problem;
        std::function<void(const AssistantProposalDraft&)> check;
    };
    const QString title250(250, QChar('t'));
    auto minutes = [](std::optional<qint64> expected) {
        return [expected](const AssistantProposalDraft& d) { EXPECT_EQ(d.durationMinutes, expected); };
    };
    const Args event{{"title", "Review"}, {"start", "2026-10-06T15:00:00-04:00"}};
    auto with = [](Args a, const char* key, QJsonValue v) { a.insert(key, v); return a; };
    const Case cases[] = {
        {"duration 3", AssistantActionID::proposeEvent, with(event, "durationMinutes", 3), {}, minutes(5)},
        {"duration 2000", AssistantActionID::proposeEvent, with(event, "durationMinutes", 2000), {}, minutes(1440)},
        {"duration 45.9", AssistantActionID::proposeEvent, with(event, "durationMinutes", 45.9), {}, minutes(45)},
        {"duration +30", AssistantActionID::proposeEvent, with(event, "durationMinutes", "+30"), {}, minutes(30)},
        // a duration that is no whole number is refused by its name, never taken as the default
        {"duration lots", AssistantActionID::proposeEvent, with(event, "durationMinutes", "lots"), QString("durationMinutes must be a whole number"), {}},
        {"duration '30 '", AssistantActionID::proposeEvent, with(event, "durationMinutes", "30 "), QString("durationMinutes must be a whole number"), {}},
        {"duration 30min", AssistantActionID::proposeEvent, with(event, "durationMinutes", "30min"), QString("durationMinutes must be a whole number"), {}},
        {"duration true", AssistantActionID::proposeEvent, with(event, "durationMinutes", true), QString("durationMinutes must be a whole number"), {}},
        {"duration null", AssistantActionID::proposeEvent, with(event, "durationMinutes", QJsonValue::Null), {}, minutes(std::nullopt)},
        {"duration 1e300", AssistantActionID::proposeEvent, with(event, "durationMinutes", 1e300), {}, minutes(std::nullopt)},
        {"title cut", AssistantActionID::proposeEvent, with(event, "title", title250), {},
         [](const AssistantProposalDraft& d) { EXPECT_EQ(d.title.size(), 200); EXPECT_TRUE(d.tainted); }},
        {"blank title", AssistantActionID::proposeEvent, with(event, "title", "   "), QString("Missing required argument: title"), {}},
        {"numeric title", AssistantActionID::proposeEvent, with(event, "title", 5), QString("title must be a string"), {}},
        {"notes as a list", AssistantActionID::proposeEvent, with(event, "notes", QJsonArray{"a"}), QString("notes must be a string"), {}},
        {"start tomorrow", AssistantActionID::proposeEvent, with(event, "start", "tomorrow"),
         QString("start must be an ISO 8601 date and time, e.g. 2026-10-06T15:00:00-04:00"), {}},
        {"reminder without due", AssistantActionID::proposeReminder, Args{{"title", "Pay"}}, {},
         [](const AssistantProposalDraft& d) { EXPECT_FALSE(d.due); EXPECT_EQ(d.kind, PendingActionKind::reminder); }},
        {"reminder bad due", AssistantActionID::proposeReminder, Args{{"title", "Pay"}, {"due", "soon"}},
         QString("due must be an ISO 8601 date, e.g. 2026-10-06 or 2026-10-06T09:00:00-04:00"), {}},
        {"message to", AssistantActionID::proposeMessageDraft, Args{{"body", "Running late"}, {"recipientName", "Ada"}}, {},
         [](const AssistantProposalDraft& d) { EXPECT_EQ(d.title, QString("Message to Ada")); }},
        {"message body title", AssistantActionID::proposeMessageDraft, Args{{"body", QString(70, QChar('b'))}}, {},
         [](const AssistantProposalDraft& d) { EXPECT_EQ(d.title, QString(60, QChar('b'))); EXPECT_FALSE(d.recipientName); }},
        {"email without body", AssistantActionID::proposeEmailDraft, Args{{"subject", "Hi"}}, QString("Missing required argument: body"), {}},
        {"query", AssistantActionID::recallMemory, Args{{"query", 3}}, QString("query must be a string"), {}},
    };
    for (const Case& c : cases) {
        const auto built = MCPActionRelay::buildRequest(c.action, c.args);
        if (c.problem) {
            ASSERT_FALSE(built.has_value()) << c.name;
            EXPECT_EQ(built.error().message, *c.problem) << c.name;
            continue;
        }
        ASSERT_TRUE(built.has_value()) << c.name << ": " << built.error().message.toStdString();
        c.check(std::get<AssistantPayload::Proposal>(*built).draft);
    }
}

TEST(MCPActionRelay, DatesParseIsoFirstThenLocalPatterns)
{
    const QDateTime utc3pm(QDate(2026, 10, 6), QTime(15, 0), Qt::UTC);
    struct Case {
        QString text;
        std::optional<QDateTime> expected;
    };
    const Case cases[] = {
        {"2026-10-06T15:00:00.250Z", utc3pm.addMSecs(250)},
        {"2026-10-06T15:00:00.123456-01:00", utc3pm.addSecs(3600).addMSecs(123)},
        {"2026-10-06T17:00:00+02:00", utc3pm},
        {"2026-10-06T15:00:00Z", utc3pm},
        {"2026-10-06 15:00", QDateTime(QDate(2026, 10, 6), QTime(15, 0), Qt::LocalTime)},
        {"2026-10-06T15:00", QDateTime(QDate(2026, 10, 6), QTime(15, 0), Qt::LocalTime)},
        {"2026-10-06", QDateTime(QDate(2026, 10, 6), QTime(0, 0), Qt::LocalTime)},
        {"tomorrow", std::nullopt},
        {"2026-13-40", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = MCPActionRelay::parseDate(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text.toStdString();
        if (parsed)
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch()) << c.text.toStdString();
    }
}

TEST(MCPActionRelay, ResultsBecomeRepliesThroughTheDispatcher)
{
    RelayWorld w;
    const auto proposed = w.invoke("propose_event", QJsonObject{{"title", "Lunch"}, {"start", "2026-10-06T12:00:00Z"}});
    ASSERT_FALSE(proposed.isFailure) << proposed.failure.toStdString();
    EXPECT_EQ(proposed.type, QString("action-result"));
    const QString id = proposed.data.value("pendingId");
    EXPECT_EQ(proposed.data.keys(), QStringList({"action", "pendingId", "status", "text"}));
    EXPECT_EQ(proposed.data.value("text"), "Proposed event \"Lunch\". Nothing has been created yet: it is waiting for the user "
                                           "to approve it in Quorvel (tray menu → Assistant). Pending id: " + id + ".");
    // On a desktop without a tray the Assistant row is in the Quorvel menu, and the reply says so.
    w.relay.setUsesTray(false);
    const auto menu = w.invoke("propose_event", QJsonObject{{"title", "Tea"}, {"start", "2026-10-06T16:00:00Z"}});
    EXPECT_TRUE(menu.data.value("text").contains("approve it in Quorvel (the Quorvel menu → Assistant).")) << menu.data.value("text").toStdString();
    w.relay.setUsesTray(true);
    const PendingAction stored = *w.store.action(id);
    EXPECT_TRUE(stored.tainted);
    EXPECT_EQ(stored.surface, QString("mcp"));

    w.reads = true;
    const auto none = w.invoke("recall_memory", QJsonObject{{"query", "zebra"}});
    EXPECT_EQ(none.data.value("text"), QString("No matches."));
    w.dispatcher.memoryProvider = [](const QString&) {
        return QList<AssistantReadHit>{{"person|Ada", "Person", "Ada", {}}, {"place|Paris", "Place", "Paris", {}}};
    };
    EXPECT_EQ(w.invoke("recall_memory", QJsonObject{{"query", "paris ada"}}).data.value("text"),
              QString("- Person: Ada\n- Place: Paris"));
    EXPECT_EQ(w.invoke("recall_memory", QJsonObject{{"query", "ada"}}).data.value("text"), QString("- Person: Ada"));

    AssistantDispatchResult refused;
    refused.status = AssistantDispatchStatus::refused(AssistantRefusal::invalidPayload);
    EXPECT_EQ(MCPActionRelay::resultText(AssistantActionID::proposeEvent, refused).failure, QString("Refused: invalid payload."));
    AssistantDispatchResult bare;
    bare.status = AssistantDispatchStatus::of(AssistantDispatchStatus::Case::proposed);
    EXPECT_EQ(MCPActionRelay::resultText(AssistantActionID::proposeEvent, bare).failure, QString("The proposal could not be saved."));
    bare.status = AssistantDispatchStatus::of(AssistantDispatchStatus::Case::undone);
    EXPECT_EQ(MCPActionRelay::resultText(AssistantActionID::proposeEvent, bare).failure, QString("Unexpected result for propose_event."));
}

TEST(MCPActionRelay, TokenFiles)
{
    const QString path = QDir(AppPaths::dataFolder()).filePath("agent-websocket-token");
    auto write = [&](const QByteArray& content) {
        QDir().mkpath(AppPaths::dataFolder());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    };
    auto read = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    EXPECT_EQ(MCPActionRelay::tokenFilePath(), path);
    const QByteArray upper = QByteArray(32, 'A') + QByteArray(32, '7');
    struct Case {
        const char* name;
        std::optional<QByteArray> content;
        std::optional<QString> kept; ///< the token that must come back; none: a fresh one
    };
    const Case cases[] = {
        {"line feed kept", upper.toLower() + "\n", QString::fromLatin1(upper.toLower())},
        {"upper case kept", "  " + upper + "\r\n", QString::fromLatin1(upper)},
        {"63 digits replaced", QByteArray(63, '1'), std::nullopt},
        {"not hex replaced", QByteArray(64, 'g'), std::nullopt},
        {"no file", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        QFile::remove(path);
        if (c.content)
            write(*c.content);
        const auto token = MCPActionRelay::loadOrCreateToken(path);
        ASSERT_TRUE(token.has_value()) << c.name;
        EXPECT_EQ(modeOf(path), 0600u) << c.name;
        if (c.kept) {
            EXPECT_EQ(*token, *c.kept) << c.name;
            EXPECT_EQ(read(), *c.content) << c.name; // a valid file is left as it is
        } else {
            EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(*token).hasMatch()) << c.name;
            EXPECT_EQ(read(), token->toLatin1()) << c.name; // exactly 64 bytes
        }
    }
    EXPECT_NE(*MCPActionRelay::makeToken(), *MCPActionRelay::makeToken());
}

TEST(MCPActionRelay, TokenFallsBackToTheSecondSecureSourceAndNeverToAWeakOne)
{
    struct Restore { ~Restore() { MCPActionRelay::setRandomSources({}); } } restore;
    int calls = 0;
    MCPActionRelay::setRandomSources({[&](unsigned char*, size_t) { ++calls; return false; },
                                      [&](unsigned char* b, size_t n) { ++calls; std::fill(b, b + n, 0xAB); return true; }});
    EXPECT_EQ(MCPActionRelay::makeToken(), std::optional<QString>(QString("ab").repeated(32)));
    EXPECT_EQ(calls, 2);
    MCPActionRelay::setRandomSources({[](unsigned char*, size_t) { return false; }, [](unsigned char*, size_t) { return false; }});
    EXPECT_FALSE(MCPActionRelay::makeToken());
    const QString path = QDir(AppPaths::dataFolder()).filePath("agent-websocket-token");
    const auto failed = MCPActionRelay::loadOrCreateToken(path);
    EXPECT_FALSE(failed.has_value());
    EXPECT_FALSE(QFileInfo::exists(path));
    MCPActionRelay::setRandomSources({});
    EXPECT_TRUE(MCPActionRelay::makeToken());
}

TEST(MCPActionRelay, TokensMatchOnlyWholeEqualTokens)
{
    EXPECT_TRUE(MCPActionRelay::tokensMatch(kToken, kToken));
    EXPECT_FALSE(MCPActionRelay::tokensMatch(kToken, std::nullopt));
    EXPECT_FALSE(MCPActionRelay::tokensMatch(std::nullopt, kToken));
    EXPECT_FALSE(MCPActionRelay::tokensMatch(QString(), QString()));
    EXPECT_FALSE(MCPActionRelay::tokensMatch(kToken.left(63), kToken));
    EXPECT_FALSE(MCPActionRelay::tokensMatch(kToken.left(63) + "b", kToken));
}
