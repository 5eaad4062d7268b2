// Spoken commands: the phrase table, and the actions against real pieces (a PulseAudio null
// sink of the test's own, a backlight folder, .desktop files and windows under Xvfb).

#include "AnotherAppProcess.h"
#include "Base/DebugConsole.h"
#include "GtkFieldProcess.h"
#include "Heartbeat.h"
#include "Platform/DesktopApps.h"
#include "Platform/X11FrontApp.h"
#include "System/CommandModeHandler.h"
#include "SilentSoundServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "HeldXServer.h"

namespace {
using Kind = CommandModeHandler::Action::Kind;
using Action = CommandModeHandler::Action;

Action act(Kind kind, bool flag = false, int level = 0, QString app = {})
{
    Action a;
    a.kind = kind;
    a.flag = flag;
    a.level = level;
    a.appName = std::move(app);
    return a;
}
Action shortcut(int keyCode, quint64 flags)
{
    Action a;
    a.kind = Kind::shortcut;
    a.keyCode = keyCode;
    a.flags = flags;
    return a;
}
Action other(Kind kind, int keyCode, quint64 flags)
{
    Action a = shortcut(keyCode, flags);
    a.kind = kind;
    return a;
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
}

TEST(CommandModeHandlerParse, PhrasesBecomeActions)
{
    const struct {
        const char* text;
        Action expected;
    } cases[] = {
        {"  Open Safari ", act(Kind::openApp, false, 0, QStringLiteral("safari"))},
        {"switch to mail", act(Kind::switchToApp, false, 0, QStringLiteral("mail"))},
        {"close window", shortcut(13, 0x100000)},
        {"close tab", shortcut(13, 0x100000)},
        {"close mail", act(Kind::closeApp, false, 0, QStringLiteral("mail"))},
        {"set volume to 50", act(Kind::setVolume, false, 50)},
        {"volume 150%", act(Kind::setVolume, false, 100)},
        {"volume up", act(Kind::adjustVolume, true)},
        {"turn down the volume", act(Kind::adjustVolume, false)},
        {"louder", act(Kind::adjustVolume, true)},
        // Brightness phrases reach the brightness rules even with "turn up".
        {"turn up the brightness", act(Kind::adjustBrightness, true)},
        {"turn down the screen", act(Kind::adjustBrightness, false)},
        {"unmute sound", act(Kind::setMuted, false)},
        {"mute sound", act(Kind::setMuted, true)},
        {"mute", act(Kind::setMuted, true)},
        {"mute the music", act(Kind::unknown)},
        {"brightness 50", act(Kind::unknown)},
        {"set brightness to 50", act(Kind::setBrightness, false, 50)},
        {"dimmer", act(Kind::adjustBrightness, false)},
        {"skip", act(Kind::nextTrack)},
        {"go back", act(Kind::previousTrack)},
        {"play", act(Kind::playPause)},
        {"turn off do not disturb", act(Kind::setDoNotDisturb, false)},
        {"dnd off", act(Kind::setDoNotDisturb, false)},
        {"do not disturb", act(Kind::setDoNotDisturb, true)},
        {"focus on", act(Kind::setDoNotDisturb, true)},
        {"copy that", shortcut(8, 0x100000)},
        {"copying", act(Kind::unknown)},
        {"redo", shortcut(6, 0x120000)},
        {"screenshot", other(Kind::screenshot, 20, 0x120000)},
        {"lock screen", other(Kind::lockScreen, 12, 0x140000)},
        {"sleep", other(Kind::sleepDisplay, 0, 0)},
        {"sleepy", act(Kind::unknown)},
        {"", act(Kind::unknown)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CommandModeHandler::parse(QString::fromUtf8(c.text)), c.expected);
    }
    EXPECT_EQ(CommandModeHandler::parseVolumeLevel(QStringLiteral("volume at 99999999999999")), std::nullopt);
    EXPECT_EQ(CommandModeHandler::parseVolumeLevel(QStringLiteral("30 % volume")), 30);
}

TEST(CommandModeHandlerParse, AppScoresPreferExactShortSystemEntries)
{
    EXPECT_EQ(CommandModeHandler::scoreCandidate(QStringLiteral("Notes"), QStringLiteral("/usr/share/applications/notes.desktop"), QStringLiteral("notes")), 165);
    EXPECT_EQ(CommandModeHandler::scoreCandidate(QStringLiteral("Notes Pro"), QStringLiteral("/usr/share/applications/pro.desktop"), QStringLiteral("Notes")), 111);
    EXPECT_EQ(CommandModeHandler::scoreCandidate(QStringLiteral("Xcode"), QStringLiteral("/home/u/.local/share/applications/x.desktop"), QStringLiteral("code")), 25 + 45);
    EXPECT_EQ(CommandModeHandler::scoreCandidate(QStringLiteral("Mail"), QString(), QStringLiteral("it's")), 0);
    EXPECT_EQ(DesktopApps::splitExec(QStringLiteral("\"/opt/My App/run\" --flag %U 100%% \"a \\\"b\\\"\"")),
              (QStringList{QStringLiteral("/opt/My App/run"), QStringLiteral("--flag"), QStringLiteral("100%"), QStringLiteral("a \"b\"")}));
}

TEST(CommandModeHandlerActions, VolumeAndMuteChangeTheSink)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    const QString sink = QStringLiteral("quorvel_command_test_%1").arg(QCoreApplication::applicationPid());
    const QString module = run(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                                         QStringLiteral("sink_name=") + sink});
    ASSERT_FALSE(module.isEmpty());
    CommandModeDependencies env;
    env.sink = sink;
    CommandModeHandler handler(env);
    const auto command = [&](const char* text) {
        std::optional<bool> ok;
        handler.processCommand(QString::fromUtf8(text), [&](bool r) { ok = r; });
        TestSupport::waitFor([&] { return ok.has_value(); }, std::chrono::seconds(20));
        return ok.value_or(false);
    };
    EXPECT_TRUE(command("Set volume to 50"));
    EXPECT_EQ(handler.currentVolume(), 50);
    EXPECT_TRUE(command("volume up"));
    EXPECT_EQ(handler.currentVolume(), 60);
    EXPECT_TRUE(command("turn down the volume"));
    EXPECT_EQ(handler.currentVolume(), 50);
    EXPECT_TRUE(command("volume 150%"));
    EXPECT_EQ(handler.currentVolume(), 100);
    EXPECT_TRUE(command("louder"));
    EXPECT_EQ(handler.currentVolume(), 100); // never past 100
    EXPECT_TRUE(command("mute"));
    EXPECT_EQ(run(QStringLiteral("pactl"), {QStringLiteral("get-sink-mute"), sink}), QStringLiteral("Mute: yes"));
    EXPECT_TRUE(command("unmute sound"));
    EXPECT_EQ(run(QStringLiteral("pactl"), {QStringLiteral("get-sink-mute"), sink}), QStringLiteral("Mute: no"));
    run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module});

    CommandModeDependencies missing;
    missing.sink = QStringLiteral("no_such_sink_here");
    CommandModeHandler broken(missing);
    EXPECT_FALSE(broken.setVolume(30));
    EXPECT_FALSE(broken.adjustVolume(true));
}

// A volume command asks the sound server through pactl: with a server that takes the connection
// and never answers, the command fails once pactl's time is up, and the main thread goes on
// meanwhile. Commands asked meanwhile run after it, in order.
TEST(CommandModeHandlerActions, AStuckSoundServerFailsTheVolumeCommandNotTheMainThread)
{
    SilentSoundServer silent;
    ASSERT_TRUE(silent.listen());
    std::optional<bool> desktopState;
    CommandModeDependencies env;
    env.sink = QStringLiteral("@DEFAULT_SINK@");
    env.setDoNotDisturb = [&](bool enabled) -> std::optional<bool> {
        desktopState = enabled;
        return true;
    };
    CommandModeHandler handler(env);
    QStringList answers;
    TestSupport::Heartbeat heartbeat(20);
    QElapsedTimer timer;
    timer.start();
    handler.processCommand(QStringLiteral("set volume to 40"), [&](bool r) { answers << QStringLiteral("volume %1").arg(r); });
    handler.processCommand(QStringLiteral("do not disturb"), [&](bool r) { answers << QStringLiteral("dnd %1").arg(r); });
    EXPECT_LT(timer.elapsed(), 500) << "the command waited for the sound server";
    ASSERT_TRUE(TestSupport::waitFor([&] { return answers.size() == 2; }, std::chrono::seconds(30)));
    const qint64 waited = timer.elapsed();
    EXPECT_EQ(answers, QStringList({"volume 0", "dnd 1"}));
    EXPECT_EQ(desktopState, true);
    EXPECT_GT(heartbeat.beats, int(waited / 20 / 4)) << heartbeat.beats << " beats in " << waited << " ms";
}

TEST(CommandModeHandlerActions, BrightnessWritesTheBacklight)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("panel0"));
    const auto write = [&](const QString& name, const QByteArray& value) {
        QFile f(root.filePath(QStringLiteral("panel0/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(value);
    };
    const auto read = [&] {
        QFile f(root.filePath(QStringLiteral("panel0/brightness")));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : -1;
    };
    write(QStringLiteral("max_brightness"), "200\n");
    write(QStringLiteral("brightness"), "100\n");
    CommandModeDependencies env;
    env.backlightRoot = root.path();
    CommandModeHandler handler(env);
    std::optional<bool> ok;
    handler.processCommand(QStringLiteral("turn up the brightness"), [&](bool r) { ok = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return ok.has_value(); }));
    EXPECT_EQ(ok, true);
    EXPECT_EQ(read(), 120);
    ok.reset();
    handler.processCommand(QStringLiteral("set brightness to 25"), [&](bool r) { ok = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return ok.has_value(); }));
    EXPECT_EQ(ok, true);
    EXPECT_EQ(read(), 50);

    CommandModeDependencies none;
    none.backlightRoot = root.filePath(QStringLiteral("missing"));
    EXPECT_FALSE(CommandModeHandler(none).adjustBrightness(true));
}

TEST(CommandModeHandlerActions, DoNotDisturbSetsTheRequestedStateAndReportsIt)
{
    std::optional<bool> desktopState = false;
    CommandModeDependencies env;
    env.setDoNotDisturb = [&](bool enabled) -> std::optional<bool> {
        desktopState = enabled;
        return true;
    };
    CommandModeHandler handler(env);
    QList<bool> answers;
    handler.processCommand(QStringLiteral("do not disturb"), [&](bool r) { answers << r; });
    handler.processCommand(QStringLiteral("do not disturb"), [&](bool r) { answers << r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, QList<bool>({true, true}));
    EXPECT_EQ(desktopState, true); // asked twice, still on: no blind toggle
    handler.processCommand(QStringLiteral("dnd off"), [&](bool r) { answers << r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return answers.size() == 3; }));
    EXPECT_EQ(desktopState, false);

    CommandModeDependencies unavailable;
    unavailable.setDoNotDisturb = [](bool) -> std::optional<bool> { return std::nullopt; };
    EXPECT_FALSE(CommandModeHandler(unavailable).setDoNotDisturb(true));
    CommandModeDependencies refused;
    refused.setDoNotDisturb = [](bool) -> std::optional<bool> { return false; };
    EXPECT_FALSE(CommandModeHandler(refused).setDoNotDisturb(true));
}

TEST(CommandModeHandlerActions, MediaWithoutAPlayerFailsAndUnknownCommandsAreLogged)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    CommandModeHandler handler;
    std::optional<bool> ok;
    handler.processCommand(QStringLiteral("next song"), [&](bool r) { ok = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return ok.has_value(); }));
    EXPECT_EQ(ok, false);
    handler.processCommand(QStringLiteral("sleepy"), [&](bool r) { ok = r; });
    EXPECT_EQ(ok, false);
    TestSupport::waitFor([] { return !DebugConsole::shared().hasPendingPublication() && !DebugConsole::shared().logs().isEmpty(); });
    const auto& logs = DebugConsole::shared().logs();
    ASSERT_FALSE(logs.isEmpty());
    EXPECT_EQ(logs.last().message, QStringLiteral("Unknown command (6 characters)"));
    EXPECT_EQ(logs.last().category, QStringLiteral("Command"));
}

TEST(CommandModeHandlerApps, DesktopFilesAreFoundLaunchedSwitchedAndClosedByExactName)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QTemporaryDir data;
    QDir(data.path()).mkpath(QStringLiteral("applications"));
    QFile desktop(data.filePath(QStringLiteral("applications/org.quorvel.TestAnotherApp.desktop")));
    ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
    // The helper quits when its standard input ends, so give it one that stays open a while.
    desktop.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Quorvel Test Another App\n"
                                 "Exec=/bin/sh -c \"sleep 60 | '%1'\"\n")
                      .arg(TestSupport::binary(QStringLiteral("quorvel-test-another-app")))
                      .toUtf8());
    desktop.close();
    const QByteArray oldHome = qgetenv("XDG_DATA_HOME");
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qputenv("XDG_DATA_DIRS", QByteArray("/nonexistent"));
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_DATA_HOME", oldHome);
        qputenv("XDG_DATA_DIRS", oldDirs);
    });

    const auto helperWindows = [] {
        int n = 0;
        for (const auto& w : DesktopApps::runningWindows())
            n += w.name == QLatin1String("quorvel-test-another-app");
        return n;
    };
    CommandModeHandler handler;
    std::optional<bool> ok;
    handler.processCommand(QStringLiteral("open another app"), [&](bool r) { ok = r; });
    EXPECT_EQ(ok, true);
    ASSERT_TRUE(TestSupport::waitFor([&] { return helperWindows() == 1; }, std::chrono::seconds(10)));

    handler.processCommand(QStringLiteral("open no such program"), [&](bool r) { ok = r; });
    EXPECT_EQ(ok, false);
    // Switching and closing ask the X server off the main thread: their answers come later.
    const auto answer = [&](const QString& command) {
        ok.reset();
        handler.processCommand(command, [&](bool r) { ok = r; });
        EXPECT_TRUE(TestSupport::waitFor([&] { return ok.has_value(); }, std::chrono::seconds(10))) << command.toStdString();
        return ok;
    };
    EXPECT_EQ(answer(QStringLiteral("switch to another")), true);
    // A part of the name closes nothing.
    EXPECT_EQ(answer(QStringLiteral("close another")), false);
    EXPECT_EQ(helperWindows(), 1);
    EXPECT_EQ(answer(QStringLiteral("close Quorvel-Test-Another-App")), true);
    EXPECT_TRUE(TestSupport::waitFor([&] { return helperWindows() == 0; }, std::chrono::seconds(10)));
}

// "Switch to" an app lists the windows and brings the app's forward through the X server, off
// the main thread: said while another client holds the server, with another window in front,
// the command costs the main thread no wait, and once the server is let go the app comes to the
// front and the command reports it did.
TEST(FrontAppSwitch, SwitchingToAnAppWhileTheXServerIsHeldCostsTheMainThreadNoWait)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    AnotherAppProcess target;
    ASSERT_TRUE(target.start()) << target.error().toStdString();
    // Another app (of another name) in front of it.
    GtkFieldProcess other;
    QProcessEnvironment x11;
    x11.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
    const QString started = other.start(x11);
    ASSERT_TRUE(started.isEmpty()) << started.toStdString();
    const auto frontPid = [] {
        const auto front = X11FrontApp::frontmost();
        return front ? front->pid : 0;
    };
    ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid() == other.pid(); }, std::chrono::seconds(10)));
    CommandModeHandler handler;
    std::optional<bool> ok;
    const HeldXServerRun run = holdXServerDuring(std::chrono::milliseconds(1000), [&](const HeldXServer&) {
        handler.processCommand(QStringLiteral("switch to quorvel-test-another-app"), [&](bool r) { ok = r; });
    });
    ASSERT_TRUE(run.held) << "the X server could not be held";
    EXPECT_LT(run.longestGap, 500) << "the main thread waited " << run.longestGap << " ms of the " << run.heldFor << " ms the server was held";
    ASSERT_TRUE(TestSupport::waitFor([&] { return ok.has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(ok, true);
    EXPECT_TRUE(TestSupport::waitFor([&] { return frontPid() == target.pid(); }, std::chrono::seconds(10)));
}
