// One exchange against a scripted loopback WebSocket server in this process.

#include "RelayTestSupport.h"
#include "TestSupport.h"

#include "Relay/AppLauncher.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QElapsedTimer>
#include <mutex>
#include <csignal>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const QByteArray kToken = QByteArray("0123456789abcdef").repeated(4);

/// An app that runs, a fake clock, a short reply floor.
struct Exchange {
    FakeTiming fake;
    bool running = true;
    int launches = 0;
    std::optional<QString> launchProblem;
    double floor = RelayClient::replyWaitFloor;

    RelayClient::Dependencies environment()
    {
        RelayClient::Dependencies e;
        e.timing = fake.timing();
        e.isAppRunning = [this] { return running; };
        e.launchApp = [this] {
            ++launches;
            return launchProblem;
        };
        e.replyWaitFloor = floor;
        return e;
    }
    std::expected<QJsonObject, RelayError> relay(const QString& type, const std::optional<QJsonObject>& data = std::nullopt,
                                                 bool launch = true, double timeout = 8)
    {
        return RelayClient::relay(type, data, launch, timeout, environment());
    }
};

void answer(QWebSocket& client, const QJsonObject& request) { ScriptedServer::reply(client, request, {{"type", "done"}}); }

} // namespace

TEST(RelayClient, Encode)
{
    EXPECT_EQ(RelayClient::encode("get-status", std::nullopt, std::nullopt), R"({"type":"get-status"})");
    const QJsonObject withAll = QJsonDocument::fromJson(RelayClient::encode("tts-speak", QJsonObject{{"text", "hi"}}, "ID").toUtf8()).object();
    EXPECT_EQ(withAll, (QJsonObject{{"type", "tts-speak"}, {"data", QJsonObject{{"text", "hi"}}}, {"requestId", "ID"}}));
    EXPECT_EQ(RelayClient::encode("a\"b", std::nullopt, std::nullopt), R"({"type":"a\"b"})");
}

TEST(RelayClient, OneExchangeCarriesTheTokenAndAFreshUpperCaseId)
{
    ScriptedServer server;
    server.script = answer;
    ASSERT_TRUE(server.listen());
    writeAppFile(RelayFiles::tokenFileName, kToken + "\n");
    Exchange x;
    const auto reply = x.relay("tts-speak", QJsonObject{{"text", "hi"}, {"token", "mine"}});
    ASSERT_TRUE(reply.has_value()) << reply.error().description().toStdString();
    EXPECT_EQ(reply->value("type"), "done");
    ASSERT_EQ(server.requests.size(), 1);
    const QJsonObject request = server.requests[0];
    EXPECT_EQ(request.value("type"), "tts-speak");
    EXPECT_EQ(request.value("data").toObject(), (QJsonObject{{"text", "hi"}, {"token", QString::fromLatin1(kToken)}}));
    const QString id = request.value("requestId").toString();
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    // No Origin header, the relay subprotocol offered, closed normally.
    EXPECT_EQ(server.origins, QStringList({""}));
    EXPECT_EQ(server.offeredProtocols, QStringList({"quorvel-relay"}));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !server.closeCodes.isEmpty(); }));
    EXPECT_EQ(server.closeCodes, QList<int>({1000}));
    EXPECT_EQ(x.launches, 0);

    // A second call opens a connection of its own with another id.
    ASSERT_TRUE(x.relay("tts-speak").has_value());
    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_NE(server.requests[1].value("requestId"), request.value("requestId"));
    EXPECT_EQ(server.connections, 2);
}

TEST(RelayClient, WithoutTokenFileOrDataTheRequestHasNoData)
{
    ScriptedServer server;
    server.script = answer;
    ASSERT_TRUE(server.listen());
    Exchange x;
    ASSERT_TRUE(x.relay("start-recording").has_value());
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_FALSE(server.requests[0].contains("data"));
}

TEST(RelayClient, ARefusedConnectionIsTriedAgainUntilTheServerListens)
{
    const quint16 port = freePort();
    writeAppFile(RelayFiles::portFileName, QByteArray::number(port));
    ScriptedServer server;
    server.script = answer;
    Exchange x;
    x.fake.afterSleep = [&](double) {
        if (x.fake.sleeps.size() == 2)
            server.listen(port);
    };
    const auto reply = x.relay("tts-speak");
    ASSERT_TRUE(reply.has_value()) << reply.error().description().toStdString();
    expectDelays(x.fake.sleeps, {0.1, 0.15});
    EXPECT_EQ(server.connections, 1);
}

TEST(RelayClient, EveryAttemptRefusedGivesTheLastAttemptsError)
{
    writeAppFile(RelayFiles::portFileName, QByteArray::number(freePort()));
    Exchange x;
    const auto reply = x.relay("tts-speak", std::nullopt, true, 1);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().kind, RelayError::Case::connectionFailed);
    EXPECT_TRUE(reply.error().description().contains("refused", Qt::CaseInsensitive)) << reply.error().description().toStdString();
    expectDelays(x.fake.sleeps, {0.1, 0.15, 0.225, 0.3375, 0.5}); // attempts at 0, .1, .25, .475, .8125
}

TEST(RelayClient, ABinaryProbeReplyCountsAsReachable)
{
    ScriptedServer server;
    server.probeReply = [](QWebSocket& client) { client.sendBinaryMessage("\x01\x02"); };
    server.script = answer;
    ASSERT_TRUE(server.listen());
    Exchange x;
    EXPECT_TRUE(x.relay("tts-speak").has_value());
    EXPECT_TRUE(x.fake.sleeps.isEmpty());
}

TEST(RelayClient, FramesWithoutTheIdAreSkippedTwentyAtMost)
{
    // Skipped frames of every kind, then the reply: with 19 of them it is found; with 20 the
    // call fails and the 21st frame (the reply) is not read.
    auto junk = [](QWebSocket& client, const QJsonObject& request, int i) {
        const QString id = request.value("requestId").toString();
        switch (i % 6) {
        case 0: client.sendTextMessage(R"({"type":"status"})"); break;
        case 1: client.sendTextMessage(R"({"type":"done","requestId":"other"})"); break;
        case 2: client.sendTextMessage("[1,2]"); break;
        case 3: client.sendTextMessage("not json"); break;
        case 4: client.sendBinaryMessage(QJsonDocument(QJsonObject{{"type", "done"}, {"requestId", id}}).toJson()); break;
        case 5: client.sendTextMessage(QString(R"({"type":"done","requestId":"%1"})").arg(id.toLower())); break;
        }
    };
    for (int skipped : {19, 20}) {
        ScriptedServer server;
        server.script = [&](QWebSocket& client, const QJsonObject& request) {
            for (int i = 0; i < skipped; ++i)
                junk(client, request, i);
            ScriptedServer::reply(client, request, {{"type", "done"}, {"mark", "the reply"}});
        };
        ASSERT_TRUE(server.listen());
        Exchange x;
        const auto reply = x.relay("action-list");
        if (skipped == 19) {
            ASSERT_TRUE(reply.has_value()) << reply.error().description().toStdString();
            EXPECT_EQ(reply->value("mark"), "the reply");
        } else {
            ASSERT_FALSE(reply.has_value());
            EXPECT_EQ(reply.error().description(), "Quorvel returned an unrecognized response.");
        }
    }
}

TEST(RelayClient, AnIdDifferingInCaseIsNotTheReply)
{
    ScriptedServer server;
    server.script = [](QWebSocket& client, const QJsonObject& request) {
        const QString id = request.value("requestId").toString();
        client.sendTextMessage(QString(R"({"type":"done","requestId":"%1","mark":"lower"})").arg(id.toLower()));
        client.sendTextMessage(QString(R"({"type":"anything","requestId":"%1","mark":"exact"})").arg(id));
    };
    ASSERT_TRUE(server.listen());
    Exchange x;
    const auto reply = x.relay("action-list");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value("mark"), "exact");
    EXPECT_EQ(reply->value("type"), "anything"); // any type but "error" is a success
}

TEST(RelayClient, ErrorRepliesBecomeTheAppsMessage)
{
    struct Case {
        const char* what;
        QJsonObject reply;
        QString text;
    };
    const QList<Case> cases{
        {"with a message", {{"type", "error"}, {"data", QJsonObject{{"message", "A recording is already in progress."}}}},
         "A recording is already in progress."},
        {"without data", {{"type", "error"}}, "Unknown error"},
        {"a message that is not text", {{"type", "error"}, {"data", QJsonObject{{"message", 3}}}}, "Unknown error"},
        {"data that is not an object", {{"type", "error"}, {"data", QJsonArray{"x"}}}, "Unknown error"},
    };
    for (const Case& c : cases) {
        ScriptedServer server;
        server.script = [&](QWebSocket& client, const QJsonObject& request) { ScriptedServer::reply(client, request, c.reply); };
        ASSERT_TRUE(server.listen());
        Exchange x;
        const auto reply = x.relay("start-recording");
        ASSERT_FALSE(reply.has_value()) << c.what;
        EXPECT_EQ(reply.error().kind, RelayError::Case::serverError) << c.what;
        EXPECT_EQ(reply.error().description(), c.text) << c.what;
        ASSERT_TRUE(TestSupport::waitFor([&] { return !server.closeCodes.isEmpty(); }));
        EXPECT_EQ(server.closeCodes, QList<int>({1000})) << c.what;
    }
}

TEST(RelayClient, ASilentServerIsClosedWith1001AndTheTimeOutText)
{
    ScriptedServer server; // answers the probe, never the request
    ASSERT_TRUE(server.listen());
    Exchange x;
    x.floor = 0.3;
    const auto reply = x.relay("tts-speak", std::nullopt, true, 0.1);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().description(), "Timed out waiting for Quorvel to become reachable.");
    ASSERT_TRUE(TestSupport::waitFor([&] { return !server.closeCodes.isEmpty(); }));
    EXPECT_EQ(server.closeCodes, QList<int>({1001}));
}

TEST(RelayClient, TheReplyWaitIsAtLeastTheFloor)
{
    // A reply that comes after the caller's own time limit but within the floor is taken.
    ScriptedServer server;
    server.script = [](QWebSocket& client, const QJsonObject& request) {
        QTimer::singleShot(300, &client, [&client, request] { answer(client, request); });
    };
    ASSERT_TRUE(server.listen());
    Exchange x;
    x.floor = 10;
    EXPECT_TRUE(x.relay("tts-speak", std::nullopt, true, 0.05).has_value());
}

TEST(RelayClient, NotRunningWithoutLaunchFailsAtOnce)
{
    ScriptedServer server;
    ASSERT_TRUE(server.listen());
    Exchange x;
    x.running = false;
    const auto reply = x.relay("action-list", std::nullopt, false, 3);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().description(), "Quorvel is not running.");
    EXPECT_EQ(x.launches, 0);
    EXPECT_EQ(server.connections, 0);
    EXPECT_TRUE(x.fake.sleeps.isEmpty());

    // With a launch allowed, the launcher's failure is the call's.
    x.launchProblem = AppLauncher::description(AppLauncher::Error::appNotFound);
    const auto launched = x.relay("tts-speak");
    ASSERT_FALSE(launched.has_value());
    EXPECT_EQ(launched.error().description(), "Quorvel is not installed for this user: no desktop entry was found.");
    EXPECT_EQ(x.launches, 1);
    EXPECT_EQ(server.connections, 0);

    // A launch that starts: the port file is read and the exchange goes on.
    x.launchProblem.reset();
    server.script = answer;
    EXPECT_TRUE(x.relay("tts-speak").has_value());
    EXPECT_EQ(x.launches, 2);
}

// Fifty calls that find the app down at the same time start it once: the first launches, the
// others wait for its port file with it.
TEST(RelayClient, CallsThatFindTheAppDownTogetherLaunchItOnce)
{
    ScriptedServer server;
    server.script = answer;
    ASSERT_TRUE(server.listen());
    const QByteArray portFile = QByteArray::number(server.port());
    QFile::remove(RelayFiles::portFilePath()); // the app is down: no port file yet
    writeAppFile(RelayFiles::tokenFileName, kToken);
    std::atomic<int> launches = 0;
    auto up = std::make_shared<std::atomic<bool>>(false);
    RelayClient::Dependencies environment;
    environment.timing = RelayTiming::live();
    environment.isAppRunning = [up] { return up->load(); };
    environment.launchApp = [&launches, up, portFile]() -> std::optional<QString> {
        ++launches;
        // The app takes a while to come up and write its port file.
        std::thread([up, portFile] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            writeAppFile(RelayFiles::portFileName, portFile);
            *up = true;
        }).detach();
        return std::nullopt;
    };
    constexpr int kCalls = 50;
    std::atomic<int> answered = 0, done = 0;
    std::vector<std::thread> calls;
    for (int i = 0; i < kCalls; ++i)
        calls.emplace_back([&] {
            if (RelayClient::relay("tts-speak", QJsonObject{{"text", "hi"}}, true, 20, environment))
                ++answered;
            ++done;
        });
    // The scripted server answers on this thread.
    EXPECT_TRUE(TestSupport::waitFor([&] { return done.load() == kCalls && up->load(); }, std::chrono::seconds(120)));
    for (std::thread& t : calls)
        t.join();
    EXPECT_EQ(launches.load(), 1);
    EXPECT_EQ(answered.load(), kCalls);
}

TEST(RelayClient, AnAppItLaunchedHasTimeToStartBeyondTheCallsTimeout)
{
    // A busy machine: the launched app writes its port file 12 s later, and listens 3 s after
    // that; the call's own timeout is 8 s.
    QFile::remove(RelayFiles::dataFolder() + QLatin1Char('/') + QLatin1String(RelayFiles::portFileName));
    const quint16 port = freePort();
    ScriptedServer server;
    server.script = answer;
    Exchange x;
    x.running = false;
    x.fake.afterSleep = [&](double now) {
        if (now >= 12 && now < 15)
            writeAppFile(RelayFiles::portFileName, QByteArray::number(port));
        else if (now >= 15 && server.port() == 0)
            server.listen(port);
    };
    const auto reply = x.relay("tts-speak");
    ASSERT_TRUE(reply.has_value()) << reply.error().description().toStdString();
    EXPECT_EQ(x.launches, 1);
    EXPECT_EQ(server.connections, 1);

    // Without a launch, the call's timeout holds: a running app that wrote no port file.
    QFile::remove(RelayFiles::dataFolder() + QLatin1Char('/') + QLatin1String(RelayFiles::portFileName));
    Exchange running;
    const auto missing = running.relay("tts-speak");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, RelayError::Case::portFileNotFound);
    EXPECT_LT(running.fake.now, 9);
    // Nor does a launched app wait for ever.
    Exchange never;
    never.running = false;
    const auto gone = never.relay("tts-speak");
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().kind, RelayError::Case::portFileNotFound);
    EXPECT_GE(never.fake.now, RelayClient::launchWaitFloor);
    EXPECT_LT(never.fake.now, RelayClient::launchWaitFloor + 1);
}

// An app that ended leaves its port file behind, naming a port nothing listens on any more. The
// app the relay starts listens elsewhere (a port the system picked) and writes its own file a
// little later: the relay follows the file, not the port it read first.
TEST(RelayClient, AStalePortFileGivesWayToTheLaunchedAppsOwn)
{
    writeAppFile(RelayFiles::portFileName, QByteArray::number(freePort()));
    const quint16 port = freePort();
    ScriptedServer server;
    server.script = answer;
    Exchange x;
    x.running = false;
    x.fake.afterSleep = [&](double now) {
        if (now >= 4 && server.port() == 0) {
            server.listen(port);
            writeAppFile(RelayFiles::portFileName, QByteArray::number(port));
        }
    };
    const auto reply = x.relay("tts-speak");
    ASSERT_TRUE(reply.has_value()) << reply.error().description().toStdString();
    EXPECT_EQ(x.launches, 1);
    EXPECT_EQ(server.connections, 1);
}

TEST(RelayClient, ATokenIsSentOnlyToAServerOfThisUser)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    // A program of another user holds the port named by a stale port file.
    const quint16 port = freePort();
    writeAppFile(RelayFiles::portFileName, QByteArray::number(port));
    writeAppFile(RelayFiles::tokenFileName, kToken);
    QProcess listener;
    listener.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", TestSupport::binary("quorvel-test-ws-listener"),
                               QString::number(port), "20"});
    ASSERT_TRUE(listener.waitForStarted(10000));
    ASSERT_TRUE(TestSupport::waitFor([&] { return listener.canReadLine() || listener.state() == QProcess::NotRunning; },
                                     std::chrono::seconds(20)));
    ASSERT_EQ(listener.readLine().trimmed(), "listening");
    Exchange x;
    const auto reply = x.relay("start-recording");
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().kind, RelayError::Case::portHeldByOtherUser);
    EXPECT_EQ(reply.error().description(), "Quorvel's WebSocket port is held by another user's program; nothing was sent.");
    listener.kill();
    listener.waitForFinished(5000);
    const QByteArray seen = listener.readAllStandardOutput();
    EXPECT_TRUE(seen.contains("get-status")); // it was reached ...
    EXPECT_FALSE(seen.contains(kToken));      // ... and got nothing but the probe
    EXPECT_FALSE(seen.contains("start-recording"));
}

// A stand-in app in a process of its own, launched the way the relay launches the app: it
// writes its port file and listens; killed, it leaves that file behind. An app that died after
// it came up is launched again by the next call at once, and calls that find it dead together
// still launch it once.
TEST(RelayClient, AnAppThatDiedIsLaunchedAgainAtOnce)
{
    writeAppFile(RelayFiles::tokenFileName, kToken);
    std::mutex lock;
    qint64 pid = 0; // of the stand-in launched last
    std::atomic<int> launches = 0;
    auto alive = [](qint64 p) { return p > 0 && ::kill(pid_t(p), 0) == 0; };
    RelayClient::Dependencies environment;
    environment.timing = RelayTiming::live();
    environment.isAppRunning = [&] {
        std::lock_guard guard(lock);
        return alive(pid);
    };
    environment.launchApp = [&]() -> std::optional<QString> {
        ++launches;
        const quint16 port = freePort();
        writeAppFile(RelayFiles::portFileName, QByteArray::number(port));
        QProcess app;
        app.setProgram(TestSupport::binary(QStringLiteral("quorvel-test-ws-listener")));
        app.setArguments({QString::number(port), QStringLiteral("120")});
        app.setStandardOutputFile(QProcess::nullDevice());
        qint64 started = 0;
        if (!app.startDetached(&started))
            return QStringLiteral("the stand-in did not start");
        std::lock_guard guard(lock);
        pid = started;
        return std::nullopt;
    };
    auto killApp = [&] {
        std::lock_guard guard(lock);
        ::kill(pid_t(pid), SIGKILL);
        return TestSupport::waitFor([&] { return !alive(pid); }, std::chrono::seconds(20));
    };
    auto call = [&] { return RelayClient::relay("tts-speak", QJsonObject{{"text", "hi"}}, true, 8, environment); };

    const auto first = call();
    ASSERT_TRUE(first.has_value()) << first.error().description().toStdString();
    ASSERT_EQ(launches.load(), 1);
    ASSERT_TRUE(killApp());

    // Well within the launch's wait: the stale port file names a port nothing listens on.
    QElapsedTimer clock;
    clock.start();
    const auto again = call();
    ASSERT_TRUE(again.has_value()) << again.error().description().toStdString();
    EXPECT_EQ(launches.load(), 2);
    EXPECT_LT(clock.elapsed(), 15000) << "the call waited for the dead app";
    ASSERT_TRUE(killApp());

    constexpr int kCalls = 20;
    std::atomic<int> answered = 0;
    std::vector<std::thread> calls;
    for (int i = 0; i < kCalls; ++i)
        calls.emplace_back([&] {
            if (call())
                ++answered;
        });
    for (std::thread& t : calls)
        t.join();
    EXPECT_EQ(launches.load(), 3);
    EXPECT_EQ(answered.load(), kCalls);
    killApp();
}

// A connection that fails says what the user can do about it.
TEST(RelayClient, AFailedConnectionSaysWhatToDo)
{
    const RelayError refused = RelayError::of(RelayError::Case::connectionFailed, QStringLiteral("Connection refused"));
    EXPECT_EQ(refused.description(), "Quorvel did not answer (Connection refused). Open Quorvel, or wait until it has started, and try again.");
}

TEST(AppLauncher, TheDesktopEntrysExecLine)
{
    struct Case {
        const char* exec;
        QStringList arguments;
    };
    for (const Case& c : {Case{"/opt/q/bin/quorvel", {"/opt/q/bin/quorvel"}}, Case{"/opt/q/bin/quorvel %U", {"/opt/q/bin/quorvel"}},
                          Case{"quorvel --flag %f", {"quorvel", "--flag"}},
                          Case{R"("/path with space/quorvel" --a)", {"/path with space/quorvel", "--a"}},
                          Case{R"("/q/\"x\"/quorvel")", {R"(/q/"x"/quorvel)"}}, Case{"run 100%%", {"run", "100%"}},
                          Case{R"("/my\sdir/quorvel")", {"/my dir/quorvel"}}, Case{"", {}}})
        EXPECT_EQ(AppLauncher::execArguments(c.exec), c.arguments) << c.exec;
}

TEST(AppLauncher, FindsTheEntryInTheXdgApplicationFolders)
{
    QTemporaryDir home, system;
    const EnvGuard dataHome("XDG_DATA_HOME"), dataDirs("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_DATA_DIRS", ("/nonexistent:" + system.path()).toUtf8());
    EXPECT_EQ(AppLauncher::findDesktopEntry(), std::nullopt);
    EXPECT_EQ(AppLauncher::launch().error(), AppLauncher::Error::appNotFound);

    QDir(system.path()).mkpath("applications");
    const QString systemEntry = system.filePath("applications/com.halcyra.app.desktop");
    QFile f(systemEntry);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nName=Quorvel\n# Exec=/not/this\nExec=/usr/bin/quorvel %U\n\n[Desktop Action Read]\nExec=/usr/bin/quorvel --read\n");
    f.close();
    EXPECT_EQ(AppLauncher::findDesktopEntry(), systemEntry);
    EXPECT_EQ(AppLauncher::execLine(systemEntry), "/usr/bin/quorvel %U");

    QDir(home.path()).mkpath("applications");
    QFile user(home.filePath("applications/quorvel.desktop"));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("[Desktop Entry]\nExec=/home/q/quorvel\n");
    user.close();
    EXPECT_EQ(AppLauncher::findDesktopEntry(), home.filePath("applications/quorvel.desktop")); // the user's comes first
}

TEST(AppLauncher, StartsTheExecLineDetachedWithTheBackgroundFlag)
{
    QTemporaryDir home;
    const EnvGuard dataHome("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QDir(home.path()).mkpath("applications");
    const QString marker = home.filePath("started");
    QFile script(home.filePath("fake-app"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.partial' && mv '%1.partial' '%1'\n").arg(marker).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile entry(home.filePath("applications/quorvel.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(QString("[Desktop Entry]\nType=Application\nExec=%1 --from-entry %U\n").arg(script.fileName()).toUtf8());
    entry.close();
    EXPECT_TRUE(AppLauncher::launch().has_value());
    ASSERT_TRUE(TestSupport::waitFor([&] { return QFile::exists(marker); }, std::chrono::seconds(20)));
    QFile out(marker);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), "--from-entry\n--background\n");
}
