#include "Platform/Workspace.h"

#include "Platform/X11FrontApp.h"

#include "AnotherAppProcess.h"
#include "TestSupport.h"
#include "Heartbeat.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

// X11 headers define None, Bool, Status...: keep them after every Qt header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "HeldXServer.h"

using namespace std::chrono_literals;

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QByteArray desktopFile(const QString& name, const QString& wmClass = {}, const QString& extra = {})
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=/bin/true\n").arg(name);
    if (!wmClass.isEmpty())
        text += QStringLiteral("StartupWMClass=%1\n").arg(wmClass);
    text += extra;
    return text.toUtf8();
}

QStringList appDirs() { return {TestSupport::homeFolder() + QStringLiteral("/applications")}; }

} // namespace

TEST(Workspace, WithoutDisplayItIsUnavailableAndKnowsNoFrontApp)
{
    const QByteArray saved = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    Workspace workspace(appDirs());
    qputenv("DISPLAY", saved);
    EXPECT_FALSE(workspace.isAvailable());
    EXPECT_FALSE(workspace.unavailableReason().isEmpty());
    EXPECT_FALSE(workspace.frontmostApplication().has_value());
    EXPECT_EQ(workspace.activeWindow(), 0u);
    EXPECT_FALSE(workspace.activate(Workspace::RunningApplication{42, "x", "x", "x", "x", {}, 7}));
}

TEST(Workspace, DesktopFileMatchingFollowsItsOrder)
{
    const QString home = TestSupport::homeFolder();
    const QString user = home + "/user-apps", system = home + "/system-apps";
    writeFile(user + "/org.example.Editor.desktop", desktopFile("User Editor", "editor-main"));
    writeFile(system + "/org.example.Editor.desktop", desktopFile("System Editor", "editor-main"));
    writeFile(system + "/org.mozilla.firefox.desktop", desktopFile("Firefox"));
    writeFile(system + "/Gimp.desktop", desktopFile("GIMP"));
    writeFile(system + "/kde/konsole.desktop", desktopFile("Konsole"));
    writeFile(system + "/hidden.desktop", desktopFile("Hidden", "hidden-class", "Hidden=true\n"));
    writeFile(system + "/link.desktop", QByteArray("[Desktop Entry]\nType=Link\nName=Link\nStartupWMClass=link-class\n"));
    writeFile(system + "/broken.desktop", QByteArray("not a desktop file"));
    Workspace workspace(QStringList{user, system});

    struct Case {
        QString instance, cls, windowAppId;
        QString expectedId; // empty: no match
        QString expectedName;
    };
    const std::vector<Case> cases = {
        {"editor-main", "Editor-main-x", {}, "org.example.Editor", "User Editor"}, // StartupWMClass by instance; user dir wins
        {"x", "editor-main", {}, "org.example.Editor", "User Editor"},             // StartupWMClass by class
        {"gimp-2.10", "GIMP", {}, "Gimp", "GIMP"},                                 // id ignoring case
        {"Navigator", "firefox", {}, "org.mozilla.firefox", "Firefox"},            // last dotted part
        {"konsole", "kde-konsole", {}, "kde-konsole", "Konsole"},                  // sub-folder id
        {"hidden-class", "hidden-class", {}, {}, {}},                              // Hidden=true is skipped
        {"link-class", "link-class", {}, {}, {}},                                  // not an application
        {"nothing", "Nothing", {}, {}, {}},
        {"whatever", "Whatever", "org.mozilla.firefox", "org.mozilla.firefox", "Firefox"}, // window says its id
        {"whatever", "Whatever", "org.unknown.App.desktop", "org.unknown.App", {}},       // trusted without a file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls.toStdString());
        const auto entry = workspace.desktopEntryFor(0, c.instance, c.cls, c.windowAppId);
        if (c.expectedId.isEmpty()) {
            EXPECT_FALSE(entry.has_value()) << entry->id.toStdString();
        } else {
            ASSERT_TRUE(entry.has_value());
            EXPECT_EQ(entry->id, c.expectedId);
            EXPECT_EQ(entry->name, c.expectedName);
        }
    }
}

TEST(Workspace, FrontAppIsAnotherProcessWithItsDesktopId)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    writeFile(appDirs().first() + "/org.quorvel.TestAnotherApp.desktop",
              desktopFile("Another Test App", "quorvel-test-another-app"));
    Workspace workspace(appDirs());
    ASSERT_TRUE(workspace.isAvailable()) << workspace.unavailableReason().toStdString();

    AnotherAppProcess other;

    ASSERT_TRUE(other.start()) << other.error().toStdString();
    ASSERT_GT(other.pid(), 0);
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto front = workspace.frontmostApplication();
        return front && front->processIdentifier == other.pid();
    }, 10s));
    const auto front = workspace.frontmostApplication();
    EXPECT_EQ(front->windowId, other.window());
    EXPECT_EQ(front->wmClassName, QStringLiteral("quorvel-test-another-app"));
    EXPECT_EQ(front->bundleIdentifier, QStringLiteral("org.quorvel.TestAnotherApp"));
    EXPECT_EQ(front->localizedName, QStringLiteral("Another Test App"));
    EXPECT_FALSE(Workspace::isThisApp(*front));
    EXPECT_EQ(workspace.applicationForWindow(other.window())->processIdentifier, other.pid());
    EXPECT_FALSE(workspace.applicationForWindow(0x7ffffff0).has_value()); // no such window: no crash, none
}

TEST(Workspace, BundleIdFallsBackToWmClassOrLaunchingDesktopFile)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Workspace workspace(appDirs());
    {
        AnotherAppProcess plain;
        ASSERT_TRUE(plain.start()) << plain.error().toStdString();
        ASSERT_TRUE(TestSupport::waitFor([&] {
            const auto front = workspace.frontmostApplication();
            return front && front->processIdentifier == plain.pid();
        }, 10s));
        EXPECT_EQ(workspace.frontmostApplication()->bundleIdentifier, QStringLiteral("quorvel-test-another-app"));
    }
    // Launched through a desktop file (as `gio launch` does): that file names the app.
    const QString launcher = appDirs().first() + "/tools/org.quorvel.Launched.desktop";
    writeFile(launcher, desktopFile("Launched Tool"));
    QProcessEnvironment env;
    env.insert("GIO_LAUNCHED_DESKTOP_FILE", launcher);
    AnotherAppProcess launched;
    ASSERT_TRUE(launched.start(env)) << launched.error().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto front = workspace.frontmostApplication();
        return front && front->processIdentifier == launched.pid();
    }, 10s));
    const auto front = workspace.frontmostApplication();
    EXPECT_EQ(front->bundleIdentifier, QStringLiteral("tools-org.quorvel.Launched"));
    EXPECT_EQ(front->localizedName, QStringLiteral("Launched Tool"));
    EXPECT_EQ(front->desktopFilePath, launcher);
}

TEST(Workspace, ReportsEachSwitchToAnotherApp)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Workspace workspace(appDirs());
    QSignalSpy spy(&workspace, &Workspace::applicationActivated);
    QSignalSpy windows(&workspace, &Workspace::windowsChanged);

    AnotherAppProcess first;

    ASSERT_TRUE(first.start()) << first.error().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return !spy.isEmpty() && spy.last().at(0).value<Workspace::RunningApplication>().processIdentifier == first.pid();
    }, 10s));
    AnotherAppProcess second;
    ASSERT_TRUE(second.start()) << second.error().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return spy.last().at(0).value<Workspace::RunningApplication>().processIdentifier == second.pid();
    }, 10s));

    // Each app's window joined the window manager's list.
    EXPECT_GE(windows.size(), 1);

    const auto firstApp = workspace.applicationForWindow(first.window());
    ASSERT_TRUE(firstApp.has_value());
    const int before = int(spy.size());
    ASSERT_TRUE(workspace.activate(*firstApp));
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return spy.size() > before && spy.last().at(0).value<Workspace::RunningApplication>().processIdentifier == first.pid();
    }, 10s));
    // Activating the app that is already in front reports nothing new.
    const int settled = int(spy.size());
    workspace.activate(*firstApp);
    TestSupport::pump(300ms);
    EXPECT_EQ(spy.size(), settled);
}

// The app in front is read off the main thread. Another client holds the X server (as a display
// drawing a browser that starts holds each round trip) while the active window changes: the
// thread that follows the workspace's events goes on at once, and the switch is reported once
// the server answers again.
TEST(Workspace, ASwitchIsReadWithoutHoldingTheThreadThatFollowsIt)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    AnotherAppProcess first, second;
    ASSERT_TRUE(first.start()) << first.error().toStdString();
    ASSERT_TRUE(second.start()) << second.error().toStdString();
    ASSERT_TRUE(X11FrontApp::activate(first.pid()));
    Workspace workspace(appDirs());
    QSignalSpy activated(&workspace, &Workspace::applicationActivated);
    const auto frontIs = [&](qint64 pid) {
        return !activated.isEmpty() && activated.last().at(0).value<Workspace::RunningApplication>().processIdentifier == pid;
    };
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto front = workspace.frontmostApplication();
        const auto followed = workspace.followedFrontmostApplication(); // the switch to it read too
        return front && front->processIdentifier == first.pid() && followed && followed->processIdentifier == first.pid();
    }, 10s));

    Display* holder = XOpenDisplay(nullptr);
    ASSERT_NE(holder, nullptr);
    const Window root = DefaultRootWindow(holder);
    const Atom active = XInternAtom(holder, "_NET_ACTIVE_WINDOW", False);
    const Atom clients = XInternAtom(holder, "_NET_CLIENT_LIST", False);
    std::atomic<bool> answered{false};
    QElapsedTimer clock;
    clock.start();
    qint64 drainedAt = -1, answeredAt = -1;
    // The client list is touched with the switch, so the workspace says when it read the events.
    QObject::connect(&workspace, &Workspace::windowsChanged, [&] {
        if (drainedAt >= 0)
            return;
        drainedAt = clock.elapsed();
        QTimer::singleShot(0, [&] {
            answeredAt = clock.elapsed();
            answered = true;
        });
    });
    XGrabServer(holder);
    const Window window = Window(second.window());
    XChangeProperty(holder, root, clients, XA_WINDOW, 32, PropModeAppend, nullptr, 0);
    XChangeProperty(holder, root, active, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&window), 1);
    XSync(holder, False);
    // What each key of autocomplete asks is known without the server: the app seen last.
    QElapsedTimer asked;
    asked.start();
    const auto seen = workspace.followedFrontmostApplication();
    EXPECT_LT(asked.elapsed(), 200) << "the followed app in front was asked of the held server";
    EXPECT_TRUE(seen && seen->processIdentifier == first.pid());
    // The server is let go once this thread has answered, or after five seconds.
    std::thread releaser([&] {
        const QDeadlineTimer limit(5s);
        while (!answered && !limit.hasExpired())
            std::this_thread::sleep_for(5ms);
        XUngrabServer(holder);
        XSync(holder, False);
    });
    const bool answeredInTime = TestSupport::waitFor([&] { return answered.load(); }, 20s);
    releaser.join();
    XCloseDisplay(holder);
    ASSERT_TRUE(answeredInTime) << "the workspace never read the switch";
    EXPECT_LT(answeredAt - drainedAt, 1000) << "the thread waited " << answeredAt - drainedAt << " ms for the held X server";
    EXPECT_TRUE(TestSupport::waitFor([&] { return frontIs(second.pid()); }, 10s)) << "the switch was not reported";
    const auto followed = workspace.followedFrontmostApplication();
    EXPECT_TRUE(followed && followed->processIdentifier == second.pid() && followed->windowId == second.window());
}

// The workspace is built as the app starts, and connecting to the display waits for it to
// answer: built while another client holds the X server (a busy desktop), it is built at once,
// counts as there, and once the server answers knows the app in front and follows switches.
TEST(Workspace, BuiltWhileTheXServerIsHeldItIsBuiltAtOnceAndConnectsOnceItAnswers)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    AnotherAppProcess first, second;
    ASSERT_TRUE(first.start()) << first.error().toStdString();
    ASSERT_TRUE(second.start()) << second.error().toStdString();
    ASSERT_TRUE(X11FrontApp::activate(first.pid()));
    ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::frontmost() && X11FrontApp::frontmost()->pid == first.pid(); }, 10s));

    std::unique_ptr<Workspace> workspace;
    const HeldXServerRun run = holdXServerDuring(1000ms, [&](const HeldXServer& server) {
        workspace = std::make_unique<Workspace>(appDirs());
        EXPECT_TRUE(workspace->isAvailable());
        EXPECT_FALSE(server.isReleased());
    });
    ASSERT_TRUE(run.held) << "the X server could not be held";
    EXPECT_LT(run.longestGap, 500) << "the main thread waited " << run.longestGap << " ms of the " << run.heldFor << " ms the server was held";
    EXPECT_TRUE(TestSupport::waitFor([&] {
        const auto followed = workspace->followedFrontmostApplication();
        return followed && followed->processIdentifier == first.pid();
    }, 10s)) << "the app in front was not read";
    EXPECT_TRUE(workspace->isAvailable());
    EXPECT_TRUE(workspace->unavailableReason().isEmpty());
    // It follows the switches from there.
    QSignalSpy activated(&workspace.operator*(), &Workspace::applicationActivated);
    ASSERT_TRUE(X11FrontApp::activate(second.pid()));
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return !activated.isEmpty() && activated.last().at(0).value<Workspace::RunningApplication>().processIdentifier == second.pid();
    }, 10s)) << "the switch was not reported";
    EXPECT_TRUE(TestSupport::waitFor([&] { return !workspace->openApplications().isEmpty(); }, 10s));
}

// With no window manager nothing says when the app in front changes (the input focus moves
// from window to window, no property of the root with it): each ask for the followed app reads
// it again off the asking thread, and a switch found so is reported as one a window manager
// announced would be.
TEST(WorkspaceWithoutWindowManager, TheFollowedFrontAppIsReadAgainAtEachAsk)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_FALSE(X11FrontApp::windowManagerRuns());
    AnotherAppProcess first, second;
    ASSERT_TRUE(first.start()) << first.error().toStdString();
    ASSERT_TRUE(second.start()) << second.error().toStdString();
    Workspace workspace(appDirs());
    QSignalSpy activated(&workspace, &Workspace::applicationActivated);
    const auto followedIs = [&](qint64 pid) {
        const auto front = workspace.followedFrontmostApplication();
        return front && front->processIdentifier == pid;
    };
    for (AnotherAppProcess* app : {&first, &second}) {
        ASSERT_TRUE(X11FrontApp::activate(app->pid()));
        ASSERT_TRUE(TestSupport::waitFor([&] { return followedIs(app->pid()); }, 10s));
    }
    ASSERT_FALSE(activated.isEmpty());
    EXPECT_EQ(activated.last().at(0).value<Workspace::RunningApplication>().processIdentifier, second.pid());
}
