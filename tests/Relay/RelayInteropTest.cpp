// Interoperability: the MCP TypeScript SDK's client (pinned by package-lock.json here,
// installed by scripts/setup) drives the relay program, which launches the app from a desktop
// entry in a temporary XDG data folder and relays the calls to it.

#include "RelayTestSupport.h"
#include "TestSupport.h"

#include "Platform/AppPaths.h"
#include "Relay/RelayFiles.h"
#include "Platform/SettingsStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

namespace {

QString textOf(const QJsonObject& result) { return result.value("content").toArray().at(0).toObject().value("text").toString(); }

QStringList namesOf(const QJsonValue& tools)
{
    QStringList names;
    for (const QJsonValue& t : tools.toArray())
        names << t.toObject().value("name").toString();
    return names;
}

/// What the launched app is doing: its threads' stacks, when it runs but never answered.
std::string appDiagnosis()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QDBusReply<uint> pid = bus ? bus->servicePid("com.halcyra.app") : QDBusReply<uint>();
    std::string text = "port file: " + std::string(QFile::exists(RelayFiles::portFilePath()) ? "present" : "absent");
    if (!pid.isValid() || pid.value() == 0)
        return text + "; the app holds no bus name";
    text += "; app pid " + std::to_string(pid.value());
    const QString gdb = QStandardPaths::findExecutable("gdb");
    if (gdb.isEmpty())
        return text;
    QProcess trace;
    trace.start(gdb, {"-batch", "-p", QString::number(pid.value()), "-ex", "thread apply all bt 30"});
    trace.waitForFinished(60000);
    return text + "\n" + trace.readAllStandardOutput().toStdString();
}

/// Ends the app the relay launched (found by its bus name) when the test ends.
struct LaunchedApp {
    ~LaunchedApp()
    {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        if (!bus)
            return;
        const QDBusReply<uint> pid = bus->servicePid("com.halcyra.app");
        if (!pid.isValid() || pid.value() == 0)
            return;
        const auto gone = [&] { return !bus->isServiceRegistered("com.halcyra.app").value(); };
        ::kill(pid_t(pid.value()), SIGTERM);
        if (!TestSupport::waitFor(gone, std::chrono::seconds(20))) {
            ::kill(pid_t(pid.value()), SIGKILL); // the next test needs the bus name
            TestSupport::waitFor(gone, std::chrono::seconds(10));
        }
    }
};

} // namespace

TEST(RelayInterop, TheSdkClientDrivesTheRelayAndTheApp)
{
#ifndef QUORVEL_MCP_SDK_DIR
    GTEST_SKIP() << "the MCP client packages are not installed (scripts/setup needs npm)";
#else
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    const QString sdkDir = QStringLiteral(QUORVEL_MCP_SDK_DIR);
    const QString node = QStandardPaths::findExecutable("node");
    ASSERT_FALSE(node.isEmpty()) << "node is missing";
    ASSERT_TRUE(QFile::exists(sdkDir + "/node_modules/@modelcontextprotocol/sdk/package.json")) << "run scripts/setup";
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    ASSERT_TRUE(bus);
    ASSERT_FALSE(bus->isServiceRegistered("com.halcyra.app").value()) << "another Quorvel runs on the test bus";

    // The app: installed for this user by a desktop entry in a temporary XDG data folder, its
    // server on a port of its own, its data in this test's home.
    QTemporaryDir xdgData;
    QDir(xdgData.path()).mkpath("applications");
    QFile entry(xdgData.filePath("applications/quorvel.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(QString("[Desktop Entry]\nType=Application\nName=Quorvel\nExec=\"%1\" %U\n").arg(TestSupport::binary("quorvel")).toUtf8());
    entry.close();
    {
        SettingsStore settings(AppPaths::configFolder() + "/settings.json");
        settings.setInt("HLC_WebSocketPort", freePort());
        ASSERT_TRUE(settings.save());
    }
    LaunchedApp cleanup;

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", xdgData.path());
    env.insert("XDG_DATA_DIRS", xdgData.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    client.setProcessEnvironment(env);
    client.start(node, {QStringLiteral(QUORVEL_TEST_SOURCE_DIR) + "/mcp-client.mjs", sdkDir, TestSupport::binary("quorvel-mcp-server"),
                        "system:en-us"});
    ASSERT_TRUE(client.waitForStarted(10000));
    ASSERT_TRUE(TestSupport::waitFor([&] { return client.state() == QProcess::NotRunning; }, std::chrono::minutes(5)));
    const QByteArray output = client.readAllStandardOutput();
    const QJsonObject out = QJsonDocument::fromJson(output).object();
    ASSERT_FALSE(out.isEmpty()) << output.constData() << client.readAllStandardError().constData();
    ASSERT_FALSE(out.contains("error")) << out.value("error").toString().toStdString();

    // initialize: the name, version and tools capability; the client's own version accepted.
    EXPECT_EQ(out.value("serverVersion").toObject(), (QJsonObject{{"name", "quorvel-mcp-server"}, {"version", "1.0.0"}}));
    EXPECT_EQ(out.value("capabilities").toObject().value("tools").toObject(), (QJsonObject{{"listChanged", false}}));

    // Without the app: the fixed tools and assistant_status with the reason.
    const QJsonArray without = out.value("toolsWithoutApp").toArray();
    EXPECT_EQ(namesOf(without), QStringList({"read_text_aloud", "start_recording", "stop_recording", "assistant_status"}));
    EXPECT_TRUE(without.at(3).toObject().value("description").toString().contains("could not be reached: Quorvel is not running. Open Quorvel"));

    // Reading aloud launched the app in the background and it started speaking.
    EXPECT_EQ(out.value("read").toObject(), (QJsonObject{{"isError", false}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Reading started."}}}}}))
        << textOf(out.value("read").toObject()).toStdString() << "\n"
        << (out.value("read").toObject().value("isError").toBool() ? appDiagnosis() : std::string());

    // With the app: the fixed tools and the app's assistant tools.
    const QStringList with = namesOf(out.value("toolsWithApp"));
    EXPECT_EQ(with.mid(0, 3), QStringList({"read_text_aloud", "start_recording", "stop_recording"}));
    EXPECT_TRUE(with.contains("propose_reminder")) << with.join(", ").toStdString();
    EXPECT_FALSE(with.contains("assistant_status"));
    EXPECT_FALSE(with.contains("approve_pending"));

    // A proposal: the app's text, and the proposal waits in the app's pending actions.
    const QJsonObject reminder = out.value("reminder").toObject();
    EXPECT_EQ(reminder.value("isError"), false) << textOf(reminder).toStdString();
    EXPECT_FALSE(textOf(reminder).isEmpty());
    QFile pending(AppPaths::dataFolder() + "/Assistant/PendingActions.json");
    ASSERT_TRUE(pending.open(QIODevice::ReadOnly)) << pending.fileName().toStdString();
    EXPECT_TRUE(pending.readAll().contains("Water the plants"));

    // Agent recording is off: the app's refusal as an error result.
    const QJsonObject recording = out.value("recording").toObject();
    EXPECT_EQ(recording.value("isError"), true);
    EXPECT_EQ(textOf(recording), "Agent-triggered recording isn't enabled. Turn it on in Settings → Meetings first.");

    // Approvals never go over MCP.
    const QJsonObject approve = out.value("approve").toObject();
    EXPECT_EQ(approve.value("isError"), true);
    EXPECT_EQ(textOf(approve), "approve_pending is not available over MCP. The user approves proposals in the Quorvel app.");

    const QJsonObject status = out.value("status").toObject();
    EXPECT_EQ(status.value("isError"), false);
    EXPECT_TRUE(textOf(status).startsWith("Quorvel is reachable. Assistant tools: ")) << textOf(status).toStdString();

    // Closing its input ended the relay with status 0; it wrote nothing to standard error.
    EXPECT_EQ(out.value("exit").toObject().value("code"), 0) << QJsonDocument(out.value("exit").toObject()).toJson().constData();
    EXPECT_EQ(out.value("stderr").toString(), "");
#endif
}
