// The hotkeys against a real X server (Xvfb with XTest, openbox): every key here is sent with
// XTest, watched through XInput2 and consumed through grabs, with "another app" focused.
// Runs in its own ctest entry (SystemHotkeysX11: a display of its own, xcb platform); the plain
// System entry skips it.

#include "AnotherAppProcess.h"
#include "Platform/InjectedKeyMarks.h"
#include "Platform/PermissionProbes.h"
#include "Platform/SettingsStore.h"
#include "Platform/X11KeyEventSource.h"
#include "Platform/X11ProcessSetup.h"
#include "Platform/X11SelectionReader.h"
#include "Platform/X11WindowCapture.h"
#include "Platform/X11TypingEventSource.h"
#include "System/HotkeyManager.h"
#include "TestSupport.h"
#include "ThreadWakeups.h"

#include <algorithm>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/keysym.h>

#include "X11TestKeyboard.h"

using namespace std::chrono_literals;
using namespace KeyCodes;

namespace {

class HotkeyX11 : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_HOTKEY_X11"))
            GTEST_SKIP() << "runs in the SystemHotkeysX11 ctest entry (a display of its own)";
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(app.start());
        app.command("focus line");
        TestSupport::pump(300ms);
        app.command("keys-clear");
    }
    void TearDown() override
    {
        manager.reset();
        if (display)
            XCloseDisplay(display);
    }

    void makeManager()
    {
        manager = std::make_unique<HotkeyManager>(settings);
        for (auto [signal, name] : {std::pair{&HotkeyManager::startDictationRequested, "start"},
                                    std::pair{&HotkeyManager::stopDictationRequested, "stop"},
                                    std::pair{&HotkeyManager::chatDictationRequested, "chat"}})
            QObject::connect(manager.get(), signal, [this, n = QString::fromLatin1(name)] { calls << n; });
        QObject::connect(manager.get(), &HotkeyManager::readAloudRequested, [this](bool) { calls << "readAloud"; });
        QObject::connect(manager.get(), &HotkeyManager::stopAllRequested, [this] { calls << "stopAll"; });
        QObject::connect(manager.get(), &HotkeyManager::dismissSuggestionRequested, [this] { calls << "dismiss"; });
    }

    /// The grabs the manager asked for last are in place (they are made on the grab thread).
    bool grabsMade() { return TestSupport::waitFor([&] { return !manager->grabsPending(); }, 10s); }
    int code(KeySym sym) { return XKeysymToKeycode(display, sym); }
    /// Up to `count` key codes with no symbol at all.
    QList<int> spareKeyCodes(int count)
    {
        int minCode = 0, maxCode = 0, perCode = 0;
        XDisplayKeycodes(display, &minCode, &maxCode);
        KeySym* map = XGetKeyboardMapping(display, KeyCode(minCode), maxCode - minCode + 1, &perCode);
        QList<int> spare;
        for (int c = minCode; map && c <= maxCode && spare.size() < count; ++c)
            if (std::all_of(map + (c - minCode) * perCode, map + (c - minCode + 1) * perCode, [](KeySym k) { return k == NoSymbol; }))
                spare << c;
        if (map)
            XFree(map);
        return spare;
    }
    void setSymbol(int keycode, KeySym symbol)
    {
        KeySym symbols[] = {symbol};
        XChangeKeyboardMapping(display, keycode, 1, symbols, 1);
        XSync(display, False);
    }
    /// Ctrl+Shift at `keycode` is grabbed by some other client (another grab of it is refused).
    /// The probe grabs it for a moment itself: call it once the app is done grabbing.
    bool grabbedByTheApp(int keycode)
    {
        // The process's one error handler keeps this connection's errors apart from the grab
        // thread's: swapping the handler here took the app's own refusals while it grabbed.
        XSync(display, False);
        X11ProcessSetup::watchXlibErrors(display);
        X11ProcessSetup::takeXlibError(display);
        XGrabKey(display, keycode, ControlMask | ShiftMask, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
        XSync(display, False);
        const bool refused = X11ProcessSetup::takeXlibError(display) == BadAccess;
        if (!refused)
            XUngrabKey(display, keycode, ControlMask | ShiftMask, DefaultRootWindow(display));
        XSync(display, False);
        X11ProcessSetup::unwatchXlibErrors(display);
        return refused;
    }
    void send(KeySym sym, bool press, bool markAsOwn = false)
    {
        if (markAsOwn)
            InjectedKeyMarks::note(code(sym), press);
        XTestFakeKeyEvent(display, code(sym), press, CurrentTime);
        XFlush(display);
        TestSupport::pump(30ms);
    }
    /// Presses the modifiers, taps the key, releases the modifiers.
    void chord(std::initializer_list<KeySym> modifiers, KeySym key, bool markAsOwn = false)
    {
        for (KeySym m : modifiers)
            send(m, true, markAsOwn);
        send(key, true, markAsOwn);
        send(key, false, markAsOwn);
        for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
            send(*it, false, markAsOwn);
        TestSupport::pump(150ms);
    }

    Display* display = nullptr;
    AnotherAppProcess app;
    SettingsStore settings;
    std::unique_ptr<HotkeyManager> manager;
    QStringList calls;
};

}

TEST_F(HotkeyX11, SessionIsTrustedForInput)
{
    EXPECT_EQ(X11KeyEventSource::probe(), QString());
    QProcessEnvironment wayland;
    wayland.insert("XDG_SESSION_TYPE", "wayland");
    wayland.insert("DISPLAY", ":0");
    EXPECT_TRUE(X11KeyEventSource::sessionProblem(wayland).contains("Wayland"));
    // Each Wayland desktop's own way to bind the dictation key.
    const std::pair<const char*, const char*> desktops[] = {{"GNOME", "GNOME keeps the keys to itself: add a custom shortcut"},
                                                            {"KDE", "binds Quorvel's shortcuts itself, through its global shortcuts"},
                                                            {"sway", "bindsym --release Control_R exec quorvel --dictation-key-up"}};
    for (auto [desktop, says] : desktops) {
        wayland.insert("XDG_CURRENT_DESKTOP", desktop);
        EXPECT_TRUE(X11KeyEventSource::sessionProblem(wayland).contains(says)) << X11KeyEventSource::sessionProblem(wayland).toStdString();
    }
    QProcessEnvironment none;
    EXPECT_FALSE(X11KeyEventSource::sessionProblem(none).isEmpty());
}

// What the app does at start-up, many times over: the keyboard watchers open their connections on
// the main thread while worker threads open, query and close short-lived ones (the permission
// probes). The X extension libraries keep process-wide lists of connections that such a mix
// corrupts ("malloc(): unaligned tcache chunk detected") unless one connection holds every
// extension for the life of the process, which the test main sets up as the app's main does.
TEST_F(HotkeyX11, WatchersStartWhileOtherThreadsOpenAndCloseConnections)
{
    ASSERT_TRUE(X11ProcessSetup::holdsExtensions());
    std::atomic<bool> done{false};
    std::atomic<int> probes{0};
    std::vector<std::thread> workers;
    const std::vector<std::function<void()>> kinds = {
        [] { (void)X11KeyEventSource::probe(); },           // XInput2 and XTEST
        [] { (void)PermissionProbes::inputMonitoring(); },  // XTEST
        [] {                                                // X-Resource and MIT-SCREEN-SAVER
            Display* d = XOpenDisplay(nullptr);
            if (!d)
                return;
            int event = 0, error = 0;
            XResQueryExtension(d, &event, &error);
            XScreenSaverQueryExtension(d, &event, &error);
            XCloseDisplay(d);
        },
    };
    for (const auto& kind : kinds)
        workers.emplace_back([&, kind] {
            while (!done) {
                kind();
                ++probes;
            }
        });

    X11KeyEventSource hotkeys, shortcut;
    X11TypingEventSource typing;
    int keys = 0;
    QObject::connect(&hotkeys, &KeyEventSource::keyEvent, [&](const KeyEvent&) { ++keys; });
    QString problem;
    for (int round = 0; round < 40 && problem.isEmpty(); ++round) {
        if (!hotkeys.start())
            problem = hotkeys.problem();
        else if (!shortcut.start())
            problem = shortcut.problem();
        else if (!typing.start())
            problem = typing.problem();
        send(XK_a, true);
        send(XK_a, false);
        hotkeys.stop();
        shortcut.stop();
        typing.stop();
    }
    // The workers go on until they have made as many connections as took the unguarded lists
    // apart within seconds when this was measured.
    TestSupport::waitFor([&] { return probes >= 3000; }, 60s);
    done = true;
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(problem, QString());
    EXPECT_GE(probes.load(), 3000);
    EXPECT_GT(keys, 0); // the watchers saw keys between the connections coming and going
}

// A watcher with no key coming sleeps until one comes: its thread waited half a second at a time
// and woke twice a second for the app's whole life. A key still wakes it at once.
TEST_F(HotkeyX11, AWatcherWithNoKeysWakesOnlyForAKey)
{
    const QString thread = QStringLiteral("Quorvel Hotkey"); // of its name, the kernel keeps the first 15 letters
    X11KeyEventSource hotkeys;
    int keys = 0;
    QObject::connect(&hotkeys, &KeyEventSource::keyEvent, [&](const KeyEvent&) { ++keys; });
    ASSERT_TRUE(hotkeys.start()) << hotkeys.problem().toStdString();
    // The thread names itself once it runs.
    ASSERT_TRUE(TestSupport::waitFor([&] { return ThreadWakeups::count(thread) == 1; }, 5s)) << ThreadWakeups::count(thread);
    TestSupport::pump(300ms); // past the start's own events
    const qint64 before = ThreadWakeups::of(thread);
    TestSupport::pump(1500ms);
    EXPECT_EQ(ThreadWakeups::of(thread) - before, 0);
    send(XK_a, true);
    send(XK_a, false);
    EXPECT_TRUE(TestSupport::waitFor([&] { return keys >= 1; }, 3s)); // the press (a key-up is no event of its own)
    hotkeys.stop();
}

TEST_F(HotkeyX11, RightControlHoldStartsAndStopsDictation)
{
    makeManager();
    manager->setupHotkeys();
    ASSERT_TRUE(manager->isMonitoring()) << manager->unavailableReason().toStdString();

    send(XK_Control_R, true);
    EXPECT_TRUE(TestSupport::waitFor([&] { return calls.contains("start"); }, 3s));
    TestSupport::pump(200ms); // held on: auto-repeat must not look like a release
    EXPECT_EQ(calls, QStringList({"start"}));
    send(XK_Control_R, false);
    EXPECT_TRUE(TestSupport::waitFor([&] { return calls.contains("stop"); }, 3s));
    EXPECT_EQ(calls, QStringList({"start", "stop"}));

    // A short tap starts nothing.
    calls.clear();
    TestSupport::pump(500ms);
    send(XK_Control_R, true);
    send(XK_Control_R, false);
    TestSupport::pump(400ms);
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(HotkeyX11, GrabbedCombinationIsKeptFromTheFocusedAppOnlyWhileBound)
{
    makeManager();
    settings.setBool("chatHotkeyEnabled", false);
    settings.setInt("chatKeyCode", 40); // K
    settings.setInt("chatModifiers", qint64(controlFlag | shiftFlag));
    manager->setupHotkeys();
    ASSERT_TRUE(manager->isMonitoring()) << manager->unavailableReason().toStdString();
    ASSERT_TRUE(grabsMade());

    // Not bound: the other app gets it and nothing fires.
    chord({XK_Control_L, XK_Shift_L}, XK_k);
    EXPECT_TRUE(TestSupport::waitFor([&] { return app.keys().contains("Ctrl+Shift+K"); }, 3s)) << app.keys().join(',').toStdString();
    EXPECT_TRUE(calls.isEmpty());

    // Bound: the hotkey fires and the other app never sees it; plain typing still reaches it.
    manager->setChatHotkeyEnabled(true);
    ASSERT_TRUE(grabsMade());
    app.command("keys-clear");
    chord({XK_Control_L, XK_Shift_L}, XK_k);
    EXPECT_TRUE(TestSupport::waitFor([&] { return calls.contains("chat"); }, 3s));
    chord({}, XK_j);
    EXPECT_TRUE(TestSupport::waitFor([&] { return app.keys().contains("J"); }, 3s));
    EXPECT_FALSE(app.keys().contains("Ctrl+Shift+K")) << app.keys().join(',').toStdString();
    EXPECT_EQ(calls, QStringList({"chat"}));
    EXPECT_EQ(app.command("get line").value("text").toString(), QStringLiteral("j"));

    // With Num Lock and Caps Lock on, the grab still holds.
    calls.clear();
    app.command("keys-clear");
    chord({}, XK_Num_Lock);
    chord({}, XK_Caps_Lock);
    chord({XK_Control_L, XK_Shift_L}, XK_k);
    EXPECT_TRUE(TestSupport::waitFor([&] { return calls.contains("chat"); }, 3s));
    chord({}, XK_Num_Lock);
    chord({}, XK_Caps_Lock);
    TestSupport::pump(200ms);
    EXPECT_FALSE(app.keys().contains("Ctrl+Shift+K")) << app.keys().join(',').toStdString();

    // Keys the app sends itself never trigger a hotkey.
    calls.clear();
    chord({XK_Control_L, XK_Shift_L}, XK_k, /*markAsOwn=*/true);
    TestSupport::pump(200ms);
    EXPECT_TRUE(calls.isEmpty());

    // Released at stop: the other app gets the combination again. The grabs are let go on the
    // grab thread after stop returns; a combination pressed before that is still the grab's
    // (on a loaded machine the chord below came first and never reached the app).
    manager->stopMonitoring();
    ASSERT_TRUE(X11KeyEventSource::waitUntilClosed(10s)) << "the grabs were not let go";
    app.command("keys-clear");
    chord({XK_Control_L, XK_Shift_L}, XK_k);
    EXPECT_TRUE(TestSupport::waitFor([&] { return app.keys().contains("Ctrl+Shift+K"); }, 3s));
}

// Typing a character the keyboard lacks lends it a spare key code, which changes the keyboard
// mapping: the grabs are not made again for that, and still hold. When the grabbed key itself
// moves to another key code, its grab follows it, also when the second change reaches the app
// while it is still busy with the first.
TEST_F(HotkeyX11, GrabsHoldThroughKeyboardMappingChanges)
{
    makeManager();
    settings.setBool("chatHotkeyEnabled", true);
    settings.setInt("chatKeyCode", 40); // K
    settings.setInt("chatModifiers", qint64(controlFlag | shiftFlag));
    manager->setupHotkeys();
    ASSERT_TRUE(manager->isMonitoring()) << manager->unavailableReason().toStdString();
    ASSERT_TRUE(grabsMade());

    const QList<int> spare = spareKeyCodes(2);
    ASSERT_EQ(spare.size(), 2) << "no spare key codes";
    const int control = code(XK_Control_L), shift = code(XK_Shift_L), k = code(XK_k);
    auto pressChord = [&](int keycode) {
        for (auto [c, press] : {std::pair{control, true}, {shift, true}, {keycode, true}, {keycode, false}, {shift, false}, {control, false}}) {
            XTestFakeKeyEvent(display, c, press, CurrentTime);
            XFlush(display);
            TestSupport::pump(30ms);
        }
    };

    // A spare key code lent for a character: the grab on K holds.
    setSymbol(spare[0], XK_eacute);
    calls.clear();
    app.command("keys-clear");
    pressChord(k);
    EXPECT_TRUE(TestSupport::waitFor([&] { return calls.contains("chat"); }, 3s));
    EXPECT_FALSE(app.keys().contains("Ctrl+Shift+K")) << app.keys().join(',').toStdString();

    // K moves to another key code just as a dictation starts (the stop key's grab is a round
    // trip to the X server, which reads the mapping change off the socket before the app looks
    // at it): pressed there, the combination is still the hotkey's.
    setSymbol(spare[1], XK_k);
    setSymbol(k, NoSymbol);
    manager->setAppStateValues(HotkeyManager::DictationActivity::listening, true, false, false);
    // The combination at the new key code is taken once the app has grabbed it.
    ASSERT_TRUE(TestSupport::waitFor([&] { return grabbedByTheApp(spare[1]); }, 10s));
    calls.clear();
    app.command("keys-clear");
    pressChord(spare[1]);
    EXPECT_TRUE(TestSupport::waitFor([&] { return calls.contains("chat"); }, 3s));
    EXPECT_FALSE(app.keys().contains("Ctrl+Shift+K")) << app.keys().join(',').toStdString();
    manager->setAppStateValues(HotkeyManager::DictationActivity::idle, false, false, false);

    setSymbol(k, XK_k);
    setSymbol(spare[0], NoSymbol);
    setSymbol(spare[1], NoSymbol);
}

// Following a mapping change is the grab connection's own thread's work: with the main thread
// busy (it handles no event meanwhile), a grab still follows its key to a new key code.
TEST_F(HotkeyX11, GrabsFollowAMovedKeyWhileTheMainThreadIsBusy)
{
    const QList<int> spare = spareKeyCodes(1);
    ASSERT_EQ(spare.size(), 1) << "no spare key codes";
    const int k = code(XK_k);
    X11KeyEventSource source;
    ASSERT_TRUE(source.start()) << source.problem().toStdString();
    const KeyGrab chat{40, controlFlag | shiftFlag, 0, QStringLiteral("AI Chat")}; // Ctrl+Shift+K
    QSignalSpy set(&source, &KeyEventSource::grabsSet);
    const quint64 request = source.setGrabs({chat});
    ASSERT_TRUE(set.wait(10000));
    EXPECT_EQ(set.at(0).at(0).toULongLong(), request);
    ASSERT_TRUE(set.at(0).at(1).value<QList<KeyGrab>>().isEmpty());
    ASSERT_EQ(source.grabbedKeyCodes(), QList<int>{k});

    setSymbol(spare[0], XK_k);
    setSymbol(k, NoSymbol);
    QDeadlineTimer deadline(10s);
    while (source.grabbedKeyCodes() != QList<int>{spare[0]} && !deadline.hasExpired())
        std::this_thread::sleep_for(5ms); // no event of this thread is handled meanwhile
    EXPECT_EQ(source.grabbedKeyCodes(), QList<int>{spare[0]});
    EXPECT_TRUE(grabbedByTheApp(spare[0]));

    setSymbol(k, XK_k);
    setSymbol(spare[0], NoSymbol);
    source.stop();
}

namespace {
/// An X server of the test's own, which the test may stop and continue (SIGSTOP, SIGCONT)
/// without holding up anything else of the session.
struct PrivateXServer {
    QProcess process;
    QString display;
    QTemporaryDir folder;
    bool start()
    {
        const QString number = folder.filePath("display");
        process.start("sh", {"-c", "exec Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>\"$0\"", number});
        if (!process.waitForStarted(10000))
            return false;
        TestSupport::waitFor([&] {
            QFile f(number);
            if (!f.open(QIODevice::ReadOnly))
                return false;
            const QByteArray text = f.readAll();
            if (text.endsWith('\n'))
                display = QStringLiteral(":") + QString::fromLatin1(text.trimmed());
            return !display.isEmpty() || process.state() != QProcess::Running;
        }, 30s);
        return !display.isEmpty();
    }
    void signal(int sig) { TestSupport::signalWhileRunning(process, sig); }
    /// Whether it is stopped now: a SIGSTOP of this test's took effect and nothing else continued it.
    bool isStopped() const { return TestSupport::isStopped(process); }
    ~PrivateXServer()
    {
        signal(SIGCONT);
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
};
}

// Making and changing the grabs waits for the X server's answer (a refusal is an error that only
// a round trip brings back): with the server stopped, asking for new grabs returns at once and
// the main thread goes on; once the server answers, the outcome comes back with the combination
// another program holds.
TEST_F(HotkeyX11, GrabsAskedOfAStoppedServerCostTheMainThreadNothing)
{
    PrivateXServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    const QByteArray ours = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.display.toLatin1());
    X11KeyEventSource source;
    const bool started = source.start();
    qputenv("DISPLAY", ours);
    ASSERT_TRUE(started) << source.problem().toStdString();
    // The other program holds Super+Shift+F9 on that server.
    Display* other = XOpenDisplay(server.display.toLatin1().constData());
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_F9), Mod4Mask | ShiftMask, DefaultRootWindow(other), False, GrabModeAsync,
             GrabModeAsync);
    XSync(other, False);

    QSignalSpy set(&source, &KeyEventSource::grabsSet);
    const KeyGrab chat{40, controlFlag | shiftFlag, 0, QStringLiteral("AI Chat")};     // Ctrl+Shift+K
    const KeyGrab readAloud{101, commandFlag | shiftFlag, 0, QStringLiteral("Read Aloud")}; // Super+Shift+F9
    server.signal(SIGSTOP);
    ASSERT_TRUE(TestSupport::waitFor([&] { return server.isStopped(); }, 10s)) << "the X server did not stop";
    QElapsedTimer timer;
    timer.start();
    const quint64 request = source.setGrabs({chat, readAloud});
    source.clearCapsLock();
    const qint64 askedMs = timer.elapsed();
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    TestSupport::pump(600ms);
    EXPECT_LT(askedMs, 200) << "the main thread waited for the stopped server";
    EXPECT_GE(ticks, 10) << "the main thread stopped answering";
    EXPECT_EQ(set.count(), 0) << "an outcome came from a server that cannot answer";

    EXPECT_TRUE(server.isStopped()) << "the X server was continued during the test";
    server.signal(SIGCONT);
    ASSERT_TRUE(TestSupport::waitFor([&] { return set.count() > 0; }, 20s));
    EXPECT_EQ(set.at(0).at(0).toULongLong(), request);
    EXPECT_EQ(set.at(0).at(1).value<QList<KeyGrab>>(), QList<KeyGrab>{readAloud});
    EXPECT_EQ(source.heldGrabs(), QList<KeyGrab>{chat});
    source.stop();
    EXPECT_TRUE(X11KeyEventSource::waitUntilClosed(20s)); // before the server goes
    XCloseDisplay(other);
}

// Starting and stopping wait on the X server too (the connections, their set-up, letting go of
// the grabs): with the server stopped, start() is back within its wait and stop() at once, the
// main thread goes on, and the source comes up once the server answers, with the grabs asked
// for meanwhile. A start after a stop opens only once the old grabs are gone, so its own grab
// of the same combination is not refused.
TEST_F(HotkeyX11, StartAndStopOnAStoppedServerHoldTheMainThreadNoLonger)
{
    PrivateXServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    Display* other = XOpenDisplay(server.display.toLatin1().constData());
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_F9), Mod4Mask | ShiftMask, DefaultRootWindow(other), False, GrabModeAsync,
             GrabModeAsync);
    XSync(other, False);
    const KeyGrab chat{40, controlFlag | shiftFlag, 0, QStringLiteral("AI Chat")};     // Ctrl+Shift+K
    const KeyGrab readAloud{101, commandFlag | shiftFlag, 0, QStringLiteral("Read Aloud")}; // Super+Shift+F9
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    const QByteArray ours = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.display.toLatin1());
    X11KeyEventSource source;
    QSignalSpy set(&source, &KeyEventSource::grabsSet);
    QSignalSpy failed(&source, &KeyEventSource::startFailed);

    server.signal(SIGSTOP);
    ASSERT_TRUE(TestSupport::waitFor([&] { return server.isStopped(); }, 10s)) << "the X server did not stop";
    QElapsedTimer timer;
    timer.start();
    const bool started = source.start();
    const qint64 startMs = timer.elapsed();
    qputenv("DISPLAY", ours); // the source keeps the display it was started on
    EXPECT_TRUE(started) << source.problem().toStdString();
    EXPECT_LT(startMs, (X11KeyEventSource::startWait + 500ms).count()) << "start() waited for the stopped server";
    EXPECT_TRUE(source.isRunning());
    const quint64 first = source.setGrabs({chat, readAloud});
    ticks = 0;
    TestSupport::pump(600ms);
    EXPECT_GE(ticks, 10) << "the main thread stopped answering";
    EXPECT_EQ(set.count(), 0) << "an outcome came from a server that cannot answer";

    EXPECT_TRUE(server.isStopped()) << "the X server was continued during the test";
    server.signal(SIGCONT);
    ASSERT_TRUE(TestSupport::waitFor([&] { return set.count() > 0; }, 20s));
    EXPECT_EQ(set.at(0).at(0).toULongLong(), first);
    EXPECT_EQ(set.at(0).at(1).value<QList<KeyGrab>>(), QList<KeyGrab>{readAloud});
    EXPECT_EQ(source.heldGrabs(), QList<KeyGrab>{chat});

    // Stopped again: stop() is back at once, and a new start waits (off the main thread) for
    // the old grabs to go before it makes its own.
    server.signal(SIGSTOP);
    ASSERT_TRUE(TestSupport::waitFor([&] { return server.isStopped(); }, 10s)) << "the X server did not stop";
    timer.restart();
    source.stop();
    EXPECT_LT(timer.elapsed(), 200) << "stop() waited for the stopped server";
    EXPECT_FALSE(source.isRunning());
    EXPECT_TRUE(source.heldGrabs().isEmpty());
    qputenv("DISPLAY", server.display.toLatin1());
    timer.restart();
    EXPECT_TRUE(source.start());
    qputenv("DISPLAY", ours);
    EXPECT_LT(timer.elapsed(), (X11KeyEventSource::startWait + 500ms).count());
    const quint64 again = source.setGrabs({chat});
    ticks = 0;
    TestSupport::pump(300ms);
    EXPECT_GE(ticks, 5) << "the main thread stopped answering";
    EXPECT_TRUE(server.isStopped()) << "the X server was continued during the test";
    server.signal(SIGCONT);
    ASSERT_TRUE(TestSupport::waitFor([&] { return set.count() > 1; }, 20s));
    EXPECT_EQ(set.at(1).at(0).toULongLong(), again);
    EXPECT_EQ(set.at(1).at(1).value<QList<KeyGrab>>(), QList<KeyGrab>{}) << "the old run's grab was still there";
    EXPECT_EQ(source.heldGrabs(), QList<KeyGrab>{chat});
    EXPECT_EQ(failed.count(), 0);
    source.stop();
    EXPECT_TRUE(X11KeyEventSource::waitUntilClosed(20s)); // before the server goes
    XCloseDisplay(other);
}

// A server that does not answer the start and then goes away: start() has returned true, and
// the failure comes afterwards, with the reason, and the source stopped.
TEST_F(HotkeyX11, AStartThatFailsAfterItsWaitIsReported)
{
    PrivateXServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    server.signal(SIGSTOP);
    ASSERT_TRUE(TestSupport::waitFor([&] { return server.isStopped(); }, 10s)) << "the X server did not stop";
    const QByteArray ours = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.display.toLatin1());
    X11KeyEventSource source;
    QSignalSpy failed(&source, &KeyEventSource::startFailed);
    QSignalSpy set(&source, &KeyEventSource::grabsSet);
    const bool started = source.start();
    qputenv("DISPLAY", ours);
    ASSERT_TRUE(started) << source.problem().toStdString();
    source.setGrabs({KeyGrab{40, controlFlag | shiftFlag, 0, QStringLiteral("AI Chat")}});
    server.process.kill();
    ASSERT_TRUE(TestSupport::waitFor([&] { return failed.count() > 0; }, 20s));
    EXPECT_FALSE(source.isRunning());
    EXPECT_EQ(source.problem(), QStringLiteral("Cannot connect to the X server at %1.").arg(server.display));
    EXPECT_EQ(failed.at(0).at(0).toString(), source.problem());
    EXPECT_TRUE(source.heldGrabs().isEmpty());
}

// The session's X server may go before the app does (at logout the server ends first; it may
// crash). The watchers' connections then end their work, and stopping them afterwards closes
// them. Xlib's own answer to a lost connection is exit() from the thread that meets it (here the
// one that closes the connections, whose goodbye waits for the server's answer), while the main
// thread still runs: the process ended under it, and crashed in its globals on the way out.
TEST_F(HotkeyX11, WatchersWhoseXServerGoesAwayEndTheirWorkAndTheProcessGoesOn)
{
    PrivateXServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    const QByteArray ours = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.display.toLatin1());
    X11KeyEventSource keys;
    X11TypingEventSource typing;
    const bool keysStarted = keys.start();
    const bool typingStarted = typing.start();
    qputenv("DISPLAY", ours);
    ASSERT_TRUE(keysStarted) << keys.problem().toStdString();
    ASSERT_TRUE(typingStarted) << typing.problem().toStdString();
    QSignalSpy set(&keys, &KeyEventSource::grabsSet);
    const KeyGrab chat{40, controlFlag | shiftFlag, 0, QStringLiteral("AI Chat")}; // Ctrl+Shift+K
    keys.setGrabs({chat});
    ASSERT_TRUE(TestSupport::waitFor([&] { return set.count() > 0; }, 20s)) << "the grabs were not answered";
    ASSERT_EQ(keys.heldGrabs(), QList<KeyGrab>{chat});

    server.process.kill();
    ASSERT_TRUE(server.process.waitForFinished(10000)) << "the X server did not end";
    // Asked of a server that is gone: nothing answers, and nothing ends the process.
    keys.setGrabs({});
    keys.stop();
    typing.stop();
    EXPECT_TRUE(X11KeyEventSource::waitUntilClosed(20s)) << "the key watcher's connections were not closed";
    EXPECT_FALSE(keys.isRunning());
    EXPECT_FALSE(typing.isRunning());
}

// The connection the app opens for work off the main thread, on a server that goes away: a
// call after that is back at once without an answer, the loss is known, and the connection
// closes; Xlib's default was to end the process from that thread.
TEST_F(HotkeyX11, AnAppConnectionWhoseServerGoesAwayReportsItInsteadOfEndingTheProcess)
{
    PrivateXServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    std::atomic<int> step{0};
    std::atomic<bool> lost{false};
    std::atomic<bool> answered{true};
    std::thread worker([&] {
        Display* d = X11ProcessSetup::openConnection(server.display.toLatin1().constData());
        if (!d) {
            step = -1;
            return;
        }
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        step = 1;
        while (step == 1)
            std::this_thread::sleep_for(1ms); // until the server is gone
        // A round trip on the lost connection.
        char* names[] = {const_cast<char*>("_NET_WM_STATE")};
        Atom atom = 0;
        answered = XInternAtoms(d, names, 1, False, &atom) != 0 && atom != 0;
        XSync(d, False);
        lost = X11ProcessSetup::connectionLost(d);
        X11ProcessSetup::closeConnection(d);
        step = 3;
    });
    EXPECT_TRUE(TestSupport::waitFor([&] { return step != 0; }, 20s));
    EXPECT_EQ(step, 1) << "the connection was not opened";
    server.process.kill();
    EXPECT_TRUE(server.process.waitForFinished(10000)) << "the X server did not end";
    if (step == 1)
        step = 2;
    EXPECT_TRUE(TestSupport::waitFor([&] { return step == 3 || step == -1; }, 20s));
    worker.join();
    EXPECT_TRUE(lost) << "the loss was not noted";
    EXPECT_FALSE(answered) << "a server that is gone answered";
}

// Autocomplete's typing watcher opens and closes its connection the same way: with the server
// stopped, start() is back within its wait and stop() at once; the watcher sees typing once the
// server answers, and its connection goes once it is stopped.
TEST_F(HotkeyX11, TheTypingWatcherOnAStoppedServerHoldsTheMainThreadNoLonger)
{
    PrivateXServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not start";
    Display* other = XOpenDisplay(server.display.toLatin1().constData());
    ASSERT_NE(other, nullptr);
    int event = 0, error = 0;
    ASSERT_TRUE(XResQueryExtension(other, &event, &error));
    const auto clients = [other] {
        int count = 0;
        XResClient* list = nullptr;
        XResQueryClients(other, &count, &list);
        XFree(list);
        return count;
    };
    const int before = clients();
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    X11TypingEventSource typing;
    QSignalSpy typed(&typing, &TypingEventSource::keyDown);
    QSignalSpy failed(&typing, &TypingEventSource::startFailed);

    server.signal(SIGSTOP);
    ASSERT_TRUE(TestSupport::waitFor([&] { return server.isStopped(); }, 10s)) << "the X server did not stop";
    const QByteArray ours = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.display.toLatin1());
    QElapsedTimer timer;
    timer.start();
    const bool started = typing.start();
    const qint64 startMs = timer.elapsed();
    qputenv("DISPLAY", ours);
    EXPECT_TRUE(started) << typing.problem().toStdString();
    EXPECT_LT(startMs, (X11KeyEventSource::startWait + 500ms).count()) << "start() waited for the stopped server";
    ticks = 0;
    TestSupport::pump(400ms);
    EXPECT_GE(ticks, 5) << "the main thread stopped answering";

    EXPECT_TRUE(server.isStopped()) << "the X server was continued during the test";
    server.signal(SIGCONT);
    ASSERT_TRUE(TestSupport::waitFor([&] { return clients() > before; }, 20s)) << "the watcher did not connect";
    const KeyCode a = XKeysymToKeycode(other, XK_a);
    ASSERT_TRUE(TestSupport::waitFor([&] {
        XTestFakeKeyEvent(other, a, True, CurrentTime);
        XTestFakeKeyEvent(other, a, False, CurrentTime);
        XSync(other, False);
        return TestSupport::waitFor([&] { return typed.count() > 0; }, 300ms);
    }, 20s)) << "the watcher saw no typing";
    EXPECT_EQ(typed.last().at(0).value<TypedKeyEvent>().characters, "a");

    server.signal(SIGSTOP);
    ASSERT_TRUE(TestSupport::waitFor([&] { return server.isStopped(); }, 10s)) << "the X server did not stop";
    timer.restart();
    typing.stop();
    EXPECT_LT(timer.elapsed(), 200) << "stop() waited for the stopped server";
    EXPECT_FALSE(typing.isRunning());
    EXPECT_TRUE(server.isStopped()) << "the X server was continued during the test";
    server.signal(SIGCONT);
    EXPECT_TRUE(TestSupport::waitFor([&] { return clients() == before; }, 20s)) << "the watcher's connection stayed";
    EXPECT_EQ(failed.count(), 0);
    XCloseDisplay(other);
}

TEST_F(HotkeyX11, CombinationHeldByAnotherProgramIsAConflict)
{
    // This connection plays the other program: it holds Super+Shift+F9 first. (F9, not the
    // default S: an app process of another test may hold the defaults.)
    const Window root = DefaultRootWindow(display);
    XGrabKey(display, code(XK_F9), Mod4Mask | ShiftMask, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);

    makeManager();
    settings.setInt("readAloudKeyCode", 101); // F9
    settings.setInt("readAloudModifiers", qint64(commandFlag | shiftFlag));
    manager->setupHotkeys();
    ASSERT_TRUE(manager->isMonitoring());
    ASSERT_TRUE(grabsMade());
    const QString readAloudTaken = QStringLiteral("Read Aloud (Super+Shift+F9) is already taken by another program");
    auto readAloudConflicts = [&] {
        int n = 0;
        for (const QString& c : manager->hotkeyConflicts())
            n += c.startsWith(readAloudTaken) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(readAloudConflicts(), 1) << manager->hotkeyConflicts().join('\n').toStdString();

    // The key is still seen: the hotkey fires.
    chord({XK_Super_L, XK_Shift_L}, XK_F9);
    EXPECT_TRUE(TestSupport::waitFor([&] { return calls.contains("readAloud"); }, 3s));

    // Once the other program lets go, the next grab update takes it.
    XUngrabKey(display, code(XK_F9), Mod4Mask | ShiftMask, root);
    XSync(display, False);
    manager->updateReadAloudHotkey(101, commandFlag | shiftFlag);
    ASSERT_TRUE(grabsMade());
    EXPECT_EQ(readAloudConflicts(), 0);
}

// Xlib has one error handler for the whole process, and the server's only answer to a refused
// grab is an error: the app's other Xlib users (a selection read, a window capture, each on a
// connection of its own) must not take those errors, or a held combination reads as taken.
TEST_F(HotkeyX11, AConflictIsSeenAfterTheAppsOtherXlibUsers)
{
    makeManager();
    manager->setupHotkeys();
    ASSERT_TRUE(manager->isMonitoring());
    ASSERT_TRUE(grabsMade());
    X11SelectionReader::read(true, 500ms);
    X11WindowCapture::windowsOf(qint64(getpid()));

    const Window root = DefaultRootWindow(display);
    XGrabKey(display, code(XK_F9), Mod4Mask | ShiftMask, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    manager->updateReadAloudHotkey(101, commandFlag | shiftFlag); // F9
    ASSERT_TRUE(grabsMade());
    const QStringList conflicts = manager->hotkeyConflicts();
    EXPECT_TRUE(std::any_of(conflicts.begin(), conflicts.end(), [](const QString& c) {
        return c.startsWith(QStringLiteral("Read Aloud (Super+Shift+F9) is already taken by another program"));
    })) << conflicts.join('\n').toStdString();
    XUngrabKey(display, code(XK_F9), Mod4Mask | ShiftMask, root);
    XSync(display, False);
}

TEST_F(HotkeyX11, CapsLockAsDictationKeyNeverLocksCapitals)
{
    makeManager();
    settings.setInt("dictationKeyCode", capsLockKey);
    settings.setInt("dictationModifiers", 0);
    manager->setupHotkeys();
    ASSERT_TRUE(manager->isMonitoring());
    auto locked = [&] {
        XkbStateRec state{};
        XkbGetState(display, XkbUseCoreKbd, &state);
        return (state.locked_mods & LockMask) != 0;
    };

    send(XK_Caps_Lock, true);
    EXPECT_TRUE(TestSupport::waitFor([&] { return calls.contains("start"); }, 3s));
    send(XK_j, true);
    send(XK_j, false);
    send(XK_Caps_Lock, false);
    EXPECT_TRUE(TestSupport::waitFor([&] { return calls.contains("stop"); }, 3s));
    EXPECT_TRUE(TestSupport::waitFor([&] { return !locked(); }, 3s));
    // Typed during the hold, the key still reached the app.
    EXPECT_TRUE(TestSupport::waitFor([&] { return app.keys().contains("J"); }, 3s)) << app.keys().join(',').toStdString();

    // Stopped and set up again: a new watcher works as the first did.
    manager->stopMonitoring();
    EXPECT_FALSE(manager->isMonitoring());
    calls.clear();
    manager->setupHotkeys();
    ASSERT_TRUE(manager->isMonitoring());
    send(XK_Caps_Lock, true);
    TestSupport::pump(300ms);
    send(XK_Caps_Lock, false);
    EXPECT_TRUE(TestSupport::waitFor([&] { return calls == QStringList({"start", "stop"}); }, 3s)) << calls.join(',').toStdString();
    EXPECT_TRUE(TestSupport::waitFor([&] { return !locked(); }, 3s));
}

TEST_F(HotkeyX11, EscapeIsKeptFromTheAppOnlyWhileSomethingRuns)
{
    makeManager();
    manager->setupHotkeys();
    ASSERT_TRUE(manager->isMonitoring());
    ASSERT_TRUE(grabsMade());

    chord({}, XK_Escape);
    EXPECT_TRUE(TestSupport::waitFor([&] { return app.keys().contains("Esc"); }, 3s));
    EXPECT_TRUE(calls.isEmpty());

    // Dictating, with a suggestion shown and gone again: Escape is still the stop key (the two
    // uses share one X grab, which must outlive the suggestion's).
    manager->setAppStateValues(HotkeyManager::DictationActivity::listening, true, false, false);
    manager->setAutoCompleteActive(true);
    manager->setAutoCompleteActive(false);
    ASSERT_TRUE(grabsMade());
    app.command("keys-clear");
    chord({}, XK_Escape);
    EXPECT_TRUE(TestSupport::waitFor([&] { return calls.contains("stopAll"); }, 3s));
    EXPECT_FALSE(app.keys().contains("Esc"));

    manager->setAppStateValues(HotkeyManager::DictationActivity::idle, false, false, false);
    ASSERT_TRUE(grabsMade());
    chord({}, XK_Escape);
    EXPECT_TRUE(TestSupport::waitFor([&] { return app.keys().contains("Esc"); }, 3s));
    EXPECT_EQ(calls, QStringList({"stopAll"}));
}

TEST_F(HotkeyX11, HeldKeyBindingTogglesOnceDespiteAutoRepeat)
{
    makeManager();
    settings.setInt("dictationKeyCode", 96); // F5, a toggle
    settings.setInt("dictationModifiers", 0);
    manager->setupHotkeys();
    ASSERT_TRUE(manager->isMonitoring());
    ASSERT_TRUE(grabsMade());
    X11TestKeyboard::Repeat repeat(display, 300ms, 30ms); // the server repeats the held key
    send(XK_F5, true);
    TestSupport::pump(1200ms); // well past the auto-repeat delay
    send(XK_F5, false);
    TestSupport::pump(200ms);
    EXPECT_EQ(calls, QStringList({"start"}));
    EXPECT_TRUE(app.keys().isEmpty()) << app.keys().join(',').toStdString();
}
