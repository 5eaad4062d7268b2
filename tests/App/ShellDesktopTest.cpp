// The shell on a real X11 desktop (Xvfb with a window manager): floating panels on every
// workspace that leave the focus where it was, the menu fallback without a tray host, and
// screenshots of the main window, the tray panel and a toast.

#include "App/AppMenuCommands.h"
#include "App/MainWindowContent.h"
#include "Base/FloatingPanel.h"
#include "App/MenuBarExtra.h"
#include "Base/Theme.h"
#include "App/ToastViews.h"
#include "Base/UpdateManager.h"
#include "Dictation/DictationOverlayView.h"
#include "Platform/WindowHints.h"
#include "Platform/X11Compositor.h"
#include "Speech/TTSOverlayView.h"
#include "Platform/X11FrontApp.h"
#include "UI/MainWindow/MainWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

#include "AppStateFixture.h"
#include "Screenshots.h"

#include "HeldXServer.h" // Xlib: after every Qt header

using namespace std::chrono_literals;
using Kind = FloatingPanel::Kind;
using Screenshots::expectLooksRight;
using Screenshots::shoot;

namespace {
bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

/// A window of this process that has the focus, as another app's window would.
struct FrontWindow {
    QWidget widget;
    FrontWindow()
    {
        widget.setWindowTitle("front");
        widget.resize(400, 300);
        widget.show();
        widget.activateWindow();
    }
    bool isActive() const { return X11FrontApp::activeWindow() == widget.winId(); }
};

}

TEST(ShellDesktop, FloatingPanelsAreStickyOnTopAndLeaveTheFocus)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_TRUE(onX11()) << "runs with QUORVEL_TEST_QPA=xcb";
    FrontWindow front;
    ASSERT_TRUE(TestSupport::waitFor([&] { return front.isActive(); }, 5s));

    for (Kind kind : {Kind::errorToast, Kind::vsCodeHint, Kind::dictation}) {
        SCOPED_TRACE(int(kind));
        FloatingPanel panel(kind, new QWidget);
        for (int round = 0; round < 2; ++round) { // a panel shown again after hiding keeps its state
            SCOPED_TRACE(round);
            panel.showPanel();
            const quint64 id = panel.winId();
            ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::clientWindows().contains(id); }, 5s)); // the window manager took it
            EXPECT_TRUE(TestSupport::waitFor([&] {
                return WindowHints::isOnAllWorkspaces(id) && WindowHints::netWmState(id).contains("_NET_WM_STATE_ABOVE");
            }, 3s)) << WindowHints::netWmState(id).join(' ').toStdString();
            TestSupport::pump(300ms);
            EXPECT_TRUE(front.isActive()) << "the panel took the focus";
            EXPECT_NE(QGuiApplication::focusWindow(), panel.windowHandle());
            panel.hidePanel();
            ASSERT_TRUE(TestSupport::waitFor([&] { return !panel.isVisible(); }, 2s));
        }
    }
}

// A panel is kept above on every workspace at each show, while another client may hold the X
// server (a browser starting): the hints are given without waiting for the server, both on a
// panel not yet shown (whose hints the window manager reads when it maps it) and on one shown,
// and they hold once the server answers again.
TEST(ShellDesktop, PanelHintsWhileTheXServerIsHeldCostTheMainThreadNothing)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_TRUE(onX11()) << "runs with QUORVEL_TEST_QPA=xcb";
    for (const bool shownBefore : {false, true}) {
        SCOPED_TRACE(shownBefore ? "shown" : "not shown yet");
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        panel.setAttribute(Qt::WA_ShowWithoutActivating);
        panel.resize(200, 60);
        const quint64 id = panel.winId(); // the native window exists before the hold
        if (shownBefore) {
            // Shown and settled: the toolkit answers the window manager's first changes of a
            // window it maps with reads of its own, which would wait on the held server too.
            panel.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
            ASSERT_TRUE(TestSupport::waitFor([&] {
                return X11FrontApp::clientWindows().contains(id) && WindowHints::netWmState(id).contains("_NET_WM_STATE_ABOVE");
            }, 5s)); // the window manager took it, with the toolkit's own "above"
        }
        bool given = false;
        const HeldXServerRun run = holdXServerDuring(1000ms, [&](const HeldXServer& server) {
            given = WindowHints::keepAboveOnAllWorkspaces(&panel);
            EXPECT_FALSE(server.isReleased()) << "the hints waited for the held server";
        });
        ASSERT_TRUE(run.held) << "the X server could not be held";
        EXPECT_TRUE(given);
        EXPECT_LT(run.longestGap, 500) << "the main thread waited " << run.longestGap << " ms of the " << run.heldFor << " ms the server was held";
        if (!shownBefore) {
            panel.show();
            ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::clientWindows().contains(id); }, 5s));
        }
        EXPECT_TRUE(TestSupport::waitFor([&] {
            return WindowHints::isOnAllWorkspaces(id) && WindowHints::netWmState(id).contains("_NET_WM_STATE_ABOVE");
        }, 10s)) << WindowHints::netWmState(id).join(' ').toStdString();
    }
}

TEST(ShellDesktop, WithoutACompositorTheOverlaysAreShapedToWhatTheyDraw)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_TRUE(onX11()) << "runs with QUORVEL_TEST_QPA=xcb";
    ASSERT_FALSE(X11Compositor::isRunning()); // openbox composes nothing
    Theme::applyAppearance(*qApp, "dark");
    QScreen* screen = QGuiApplication::primaryScreen();
    // A window of one colour behind the panels: where a panel draws nothing, it must show.
    QWidget backdrop(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    QPalette magenta = backdrop.palette();
    magenta.setColor(QPalette::Window, QColor(255, 0, 255));
    backdrop.setPalette(magenta);
    backdrop.setAutoFillBackground(true);
    // Not the whole screen: the window manager would raise it as a full-screen window.
    const QRect area = screen->availableGeometry();
    backdrop.setGeometry(area.adjusted(40, area.height() / 2, -40, 0));
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));

    auto processing = new DictationOverlayView;
    DictationOverlayView::State dictating;
    dictating.phase = DictationOverlayView::Phase::processing;
    processing->setState(dictating);
    auto reading = new TTSOverlayView;
    reading->setState({true, false, 0, QString(), true});
    const struct {
        const char* name;
        Kind kind;
        QWidget* view;
        bool compact;
    } cases[] = {{"dictation-processing", Kind::dictation, processing, false}, {"read-aloud-compact", Kind::readAloud, reading, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FloatingPanel panel(c.kind, c.view);
        panel.showPanel(c.compact);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        EXPECT_FALSE(panel.isComposited());
        const QRect at = panel.geometry();
        auto shot = [&] { return screen->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage(); };
        auto pixel = [](const QImage& i, int x, int y) { return i.pixelColor(x, y).rgb() & 0xFFFFFF; };
        QImage image;
        // The corners show what is behind; the middle shows the view.
        const bool shaped = TestSupport::waitFor([&] {
            image = shot();
            return !image.isNull() && pixel(image, 1, 1) == 0xFF00FF && pixel(image, at.width() - 2, at.height() - 2) == 0xFF00FF
                && pixel(image, at.width() / 2, at.height() / 2) != 0xFF00FF;
        }, std::chrono::seconds(5));
        EXPECT_TRUE(shaped) << "corner " << QColor(pixel(image, 1, 1)).name().toStdString() << ", middle "
                            << QColor(pixel(image, at.width() / 2, at.height() / 2)).name().toStdString();
        // Once the view's entry animation is over, still shaped to it.
        TestSupport::pump(std::chrono::milliseconds(700));
        image = shot();
        image.save(QFileInfo(TestSupport::binary("quorvel")).absolutePath() + "/../screenshots/overlay-" + c.name + ".png");
        EXPECT_EQ(pixel(image, 1, 1), 0xFF00FFu);
        EXPECT_NE(pixel(image, at.width() / 2, at.height() / 2), 0xFF00FFu);
        panel.hidePanel();
        EXPECT_FALSE(panel.isVisible()) << "without a compositor a panel goes at once";
    }
}

TEST(ShellDesktop, WithoutATrayHostThePanelActionsAreInTheAppMenu)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // openbox runs no tray
    AppStateWorld world;
    AppState& state = world.make();
    QStringList calls;
    MenuBarView::Actions actions;
    actions.stopAll = [&] { calls << "stop"; };
    MenuBarExtra::Dependencies sources;
    sources.state = &state;
    sources.limits = [] { return MenuBarExtra::DesktopLimits{{}, {}, {}, false}; };
    MenuBarExtra extra(sources, actions);
    QMenu appMenu;
    QAction* quit = appMenu.addAction("Quit Quorvel");
    EXPECT_FALSE(extra.install(&appMenu, quit));
    EXPECT_EQ(extra.trayIcon(), nullptr);

    auto titles = [&] {
        QStringList out;
        for (QAction* a : appMenu.actions())
            if (!a->isSeparator())
                out << a->text().section('\t', 0, 0);
        return out;
    };
    EXPECT_TRUE(titles().contains("Start Dictation"));
    EXPECT_TRUE(titles().contains("⚠ No system tray on this desktop: these actions are in the Quorvel menu."));
    EXPECT_EQ(titles().last(), QString("Quit Quorvel"));
    state.dictationStatus().setIsListening(true); // the menu follows the state
    EXPECT_EQ(titles().first(), QString("Listening..."));
    EXPECT_EQ(titles().count("Stop All"), 1);
    for (QAction* a : appMenu.actions())
        if (a->text().startsWith("Stop"))
            a->trigger();
    EXPECT_EQ(calls, QStringList({"stop"}));
}

TEST(ShellDesktop, Screenshots)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    ASSERT_TRUE(onX11()) << "runs with QUORVEL_TEST_QPA=xcb";
    Theme::applyAppearance(*qApp, "dark");
    const QColor accent = Color::accent();
    AppStateWorld world;
    AppState& state = world.make();

    // The main window: its frame and the empty detail pane, with the menus.
    MainWindow window(state, mainWindowContent(), ScreenServices{});
    UpdateManager updates(world.store(), world.debug, world.clock);
    AppMenuCommands commands(state, updates, world.store(), {});
    commands.install(window.menuBar());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    expectLooksRight(shoot(&window, "main-window"), accent, "main window");
    window.hide();

    // The tray panel, as it opens below an icon in a top bar.
    MenuBarExtra::Dependencies sources;
    sources.state = &state;
    sources.limits = [] { return MenuBarExtra::DesktopLimits{{}, {}, "The accessibility bus is off.", false}; };
    MenuBarExtra extra(sources, {});
    extra.togglePanel(QRect(1200, 0, 24, 24));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(extra.panel()));
    expectLooksRight(shoot(extra.panel(), "tray-panel"), accent, "tray panel");
    extra.togglePanel(QRect());
    EXPECT_FALSE(extra.panel()->isVisible());

    // An error toast: its highlight is the warning colour of the theme.
    FloatingPanel toast(Kind::errorToast, new ErrorToastView);
    qobject_cast<ErrorToastView*>(toast.content())->setText(QString("The speech model could not be loaded. Open Models to download it again."));
    toast.showPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&toast));
    expectLooksRight(shoot(&toast, "error-toast"), Theme::themeWarning(), "error toast");

    // A toast of three lines, whole.
    qobject_cast<ErrorToastView*>(toast.content())
        ->setText(QString("The Heart voice isn't downloaded yet, so the system voice reads. Download it in Settings → Models. "
                          "Until then every text is read by the voice of the desktop."));
    toast.showPanel();
    expectLooksRight(shoot(&toast, "error-toast-long"), Theme::themeWarning(), "long error toast");

    // The model choice offered after a dictation, without taking the focus.
    FloatingPanel hint(Kind::modelChoiceHint, new HintView(Hints::modelChoice()));
    hint.showPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hint));
    expectLooksRight(shoot(&hint, "model-choice-hint"), Theme::themeInfo(), "model choice hint");

    // The Agent Mode setup offered after the first agent dictation, the same way.
    FloatingPanel agentHint(Kind::agentSetupHint, new HintView(Hints::agentSetup()));
    agentHint.showPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&agentHint));
    expectLooksRight(shoot(&agentHint, "agent-setup-hint"), Theme::themeInfo(), "agent setup hint");
}
