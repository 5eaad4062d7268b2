// Reading the selection of a terminal: xterm keeps what is selected in the PRIMARY selection
// and has no copy key (Ctrl+C and Ctrl+Shift+C both interrupt the program running in it).

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "Platform/X11FrontApp.h"
#include "RunningApp.h"
#include "TestSupport.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace std::chrono_literals;

namespace {
/// Double-clicks at a point of the screen with XTest.
void doubleClick(int x, int y)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
        TestSupport::pump(60ms);
    }
    XCloseDisplay(display);
}

/// Where a window's inside is on the screen.
QPoint windowOrigin(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, Window(window), DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XCloseDisplay(display);
    return {x, y};
}
}

TEST(TerminalSelection, TheSelectionOfXtermIsReadAndItsProgramKeepsRunning)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_FALSE(QStandardPaths::findExecutable("xterm").isEmpty()) << "xterm is installed by scripts/setup";
    RunningApp app("xcb", {"--background"});
    ASSERT_TRUE(app.waitForOutput("starting")) << app.output.toStdString();

    // The program prints one word and then waits in the terminal's foreground.
    QProcess terminal;
    terminal.start("xterm", {"-geometry", "60x5", "-e", "sh", "-c", "echo Marmalade; exec sleep 60"});
    ASSERT_TRUE(terminal.waitForStarted(5000));
    std::optional<X11App> window;
    ASSERT_TRUE(TestSupport::waitFor([&] {
        window = X11FrontApp::forPid(terminal.processId());
        if (window && !(X11FrontApp::frontmost() && X11FrontApp::frontmost()->pid == terminal.processId()))
            X11FrontApp::activate(terminal.processId());
        return window && X11FrontApp::frontmost() && X11FrontApp::frontmost()->pid == terminal.processId();
    }, 15s)) << "xterm did not come to the front";
    TestSupport::pump(500ms); // the word is on the screen
    const QPoint origin = windowOrigin(window->windowId);
    doubleClick(origin.x() + 12, origin.y() + 8); // on the word of the first line
    ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::primarySelectionOwnerPid() == terminal.processId(); }, 5s))
        << "xterm did not take the selection";

    QProcess forward;
    forward.setProcessEnvironment(appEnvironment("xcb"));
    forward.start(TestSupport::binary("quorvel"), {"--read-selection"});
    ASSERT_TRUE(forward.waitForFinished(20000));
    EXPECT_TRUE(app.waitForOutput("[Services] Read Selection invoked with 9 characters")) << app.output.toStdString();
    EXPECT_NE(forward.exitCode(), 1) << forward.readAllStandardError().toStdString();

    TestSupport::pump(1s);
    EXPECT_EQ(terminal.state(), QProcess::Running) << "the program in the terminal was interrupted";
    EXPECT_FALSE(app.output.contains("sending Ctrl+C")) << app.output.toStdString();
    terminal.kill();
    terminal.waitForFinished(5000);
}
