// AppState on the real desktop: the last external app follows the X11 active window.

#include "AnotherAppProcess.h"
#include "Dictation/DictationEngine.h"
#include "GtkFieldProcess.h"
#include "TextProcessing/CreativeMediaService.h"
#include "TextProcessing/TextProcessingSettings.h"
#include "UI/Assistant/SelectionPopupPanel.h"

#include "AppStateFixture.h"
#include "DictationFakes.h"
#include "Heartbeat.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include "HeldXServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

using namespace std::chrono_literals;

namespace {

/// The app state's parts from the test world, with the real workspace of the test's display.
AppState::Dependencies desktopDependencies(AppStateWorld& world, Workspace& workspace)
{
    AppState::Dependencies d;
    d.settings = world.settings.get();
    d.clock = &world.clock;
    d.debug = &world.debug;
    d.workspace = &workspace;
    d.models = world.models.access();
    d.speech = world.speech.access();
    d.dataFolder = TestSupport::homeFolder() + "/data/Halcyra";
    return d;
}

} // namespace

TEST(AppStateDesktop, LastExternalAppFollowsTheActiveWindowOfAnotherProcess)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Workspace workspace(QStringList{TestSupport::homeFolder() + "/applications"});
    AppStateWorld world;
    AppState::Dependencies d = desktopDependencies(world, workspace);
    AppState state(d);

    AnotherAppProcess first;

    ASSERT_TRUE(first.start()) << first.error().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return state.lastExternalApp() && state.lastExternalApp()->processIdentifier == first.pid();
    }, 10s));
    EXPECT_EQ(state.lastExternalApp()->wmClassName, QString("quorvel-test-another-app"));
    AnotherAppProcess second;
    ASSERT_TRUE(second.start()) << second.error().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return state.lastExternalApp()->processIdentifier == second.pid();
    }, 10s));
    // A newly built state takes the app in front (asked off the main thread) without waiting for a switch.
    AppState next(d);
    ASSERT_TRUE(TestSupport::waitFor([&] { return next.lastExternalApp().has_value(); }, 10s));
    EXPECT_EQ(next.lastExternalApp()->processIdentifier, second.pid());
}

namespace {

/// The app in front as the workspace reads it (none: no active window).
qint64 frontPid(const Workspace& workspace)
{
    const auto front = workspace.frontmostApplication();
    return front ? front->processIdentifier : 0;
}

} // namespace

// A dictation asks which app is in front off the main thread: started by the hotkey while
// another client holds the X server (a browser starting), the recording starts at once, the app
// keeps running, and the text still goes to the app that was in front at the press; a stop while
// the display has not answered yet holds the delivery until it has, so the text is typed there,
// not put on the clipboard as if no window held the focus.
TEST(AppStateDesktop, ADictationStartedWhileTheXServerIsHeldRecordsAtOnceAndTypesIntoTheAppInFront)
{
    using namespace DictationFakes;
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Workspace workspace(QStringList{TestSupport::homeFolder() + "/applications"});
    AnotherAppProcess other;
    ASSERT_TRUE(other.start()) << other.error().toStdString();
    other.command("focus line");
    ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid(workspace) == other.pid(); }, 10s));
    const QString otherBundle = workspace.frontmostApplication()->bundleIdentifier;

    // The app state with a dictation engine of its own: the real workspace, a microphone and
    // recognizers that answer at once, a delivery that records where the text went.
    AppStateWorld world;
    FakeRecognizers recognizers;
    FakeDelivery delivery;
    DictationEngine::SampleHandler feed;
    auto stops = std::make_shared<int>(0);
    DictationEngine::Dependencies e;
    e.workspace = &workspace;
    e.recorder = [&](DictationEngine::SampleHandler handler) -> std::expected<std::unique_ptr<DictationEngine::Recorder>, DictationEngine::DictationError> {
        feed = handler;
        return std::make_unique<FakeRecorder>(stops);
    };
    e.recognizers = recognizers.make();
    e.delivery = delivery.make();
    e.temporaryFolder = TestSupport::homeFolder();
    e.transcriptsFolder = TestSupport::homeFolder() + "/Transcripts";
    DictationEngine engine([] { return DictationEngine::Inputs{}; }, std::move(e));
    world.dictation = AppState::DictationAccess{};
    world.dictation->startListening = [&](auto done) { engine.startListening(done); };
    world.dictation->stopListening = [&](auto done) { engine.stopListening(done); };
    world.dictation->setEnableDiarization = [&](bool on) { engine.enableDiarization = on; };
    AppState::Dependencies d = desktopDependencies(world, workspace);
    d.dictation = world.dictation;
    AppState state(d);
    state.permissionStatus().setHasMicrophonePermission(true);

    const HeldXServerRun run = holdXServerDuring(1500ms, [&](const HeldXServer& server) {
        state.startDictation();
        EXPECT_EQ(state.dictationStatus().dictationState().kind(), DictationState::Kind::listening);
        ASSERT_TRUE(TestSupport::waitFor([&] { return engine.isListening(); }, 1s)) << "the recording waited for the held server";
        EXPECT_FALSE(server.isReleased());
        // The user speaks, and lets go of the key while the display still has not answered.
        std::vector<float> tone(48000, 0.2f);
        feed(tone.data(), tone.size());
        state.stopDictation();
        TestSupport::pump(100ms);
        EXPECT_TRUE(delivery.typed.isEmpty() && delivery.clipboard.isEmpty()) << "delivered before the target was known";
    });
    ASSERT_TRUE(run.held) << "the X server could not be held";
    if (HasFatalFailure())
        return;
    EXPECT_LT(run.longestGap, 500) << "the main thread waited " << run.longestGap << " ms of the " << run.heldFor << " ms the server was held";
    ASSERT_TRUE(TestSupport::waitFor([&] { return state.dictationStatus().dictationState().kind() == DictationState::Kind::idle; }, 10s));
    EXPECT_EQ(delivery.activated, QStringList{otherBundle}) << "the text went to another app than the one in front";
    EXPECT_EQ(delivery.typed, QStringList{"From parakeet"});
    EXPECT_TRUE(delivery.clipboard.isEmpty());
    EXPECT_FALSE(state.dictationStatus().dictationStartedFromApp());
}

// The app state asks for the app in front as it starts off the main thread as well: built while
// the X server is held, it is built at once, and knows the app in front once the server answers.
TEST(AppStateDesktop, AStateBuiltWhileTheXServerIsHeldLearnsTheAppInFrontWithoutWaiting)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Workspace workspace(QStringList{TestSupport::homeFolder() + "/applications"});
    AnotherAppProcess other;
    ASSERT_TRUE(other.start()) << other.error().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid(workspace) == other.pid(); }, 10s));
    AppStateWorld world;
    AppState::Dependencies d = desktopDependencies(world, workspace);
    std::unique_ptr<AppState> state;
    qint64 tookMs = 0;
    {
        HeldXServer server(1000ms);
        ASSERT_TRUE(TestSupport::waitFor([&] { return server.isHeld() || server.hasFailed(); }, 10s));
        ASSERT_FALSE(server.hasFailed());
        QElapsedTimer timer;
        timer.start();
        state = std::make_unique<AppState>(d);
        tookMs = timer.elapsed();
        EXPECT_FALSE(server.isReleased());
    }
    EXPECT_LT(tookMs, 500) << "the state waited " << tookMs << " ms for the held server";
    EXPECT_TRUE(TestSupport::waitFor([&] { return state->lastExternalApp() && state->lastExternalApp()->processIdentifier == other.pid(); }, 10s));
}

// Bringing an app forward for a paste goes to the X server off the main thread: the creative
// media's emoji paste into the app a dictation was for, and the selection popup giving the focus
// back to the app whose text it replaces. Asked while another client holds the server, with
// another app in front, they cost the main thread no wait, and the app comes to the front once
// the server is let go.
TEST(AppStateDesktop, BringingAnAppForwardWhileTheXServerIsHeldCostsTheMainThreadNoWait)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Workspace workspace(QStringList{TestSupport::homeFolder() + "/applications"});
    AnotherAppProcess target;
    ASSERT_TRUE(target.start()) << target.error().toStdString();
    ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid(workspace) == target.pid(); }, 10s));
    const QString targetBundle = workspace.frontmostApplication()->bundleIdentifier;
    // The app state wires the creative media's paste.
    AppStateWorld world;
    AppState::Dependencies d = desktopDependencies(world, workspace);
    AppState state(d);
    // The app's shared workspace is up, as it is from the app's start.
    Workspace::shared();
    // Emoji are asked for by name in every kind of app.
    auto& processing = TextProcessingSettings::shared();
    processing.ensureCategoryDefaults();
    for (auto it = processing.categorySettings.begin(); it != processing.categorySettings.end(); ++it)
        it->genmojiMode = GenmojiMode::onRequest;

    struct Case {
        const char* what;
        std::function<void()> bringForward;
    };
    const Case cases[] = {
        {"an emoji pasted into the dictation's app",
         [&] {
             const auto outcome = CreativeMediaService::shared().handleDictation("insert emoji of a heart", targetBundle);
             EXPECT_TRUE(outcome.action.has_value());
         }},
        {"the selection popup stepping aside", [&] { EXPECT_TRUE(SelectionPopupPanel::activateAppOffThread(qint32(target.pid()))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GtkFieldProcess other;
        QProcessEnvironment x11;
        x11.insert("GDK_BACKEND", "x11");
        const QString started = other.start(x11);
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        ASSERT_TRUE(TestSupport::waitFor([&] { return frontPid(workspace) == other.pid(); }, 10s));
        const HeldXServerRun run = holdXServerDuring(1000ms, [&](const HeldXServer&) { c.bringForward(); });
        ASSERT_TRUE(run.held) << "the X server could not be held";
        EXPECT_LT(run.longestGap, 500) << "the main thread waited " << run.longestGap << " ms of the " << run.heldFor << " ms the server was held";
        EXPECT_TRUE(TestSupport::waitFor([&] { return frontPid(workspace) == target.pid(); }, 10s)) << "the app was not brought forward";
    }
}

// The first agent press of a profile asks which app is in front to choose between the setup
// sheet (this app's own window in front) and recording at once (another app in front, which the
// sheet would take the focus from). Pressed while another client holds the X server, it costs
// the main thread no wait, and the choice is the one the app in front calls for.
TEST(AppStateDesktop, TheFirstAgentPressWhileTheXServerIsHeldChoosesWithoutWaiting)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    Workspace workspace(QStringList{TestSupport::homeFolder() + "/applications"});
    AnotherAppProcess other;
    ASSERT_TRUE(other.start()) << other.error().toStdString();
    // A window of this process, as this app's own window is to the window manager (the test's
    // widgets are off screen).
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window ours = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0);
    const long pid = long(Workspace::currentProcessIdentifier());
    XChangeProperty(display, ours, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XClassHint hint{const_cast<char*>("quorvel"), const_cast<char*>("Quorvel")};
    XSetClassHint(display, ours, &hint);
    XMapWindow(display, ours);
    XSync(display, False);
    auto closeOurs = qScopeGuard([&] {
        XDestroyWindow(display, ours);
        XCloseDisplay(display);
    });
    // The window manager gives a window it maps the focus: on a busy machine it did so after the
    // other app had been brought forward below, and the case read this app in front.
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto front = workspace.followedFrontmostApplication();
        return front && front->processIdentifier == pid;
    }, 10s)) << "the window manager did not bring this process's window forward";

    struct Case {
        const char* what;
        bool oursInFront;
    };
    for (const Case c : {Case{"another app in front", false}, Case{"this app's window in front", true}}) {
        SCOPED_TRACE(c.what);
        if (c.oursInFront) {
            Workspace::RunningApplication window;
            window.windowId = ours;
            workspace.activate(window);
        } else {
            other.command("focus line");
        }
        const qint64 wanted = c.oursInFront ? Workspace::currentProcessIdentifier() : other.pid();
        // As the workspace follows the active window, off the main thread.
        ASSERT_TRUE(TestSupport::waitFor([&] {
            const auto front = workspace.followedFrontmostApplication();
            return front && front->processIdentifier == wanted;
        }, 10s));

        AppStateWorld world;
        QList<AppState::DictationAccess::Done> starts;
        world.dictation = AppState::DictationAccess{};
        world.dictation->startListening = [&](AppState::DictationAccess::Done done) { starts.append(std::move(done)); };
        world.dictation->stopListening = [](AppState::DictationAccess::Done done) { done(); };
        AppState::Dependencies d = desktopDependencies(world, workspace);
        d.dictation = world.dictation;
        AppState state(d);
        state.permissionStatus().setHasMicrophonePermission(true);

        const HeldXServerRun run = holdXServerDuring(1000ms, [&](const HeldXServer& server) {
            state.startDictation(TranscriptionMode::agent);
            EXPECT_FALSE(server.isReleased());
        });
        ASSERT_TRUE(run.held) << "the X server could not be held";
        EXPECT_LT(run.longestGap, 500) << "the main thread waited " << run.longestGap << " ms of the " << run.heldFor << " ms the server was held";
        EXPECT_EQ(state.windowState().showAgentOnboarding(), c.oursInFront);
        EXPECT_EQ(state.pendingAgentModeActivation, c.oursInFront);
        EXPECT_EQ(state.dictationStatus().dictationState().kind(), c.oursInFront ? DictationState::Kind::idle : DictationState::Kind::listening);
        EXPECT_EQ(starts.size(), c.oursInFront ? 0 : 1);
        if (!c.oursInFront && !starts.isEmpty()) {
            starts.takeFirst()();
            state.stopDictation();
        }
    }
}
