// The app as a whole process: one instance on the session bus, later launches forward to it.

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

#include "AnotherAppProcess.h"
#include "Platform/AppInstanceService.h"
#include "RunningApp.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {
/// A second launch with `arguments`: its exit code (-1 when it crashed or hung) and standard error.
std::pair<int, QString> launchAgain(const QStringList& arguments, const QString& platform = "offscreen")
{
    QProcess second;
    second.setProcessEnvironment(appEnvironment(platform));
    second.start(TestSupport::binary("quorvel"), arguments);
    if (!second.waitForFinished(20000)) {
        second.kill();
        return {-1, "did not finish"};
    }
    const int code = second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    return {code, QString::fromUtf8(second.readAllStandardError())};
}

/// A call of the app's D-Bus method `name` with one argument.
QDBusMessage appMethod(const QString& name, const QVariant& argument)
{
    QDBusMessage call = QDBusMessage::createMethodCall("com.halcyra.app", "/com/halcyra/app", "com.halcyra.app", name);
    call.setArguments({argument});
    return call;
}
}

TEST(SingleInstance, SecondLaunchForwardsTheDebugConsoleLink)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    RunningApp app;
    ASSERT_TRUE(app.waitForOutput("starting")) << app.output.toStdString();
    EXPECT_FALSE(app.output.contains("Opened window debug-console"));

    const auto [code, error] = launchAgain({"halcyra://debug-console"});
    EXPECT_EQ(code, 0) << error.toStdString(); // a normal exit
    EXPECT_TRUE(app.waitForOutput("Opened window debug-console", 10s)) << app.output.toStdString();

    // An unknown link is refused, and the refusal reaches the second launch as a failure.
    const auto [refusedCode, refusal] = launchAgain({"halcyra://no-such-place"});
    EXPECT_EQ(refusedCode, 1);
    EXPECT_TRUE(refusal.contains("Unknown app link")) << refusal.toStdString();
}

TEST(SingleInstance, ReadSelectionWithNothingSelectedIsRefused)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    RunningApp app;
    ASSERT_TRUE(app.waitForOutput("starting")) << app.output.toStdString();
    const auto [code, error] = launchAgain({"--read-selection"});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(error.contains("No text selected")) << error.toStdString();
    app.waitForOutput("never", std::chrono::milliseconds(300));
    EXPECT_FALSE(app.output.contains("Read Selection invoked"));
}

TEST(SingleInstance, ReadSelectionReadsWhatAnotherAppHasSelected)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    // Started in the background: a main window mapped late on a busy machine would take the
    // focus from the other app and become the app whose selection is read.
    RunningApp app("xcb", {"--background"});
    ASSERT_TRUE(app.waitForOutput("starting")) << app.output.toStdString();
    AnotherAppProcess other;
    ASSERT_TRUE(other.start(appEnvironment("xcb"))) << other.error().toStdString();
    other.command("set line " + AnotherAppProcess::quoted("Read this aloud"));
    other.command("focus line");
    other.command("select line 0 9");
    TestSupport::pump(std::chrono::milliseconds(300));

    const auto [code, error] = launchAgain({"--read-selection"});
    ASSERT_TRUE(app.waitForOutput("[Services] Read Selection invoked with 9 characters")) << app.output.toStdString();
    // The system voice takes the selection: the caller is told of no problem.
    EXPECT_EQ(code, 0) << error.toStdString();
    EXPECT_FALSE(error.contains("Reading aloud is not available")) << error.toStdString();
    other.stop();
}

TEST(SingleInstance, ABackgroundStartShowsNoWindow)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    // Once the app's main thread answers on the bus its launch has run; a window it showed is
    // then on the way. (Stopping a recording that isn't running changes nothing.)
    auto launched = [](RunningApp& app) {
        if (!app.waitForOutput("starting"))
            return false;
        QProcess call;
        call.start("dbus-send", {"--session", "--print-reply", "--dest=com.halcyra.app", "/com/halcyra/app",
                                 "com.halcyra.app.StopMeetingRecording"});
        return call.waitForFinished(30000) && call.readAllStandardError().contains("Nothing is currently recording");
    };
    auto windowOf = [](RunningApp& app) { return X11FrontApp::forPid(app.process.processId()).has_value(); };
    {
        RunningApp shown("xcb");
        ASSERT_TRUE(launched(shown)) << shown.output.toStdString();
        EXPECT_TRUE(TestSupport::waitFor([&] { return windowOf(shown); }, 15s)); // the check sees a window when there is one
    }
    RunningApp background("xcb", {"--background"});
    ASSERT_TRUE(launched(background)) << background.output.toStdString();
    EXPECT_FALSE(TestSupport::waitFor([&] { return windowOf(background); }, 3s));
}

// A flag that asks a running app for one thing, with no app running, says so and ends: it
// does not become the app.
TEST(SingleInstance, OneShotFlagsWithoutARunningAppFailAndEnd)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    const QList<QStringList> flags = {{"--stop-meeting-recording"}, {"--start-meeting-recording"}, {"--read-text-aloud", "Hello"},
                                      {"--read-selection"}};
    for (const QStringList& arguments : flags) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const auto [code, error] = launchAgain(arguments);
        EXPECT_EQ(code, 1) << error.toStdString();
        EXPECT_TRUE(error.contains("Quorvel is not running")) << error.toStdString();
    }
}

// The commands a desktop's own shortcuts run (and the other one-shot flags) are one call on the
// session bus: they never connect to the display. On KDE each new Wayland client of ours held
// the whole desktop while KWin read our program file (see main), so a connection here is a
// fault even where it would be answered. The display is a socket of the test's that counts
// who connects and never answers: a command that connected would also hang on it.
TEST(SingleInstance, OneShotCommandsNeverConnectToTheDisplay)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QLocalServer display;
    ASSERT_TRUE(display.listen(folder.filePath(QStringLiteral("wayland-0")))) << display.errorString().toStdString();
    int connections = 0;
    QObject::connect(&display, &QLocalServer::newConnection, [&] {
        while (display.nextPendingConnection())
            ++connections;
    });
    QProcessEnvironment env = appEnvironment(QStringLiteral("wayland"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), display.fullServerName());
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.remove(QStringLiteral("DISPLAY"));
    const QList<QStringList> commands = {{"--toggle-dictation"}, {"--dictation-key-down"}, {"--dictation-key-up"}, {"--read-selection"},
                                         {"--read-text-aloud", "Hello"}, {"--start-meeting-recording"}, {"--stop-meeting-recording"}};
    for (const QStringList& arguments : commands) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess command;
        command.setProcessEnvironment(env);
        command.start(TestSupport::binary("quorvel"), arguments);
        const bool ended = TestSupport::waitFor([&] { return connections > 0 || command.state() == QProcess::NotRunning; }, 20s);
        EXPECT_EQ(connections, 0) << "the command connected to the display";
        if (command.state() != QProcess::NotRunning) {
            command.kill();
            command.waitForFinished(5000);
        }
        EXPECT_TRUE(ended) << "the command did not end";
        EXPECT_EQ(command.exitCode(), 1);
        EXPECT_TRUE(command.readAllStandardError().contains("Quorvel is not running"));
        connections = 0;
    }
}

namespace {
/// The most memory the process has held at once so far (VmHWM), in kB.
qint64 peakMemoryKB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
}

// A huge text over D-Bus is refused by its length before the app does anything with it: the
// app holds no copy of its own of the text (its peak memory grows no further than when the same
// text goes to a method the app does not have, which is refused without reaching the app's
// code), and the call behind it is answered.
TEST(SingleInstance, AHugeReadTextAloudDoesNotHoldTheApp)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    RunningApp app;
    ASSERT_TRUE(app.waitForOutput("starting")) << app.output.toStdString();
    // A connection of its own: calls go through the bus like another program's.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("huge-text-caller"));
    ASSERT_TRUE(bus.isConnected());
    auto method = [](const QString& name, const QString& argument) { return appMethod(name, argument); };
    // The app is up once its main thread answers.
    ASSERT_EQ(bus.call(method("OpenURL", "halcyra://warm-up"), QDBus::Block, 30000).type(), QDBusMessage::ErrorMessage);

    const qsizetype size = 20 * 1000 * 1000;
    const QString huge(size, QLatin1Char('a'));
    // The huge call, then a small one behind it: the huge one's answer once the small one has its own.
    auto send = [&](const QString& name) -> QString {
        QDBusPendingCall hugeCall = bus.asyncCall(method(name, huge), 120000);
        const QDBusMessage answer = bus.call(method("OpenURL", "halcyra://after"), QDBus::Block, 120000);
        EXPECT_TRUE(answer.errorMessage().contains("Unknown app link")) << name.toStdString() << ": " << answer.errorMessage().toStdString();
        hugeCall.waitForFinished();
        return hugeCall.error().message();
    };
    const qint64 pid = app.process.processId();
    send("NoSuchMethod");
    const qint64 reference = peakMemoryKB(pid);
    ASSERT_GT(reference, 0);
    for (const QString& name : {QStringLiteral("ReadTextAloud"), QStringLiteral("ReadSelection")}) {
        const QString error = send(name);
        EXPECT_TRUE(error.contains("too long")) << name.toStdString() << ": " << error.toStdString();
        const qint64 peak = peakMemoryKB(pid);
        // A copy of the text would be at least its size again (20 MB); a quarter of it is slack
        // for the allocator.
        EXPECT_LT(peak - reference, size / 4 / 1024)
            << name.toStdString() << ": the app's peak memory grew by " << (peak - reference) << " kB more with the text";
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("huge-text-caller"));
}

// Every D-Bus method that takes a text to read refuses the same texts in the same words, and a
// dictation toggle refuses a launch time no command can have had.
TEST(SingleInstance, TheEntryPointsRefuseWhatTheyCannotMean)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    RunningApp app;
    ASSERT_TRUE(app.waitForOutput("starting")) << app.output.toStdString();
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("entry-point-caller"));
    ASSERT_TRUE(bus.isConnected());
    auto call = [&](const QString& name, const QVariant& argument) { return bus.call(appMethod(name, argument), QDBus::Block, 60000); };
    const QString tooLong = "The text is too long to read aloud at once (500001 characters; at most 500000).";
    const QString notATime = " is not a time the command can have been started at (milliseconds since boot, at most now).";
    const qint64 inAnHour = AppInstanceService::sinceBootMs().value_or(0) + 3600 * 1000;
    struct Case {
        const char* method;
        QVariant argument;
        QString error;
    };
    const QList<Case> cases{
        {"ReadTextAloud", QString(500001, QLatin1Char('a')), tooLong},
        {"ReadSelection", QString(500001, QLatin1Char('a')), tooLong},
        {"ReadTextAloud", QString("   "), "Text is empty"},
        {"ReadSelection", QString(" \n\t "), "Text is empty"},
        {"ToggleDictationAt", qlonglong(-1), "-1" + notATime},
        {"ToggleDictationAt", qlonglong(std::numeric_limits<qint64>::min()), QString::number(std::numeric_limits<qint64>::min()) + notATime},
        {"ToggleDictationAt", qlonglong(std::numeric_limits<qint64>::max()), QString::number(std::numeric_limits<qint64>::max()) + notATime},
        {"ToggleDictationAt", qlonglong(inAnHour), QString::number(inAnHour) + notATime},
    };
    for (const Case& c : cases) {
        const QDBusMessage reply = call(c.method, c.argument);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.method;
        EXPECT_EQ(reply.errorMessage(), c.error) << c.method;
    }
    // Nothing of it started a reading or a dictation.
    EXPECT_FALSE(app.output.contains("Read Selection invoked")) << app.output.toStdString();
    EXPECT_FALSE(app.output.contains("Toggle: Starting dictation")) << app.output.toStdString();
    QDBusConnection::disconnectFromBus(QStringLiteral("entry-point-caller"));
}

// A link of 100 kB is refused without being repeated whole, to the caller or to the log.
TEST(SingleInstance, ALongLinkIsNotEchoed)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    RunningApp app;
    ASSERT_TRUE(app.waitForOutput("starting")) << app.output.toStdString();
    const QString link = "halcyra://unknown/" + QString(100 * 1000, QLatin1Char('x'));
    const auto [code, error] = launchAgain({link});
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(error.contains("Unknown app link")) << error.left(200).toStdString();
    EXPECT_LT(error.size(), 400) << "the refusal repeats the link";
    app.waitForOutput("never", std::chrono::milliseconds(300));
    EXPECT_FALSE(app.output.contains(QString(200, QLatin1Char('x')).toUtf8()));
}
