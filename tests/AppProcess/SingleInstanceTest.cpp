// The app as a whole process: one instance on the session bus, later launches forward to it.

#include <QProcess>
#include <gtest/gtest.h>

#include "AnotherAppProcess.h"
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
