// Autocomplete against "another app" on the test X server: XTest keys watched through
// XInput2, the field read over AT-SPI, focus and caret events, and the whole way from typing
// to a suggestion from a tiny model.

#include <gtest/gtest.h>

#include "AnotherAppProcess.h"
#include "AutoComplete/AXInspector.h"
#include "AutoComplete/AtSpiFieldAccess.h"
#include "AutoComplete/AtSpiFocusSource.h"
#include "AutoComplete/AutoCompleteEngine.h"
#include "AutoComplete/AutoCompleteLog.h"
#include "AutoComplete/AutoCompletePanel.h"
#include "AutoComplete/AutoCompletePorts.h"
#include "AutoComplete/AutoCompleteServices.h"
#include "AutoComplete/PromptContextBuilder.h"
#include "Base/FloatingPanel.h"
#include "Platform/SettingsStore.h"
#include "System/HotkeyManager.h"
#include "System/TextInjectionService.h"
#include "AutoComplete/ContextCaptureService.h"
#include "AutoComplete/FocusObserver.h"
#include "AutoComplete/KeystrokeMonitor.h"
#include "AutoComplete/ScreenOCRCapture.h"
#include "AutoComplete/ScreenshotCursorFinder.h"
#include "AutoComplete/SuggestionGenerator.h"
#include "KeystrokeTestSupport.h"
#include "Models/LlamaTestModels.h"
#include "Platform/InjectedKeyMarks.h"
#include "Platform/X11Compositor.h"
#include "Platform/X11FrontApp.h"
#include "Platform/X11TypingEventSource.h"
#include "Platform/Workspace.h"
#include "Platform/X11WindowCapture.h"
#include "TestSupport.h"
#include "FakeClock.h"
#include "Heartbeat.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTimer>

#include <signal.h>

#include <atomic>
#include <optional>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "X11TestKeyboard.h"
#include "HeldXServer.h"
#include "SlowClipboardOwner.h"

using namespace std::chrono_literals;

namespace {
/// What the auto-complete log says while this lives (it stands in for the log's observer).
class LoggedLines {
public:
    LoggedLines()
    {
        AutoCompleteLog::setObserver([this](const QString& line, AutoCompleteLog::Level) { lines << line; });
    }
    ~LoggedLines() { AutoCompleteLog::setObserver({}); }
    LoggedLines(const LoggedLines&) = delete;
    LoggedLines& operator=(const LoggedLines&) = delete;
    bool has(const char* text) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(QLatin1StringView(text)); });
    }
    /// Every line, for a failure's message.
    std::string all() const { return lines.join(QLatin1Char('\n')).toStdString(); }
    QStringList lines;
};

/// The app's auto-complete services as the app wires them, started.
struct StartedServices {
    StartedServices() { services.start(); }
    ~StartedServices() { services.stop(); }
    SettingsStore settings;
    AutoCompleteServices services{settings, Workspace::shared(), {}};
};

class AutoCompleteDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(app.start()) << app.error().toStdString();
        app.command(QStringLiteral("focus line"));
        TestSupport::pump(300ms);
        front = ContextCaptureService::FrontApp{app.pid(), QStringLiteral("org.quorvel.TestAnotherApp"), QStringLiteral("Another App")};
        capture = makeCapture(false);
    }
    /// The capture service on the helper; `onWorker`: reading it on a worker, as the app does.
    std::unique_ptr<ContextCaptureService> makeCapture(bool onWorker)
    {
        ContextCaptureService::Dependencies env;
        env.frontApp = [this] { return std::optional(front); };
        env.accessibility = &access;
        env.typedBuffer = [this] { return monitor ? monitor->keystrokeBuffer() : QString(); };
        if (onWorker)
            env.workerAccessibility = []() -> std::unique_ptr<ContextCaptureService::Accessibility> { return std::make_unique<AtSpiFieldAccess>(); };
        return std::make_unique<ContextCaptureService>(env);
    }
    void TearDown() override
    {
        monitor.reset();
        source.stop();
        if (display)
            XCloseDisplay(display);
    }
    void startMonitor(KeystrokeMonitor::Engine* engine, std::function<bool(quint16, quint64)> consumedByHotkeys = {})
    {
        KeystrokeMonitor::Dependencies env;
        env.isFocusedFieldSecure = [this] { return capture->isFocusedFieldSecure(); };
        env.checkFocusedFieldSecure = [this](std::function<void(std::optional<bool>)> done) { capture->checkFocusedFieldSecure(std::move(done)); };
        env.consumedByHotkeys = std::move(consumedByHotkeys);
        monitor = std::make_unique<KeystrokeMonitor>(&source, env);
        monitor->setEngine(engine);
        monitor->start();
        ASSERT_TRUE(monitor->isStarted()) << source.problem().toStdString();
        TestSupport::pump(100ms);
    }
    /// The generator on the engine issue's tiny random GGUF, standing in for the base model.
    SuggestionGenerator::Dependencies tinyModelGenerator()
    {
        const QString modelPath = LlamaTestModels::make(QStringLiteral("tiny-qwen-words"),
                                                        {QStringLiteral("--vocab"), QStringLiteral("qwen2"), QStringLiteral("--words-only")});
        SuggestionGenerator::Dependencies genEnv;
        genEnv.inputs = [] {
            SuggestionGenerator::Inputs in;
            in.baseModelDownloaded = true;
            return in;
        };
        genEnv.buildContext = [this](const QString& before, const std::optional<QString>&, std::function<void(PromptContext)> done) {
            done(PromptContext{QString(), before, capture->captureTextAfterCursor(400).value_or(QString())});
        };
        genEnv.loadModel = [this, modelPath](const QString&, LlamaContainerCache::Completion done) {
            if (!tinyModel)
                tinyModel = *LlamaModel::create(modelPath, 2048);
            done(tinyModel);
        };
        genEnv.findModel = [](const QString& id) { return std::optional(SuggestionGenerator::ModelInfo{id, 3000000000}); };
        return genEnv;
    }
    /// Whether the workspace takes the helper for the app in front within 10 s; `followed`: as
    /// its watch of the active window has it, without asking the server.
    bool helperInFront(bool followed)
    {
        return TestSupport::waitFor([&] {
            const auto front = followed ? Workspace::shared().followedFrontmostApplication() : Workspace::shared().frontmostApplication();
            return front && front->processIdentifier == app.pid();
        }, 10s);
    }
    int code(KeySym sym) { return XKeysymToKeycode(display, sym); }
    void sendCode(int keycode, bool press, bool own)
    {
        if (own)
            InjectedKeyMarks::note(keycode, press);
        XTestFakeKeyEvent(display, keycode, press, CurrentTime);
        XFlush(display);
        TestSupport::pump(20ms);
    }
    void send(KeySym sym, bool press, bool own = false) { sendCode(code(sym), press, own); }
    /// Press and release of one key code: the app's typing lends key codes to characters
    /// meanwhile, and a second lookup could release another key than the one pressed.
    void tap(KeySym sym, bool own = false)
    {
        const int keycode = code(sym);
        sendCode(keycode, true, own);
        sendCode(keycode, false, own);
    }
    void typeAscii(const QString& text)
    {
        for (const QChar c : text) {
            if (c == QLatin1Char(' '))
                tap(XK_space);
            else if (c == QLatin1Char('\n'))
                tap(XK_Return);
            else if (c.isUpper()) {
                send(XK_Shift_L, true);
                tap(KeySym(c.toLower().unicode()));
                send(XK_Shift_L, false);
            } else
                tap(KeySym(c.unicode()));
        }
    }

    Display* display = nullptr;
    AnotherAppProcess app;
    ContextCaptureService::FrontApp front;
    AtSpiFieldAccess access;
    std::unique_ptr<ContextCaptureService> capture;
    X11TypingEventSource source;
    std::unique_ptr<KeystrokeMonitor> monitor;
    RecordingEngine engine;
    std::shared_ptr<LlamaModel> tinyModel;
};
}

TEST_F(AutoCompleteDesktop, TypingFillsTheBufferExactly)
{
    startMonitor(&engine);
    typeAscii(QStringLiteral("hi\nyo"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return monitor->keystrokeBuffer() == QStringLiteral("hi\nyo"); }, 3s))
        << monitor->keystrokeBuffer().size();
    EXPECT_EQ(monitor->linesSinceClick(), 1);
    EXPECT_EQ(monitor->charsSinceClick(), 2);
    EXPECT_EQ(engine.typed, (QStringList{"h", "i", "y", "o"}));

    typeAscii(QStringLiteral(" Ok"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return monitor->keystrokeBuffer().endsWith(QStringLiteral(" Ok")); }, 3s));

    send(XK_Control_L, true);
    tap(XK_v);
    send(XK_Control_L, false);
    ASSERT_TRUE(TestSupport::waitFor([&] { return monitor->keystrokeBuffer().isEmpty(); }, 3s)) << "Ctrl+V clears the buffer";

    XTestFakeMotionEvent(display, -1, 200, 150, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(TestSupport::waitFor([&] { return monitor->lastClickPosition().has_value(); }, 3s));
    EXPECT_EQ(*monitor->lastClickPosition(), QPointF(200, 150));
    EXPECT_TRUE(monitor->clickOffsetValid());
    EXPECT_EQ(monitor->charsSinceClick(), 0);
}

TEST_F(AutoCompleteDesktop, OwnKeysAreIgnored)
{
    startMonitor(&engine);
    tap(XK_a, true);
    tap(XK_b, true);
    typeAscii(QStringLiteral("c"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return !monitor->keystrokeBuffer().isEmpty(); }, 3s));
    TestSupport::pump(100ms);
    EXPECT_EQ(monitor->keystrokeBuffer(), QStringLiteral("c"));
    EXPECT_EQ(app.fieldText(QStringLiteral("line")), QStringLiteral("abc")) << "the keys did reach the app";
}

TEST_F(AutoCompleteDesktop, PasswordKeysAreNotRecordedEvenWithoutAFocusEvent)
{
    startMonitor(&engine);
    typeAscii(QStringLiteral("ab"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return monitor->keystrokeBuffer() == QStringLiteral("ab"); }, 3s));
    // The focus moves to the password field; nobody tells the capture service.
    app.command(QStringLiteral("focus password"));
    TestSupport::pump(300ms);
    typeAscii(QStringLiteral("pw"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return app.fieldText(QStringLiteral("password")) == QStringLiteral("pw"); }, 3s));
    TestSupport::pump(200ms);
    EXPECT_EQ(monitor->keystrokeBuffer(), QStringLiteral("ab"));
    EXPECT_EQ(engine.typed, (QStringList{"a", "b"}));
    EXPECT_EQ(capture->captureTextBeforeCursor(), std::nullopt);
}

TEST_F(AutoCompleteDesktop, TextAroundTheCaretAndTheFieldIdentity)
{
    const QString text = QStringLiteral("Caf\u00e9 \U0001F600 see you l\u00e4ter");
    const int caret = int(text.indexOf(QStringLiteral("see")));
    app.command(QStringLiteral("set line ") + AnotherAppProcess::quoted(text));
    app.command(QStringLiteral("cursor line %1").arg(caret));
    TestSupport::pump(200ms);
    EXPECT_EQ(capture->captureTextBeforeCursor(), text.left(caret));
    EXPECT_TRUE(capture->lastContextWasFromAccessibility());
    EXPECT_EQ(capture->captureTextAfterCursor(400), text.mid(caret));
    const auto identity = capture->fieldIdentity();
    ASSERT_TRUE(identity);
    EXPECT_TRUE(identity->startsWith(QStringLiteral("'Line field' ("))) << identity->toStdString();
    EXPECT_FALSE(capture->isFocusedFieldSecure());
}

// One request reads the field once: inside it the text before and after the caret and the
// password verdict agree with separate reads (a selection, a text outside the BMP), and a new
// request sees what changed since, a field switched to password mode included.
TEST_F(AutoCompleteDesktop, OneRequestReadsTheFieldOnceAndTheNextReadsAfresh)
{
    struct Case {
        QString text;
        int start;
        int length;
    };
    const Case cases[] = {
        {QStringLiteral("Plain words before and after"), 12, 0},
        {QStringLiteral("Pick these words out of it"), 5, 11},
        {QStringLiteral("Caf\u00e9 \U0001F600 see you l\u00e4ter"), 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        app.command(QStringLiteral("set line ") + AnotherAppProcess::quoted(c.text));
        app.command(QStringLiteral("select line %1 %2").arg(c.start).arg(c.length));
        TestSupport::pump(200ms);
        capture->invalidateCaches(); // the text after the caret is kept for a moment otherwise
        const auto before = capture->captureTextBeforeCursor();
        const auto after = capture->captureTextAfterCursor(400);
        EXPECT_EQ(before, c.text.left(c.start));
        EXPECT_EQ(after, c.text.mid(c.start + c.length));
        capture->invalidateCaches();
        const ContextCaptureService::RequestReads reads(capture.get());
        EXPECT_FALSE(capture->isFocusedFieldSecure());
        EXPECT_EQ(capture->captureTextBeforeCursor(), before);
        EXPECT_EQ(capture->captureTextAfterCursor(400), after);
    }
    app.command(QStringLiteral("set line ") + AnotherAppProcess::quoted(QStringLiteral("First words")));
    app.command(QStringLiteral("cursor line 11"));
    TestSupport::pump(200ms);
    {
        const ContextCaptureService::RequestReads reads(capture.get());
        EXPECT_EQ(capture->captureTextBeforeCursor(), QStringLiteral("First words"));
    }
    app.command(QStringLiteral("insert line ") + AnotherAppProcess::quoted(QStringLiteral(" and more")));
    TestSupport::pump(200ms);
    {
        const ContextCaptureService::RequestReads reads(capture.get());
        EXPECT_EQ(capture->captureTextBeforeCursor(), QStringLiteral("First words and more"));
    }
    app.command(QStringLiteral("password-mode line on"));
    TestSupport::pump(200ms);
    capture->invalidateCaches(); // the verdict is kept per element otherwise
    {
        const ContextCaptureService::RequestReads reads(capture.get());
        EXPECT_TRUE(capture->isFocusedFieldSecure());
        EXPECT_EQ(capture->captureTextBeforeCursor(), std::nullopt);
    }
    app.command(QStringLiteral("password-mode line off"));
}

TEST_F(AutoCompleteDesktop, FocusMoveGivesOneFocusChangeAndCaretEventsAreThrottled)
{
    FakeClock clock;
    AtSpiFocusSource focusSource;
    int focusChanges = 0, caretMoves = 0;
    FocusObserver observer(&focusSource, clock, [&] { ++caretMoves; }, [&] { ++focusChanges; });
    observer.observe(app.pid());
    ASSERT_TRUE(observer.observedPid());
    ASSERT_TRUE(TestSupport::waitFor([&] { return observer.focusedElementIdentity().has_value() || (observer.refreshFocusedElement(), false); }, 3s));
    app.command(QStringLiteral("focus plain"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return focusChanges > 0; }, 5s));
    TestSupport::pump(500ms);
    EXPECT_EQ(focusChanges, 1);

    observer.setCaretNotificationsEnabled(true);
    app.command(QStringLiteral("set plain ") + AnotherAppProcess::quoted(QStringLiteral("one two three four")));
    for (int i = 0; i < 8; ++i)
        app.command(QStringLiteral("cursor plain %1").arg(i));
    ASSERT_TRUE(TestSupport::waitFor([&] { return caretMoves > 0; }, 5s));
    TestSupport::pump(300ms);
    EXPECT_EQ(caretMoves, 1) << "the clock did not move: every later caret event falls within 1/60 s";
    clock.advance(20ms);
    app.command(QStringLiteral("cursor plain 12"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return caretMoves == 2; }, 5s));
}

namespace {
class FixedCaret : public AutoCompleteEngine::CaretQuery {
public:
    void getCursorPosition(bool, std::function<void(std::optional<QPointF>)> done) override { done(QPointF(10, 10)); }
};
class CountingPanel : public AutoCompleteEngine::Panel {
public:
    int shows = 0;
    void setLastCursorPosition(const QPointF&) override {}
    void setCurrentStyle(AutoCompleteEngine::AutoCompleteStyle) override {}
    void show() override { ++shows; }
    void hide() override {}
};
}

TEST_F(AutoCompleteDesktop, TypingEndsInASuggestion)
{
    SuggestionGenerator generator(tinyModelGenerator());

    FixedCaret caret;
    CountingPanel panel;
    AutoCompleteEngine::Dependencies env;
    env.inputs = [] {
        AutoCompleteEngine::Inputs in;
        in.baseModelDownloaded = true;
        return in;
    };
    env.frontApp = [this] { return std::optional(AutoCompleteEngine::FrontApp{front.pid, front.bundleId}); };
    env.capture = capture.get();
    env.generate = [&](const QString& c, bool d, const std::optional<QString>& b, std::function<void(QString)> done) {
        generator.generate(c, d, b, std::move(done));
    };
    env.caret = &caret;
    env.panel = &panel;
    AutoCompleteEngine engine(env);

    LoggedLines logged;
    startMonitor(&engine);
    typeAscii(QStringLiteral("Hello there my friend"));
    const bool ready = TestSupport::waitFor([&] {
        return std::any_of(logged.lines.begin(), logged.lines.end(), [](const QString& l) { return l.startsWith(QStringLiteral("Auto-complete: suggestion ready (")); });
    }, 120s);
    ASSERT_TRUE(ready) << logged.all();
    EXPECT_TRUE(engine.isActive());
    EXPECT_FALSE(engine.currentSuggestion().isEmpty());
    EXPECT_GE(panel.shows, 1);
    for (const QString& l : logged.lines)
        EXPECT_FALSE(l.contains(QStringLiteral("my friend"))) << "typed text in the log: " << l.toStdString();
}

TEST_F(AutoCompleteDesktop, TesseractReadsTheWindowNearItsField)
{
    // The text stands in the band above the password field that the crop keeps.
    app.command(QStringLiteral("set plain ") + AnotherAppProcess::quoted(QStringLiteral(
                    "\n\n\n\n\n\nOur team will present the quarterly results to the board next Thursday. Everyone is welcome.")));
    app.command(QStringLiteral("focus password"));
    TestSupport::pump(300ms);
    const auto windows = X11WindowCapture::windowsOf(app.pid());
    ASSERT_FALSE(windows.isEmpty());
    // The password field sits below the text area: its frame is read from the window's bottom.
    const QRect frame = windows.first().frame;
    const QRectF field(frame.x() + 10, frame.bottom() - 40, frame.width() - 20, 28);
    LoggedLines logged;
    ScreenOCRCapture capture;
    const auto text = capture.capture(front, field);
    ASSERT_TRUE(text) << logged.all() << " frame " << frame.x() << "," << frame.y() << " "
                      << frame.width() << "x" << frame.height();
    EXPECT_TRUE(text->contains(QStringLiteral("quarterly results"))) << text->toStdString();

    // With screen reading on, the prompt's reading runs on a worker thread: typing meanwhile
    // reaches the buffer at its pace and the main thread never stalls.
    int readings = 0;
    ContextCaptureService::Dependencies env;
    env.frontApp = [this] { return std::optional(front); };
    env.useScreenOCR = [] { return true; };
    env.screenRecordingAllowed = [] { return true; };
    env.captureScreenOCR = [&](const ContextCaptureService::FrontApp& a, const QRectF& f) {
        ++readings;
        return capture.capture(a, f);
    };
    ContextCaptureService reading(env);
    reading.lastFocusedElementFrame = reading.flipped(field); // y upwards, as the caret cascade keeps it
    app.command(QStringLiteral("focus line"));
    TestSupport::pump(200ms);
    startMonitor(&engine);
    // A stall is the main thread's own: what the kernel kept it waiting for a core (a machine
    // busy with other work) is no wait of the app's.
    TestSupport::LongestGap stalls;
    stalls.start(5);
    QElapsedTimer took;
    took.start();
    bool ready = false;
    reading.prepareScreenOCR([&] { ready = true; });
    EXPECT_LT(took.elapsed(), 100) << "the call returns before the reading";
    typeAscii(QStringLiteral("abc"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return monitor->keystrokeBuffer() == QStringLiteral("abc"); }, 3s));
    ASSERT_TRUE(TestSupport::waitFor([&] { return ready; }, 30s));
    const qint64 longestStall = stalls.stop();
    EXPECT_LT(longestStall, 150) << "the main thread stalled while the screen was read (" << took.elapsed() << " ms)";
    const auto cached = reading.screenOCRContext();
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->contains(QStringLiteral("quarterly results"))) << cached->toStdString();
    EXPECT_EQ(readings, 1) << "the prompt reads the cached text";
}

namespace {
/// Keeps the X server busy from a connection of its own (copies of a large pixmap), so that its
/// timers, the key repeat's among them, fire late as on a loaded machine.
class BusyXServer {
public:
    BusyXServer() : m_thread([this] { run(); }) {}
    ~BusyXServer()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void run()
    {
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            return;
        const Window root = DefaultRootWindow(d);
        const Pixmap pixmap = XCreatePixmap(d, root, 2000, 2000, DefaultDepth(d, DefaultScreen(d)));
        GC gc = XCreateGC(d, pixmap, 0, nullptr);
        while (!m_stop) {
            for (int i = 0; i < 50; ++i)
                XCopyArea(d, pixmap, pixmap, gc, 0, 0, 1999, 1999, 1, 1);
            XSync(d, False);
        }
        XFreeGC(d, gc);
        XFreePixmap(d, pixmap);
        XCloseDisplay(d);
    }
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
}

// A held key repeats in the field, and as often in the buffer: raw key events carry no
// auto-repeat, so the typing source counts the repeats the server made, also when a busy
// server makes them late and fewer than its repeat rate promises.
TEST_F(AutoCompleteDesktop, HeldKeysRepeatInTheBufferAsInTheField)
{
    // The server's repeat as this test counts on it, whatever an earlier client left set.
    X11TestKeyboard::Repeat repeat(display, 400ms, 40ms);
    startMonitor(&engine);
    const QString typed = QStringLiteral("Hello there my good friend");
    typeAscii(typed);
    ASSERT_TRUE(TestSupport::waitFor([&] { return monitor->keystrokeBuffer() == typed; }, 3s));
    struct Hold {
        const char* what;
        KeySym key;
        std::chrono::milliseconds howLong;
        bool busyServer;
    };
    const Hold holds[] = {
        {"Backspace", XK_BackSpace, 1200ms, false},
        {"a letter", XK_x, 1000ms, false},
        {"a letter on a busy server", XK_x, 1500ms, true},
    };
    qsizetype letters = 0; // repeated letters in the field
    for (const Hold& h : holds) {
        SCOPED_TRACE(h.what);
        const QString before = app.fieldText(QStringLiteral("line"));
        ASSERT_FALSE(before.isEmpty());
        {
            std::optional<BusyXServer> busy;
            if (h.busyServer)
                busy.emplace();
            X11TestKeyboard::EventLog keyEvents;
            const int keycode = code(h.key);
            XTestFakeKeyEvent(display, keycode, True, CurrentTime);
            XFlush(display);
            // Held at least this long, and until the field shows a few repeats: a loaded
            // server starts its repeats late, and what is checked here is that the buffer
            // follows the field however many repeats the server made.
            const auto repeated = [&] {
                const QString now = app.fieldText(QStringLiteral("line"));
                return h.key == XK_BackSpace ? now.size() < before.size() - 2
                                             : now.count(QLatin1Char('x')) - before.count(QLatin1Char('x')) > 2;
            };
            TestSupport::pump(h.howLong);
            const bool madeRepeats = repeated() || TestSupport::waitFor(repeated, 10s);
            // What the server and the helper said while the key was still held.
            const QString held = madeRepeats ? QString()
                : X11TestKeyboard::describeKey(display, keycode)
                    + QStringLiteral("; keyboard focus in pid %1 (the helper is %2); field %3 characters, %4 before; key events: %5")
                          .arg(X11FrontApp::inputFocusPid()).arg(app.pid()).arg(app.fieldText(QStringLiteral("line")).size())
                          .arg(before.size()).arg(keyEvents.events().join(QStringLiteral(", ")));
            XTestFakeKeyEvent(display, keycode, False, CurrentTime);
            XFlush(display);
            ASSERT_TRUE(madeRepeats) << "the server repeated the held key: " << held.toStdString();
        }
        TestSupport::pump(300ms);
        const QString field = app.fieldText(QStringLiteral("line"));
        EXPECT_TRUE(TestSupport::waitFor([&] { return monitor->keystrokeBuffer() == field; }, 3s))
            << "buffer \"" << monitor->keystrokeBuffer().toStdString() << "\" field \"" << field.toStdString() << "\"";
        EXPECT_EQ(monitor->charsSinceClick(), int(field.size()));
        letters += field.count(QLatin1Char('x')) - before.count(QLatin1Char('x'));
        EXPECT_EQ(engine.typed.size(), typed.size() + letters) << "every repeat asked for a suggestion like a typed key";
    }
}

// The app in front stops answering (stopped) while the user types into it with autocomplete on,
// wired as the app wires it: the password check of each key, a request's reads of the field and
// the caret query wait on the stuck app off the main thread and give up at their deadline, so
// the main thread keeps running meanwhile; the keys it could not check are not recorded, and
// no ghost text shows.
TEST_F(AutoCompleteDesktop, TypingIntoAStuckAppHoldsNothingUp)
{
    StartedServices started;
    AutoCompleteServices& services = started.services;
    ASSERT_TRUE(helperInFront(false));
    // While the app answers, what is typed is checked and recorded.
    typeAscii(QStringLiteral("ab"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return services.monitor().keystrokeBuffer() == QStringLiteral("ab"); }, 10s))
        << services.monitor().keystrokeBuffer().size();

    LoggedLines logged;
    TestSupport::StoppedProcess stopped(app.pid());
    ASSERT_TRUE(stopped.sent()) << "the helper had gone";
    ASSERT_TRUE(stopped.waitUntilStopped()) << "the helper did not stop";
    TestSupport::Heartbeat heartbeat(20);
    QElapsedTimer timer;
    timer.start();

    // The keys: held for the check, then dropped when the app does not say.
    typeAscii(QStringLiteral("cdef"));
    ASSERT_TRUE(TestSupport::waitFor([&] {
        return services.monitor().heldKeyCount() == 0
               && (logged.has("whether its field is a password field") || services.monitor().keystrokeBuffer().endsWith(QStringLiteral("cdef")));
    }, 120s)) << logged.all();
    EXPECT_FALSE(services.monitor().keystrokeBuffer().contains(QStringLiteral("cdef"))) << "keys recorded unchecked";
    // A request: its reads give up (or find nothing).
    services.engine().requestSuggestion();
    ASSERT_TRUE(TestSupport::waitFor([&] { return logged.has("did not answer within") || logged.has("context from") || logged.has("context via"); }, 120s))
        << logged.all();
    EXPECT_TRUE(logged.has("did not answer within")) << logged.all();
    // The caret query: none.
    ContextCaretQuery caret(services.capture());
    std::optional<std::optional<QPointF>> at;
    caret.getCursorPosition(true, [&](std::optional<QPointF> p) { at = p; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return at.has_value(); }, 120s));
    EXPECT_EQ(*at, std::nullopt);
    EXPECT_EQ(services.capture().lastCursorPositionSource, CursorPositionSource::none);
    // All the while stopped: a SIGCONT to this process group (kill() given no process id) would
    // have let the helper answer.
    EXPECT_TRUE(stopped.isStopped()) << "the helper was continued during the test";

    const qint64 waited = timer.elapsed();
    EXPECT_GT(heartbeat.beats, int(waited / 20 / 4)) << heartbeat.beats << " beats in " << waited << " ms";
    EXPECT_FALSE(services.panel().isShown());
    EXPECT_TRUE(services.engine().currentSuggestion().isEmpty());
    for (const QString& l : logged.lines)
        EXPECT_FALSE(l.contains(QStringLiteral("cdef"))) << "typed text in the log: " << l.toStdString();
}

// However soon the reads of an app that stopped answering give up (libatspi gives up on such an
// app at once after its first timeouts, and a search of it then finds nothing at once), what
// they did not find says nothing of its field: a key's password check is no answer, not "no
// password field", a request reads nothing, and the caret query takes no screenshot of the
// caret the app drew before it stopped. Here no deadline cuts the reads short.
TEST_F(AutoCompleteDesktop, AnAppThatStoppedAnsweringIsNoAnswerBeforeTheDeadline)
{
    ContextCaptureService::Dependencies env;
    env.frontApp = [this] { return std::optional(front); };
    env.accessibility = &access;
    env.typedBuffer = [this] { return monitor ? monitor->keystrokeBuffer() : QString(); };
    env.workerAccessibility = []() -> std::unique_ptr<ContextCaptureService::Accessibility> { return std::make_unique<AtSpiFieldAccess>(); };
    env.workerDeadline = 60s;
    std::atomic<int> screenshots{0};
    env.workerScreenshotFinder = [&screenshots] {
        return ContextCaptureService::ScreenshotFinder([&screenshots](const ContextCaptureService::FrontApp& front, ContextCaptureService& c) {
            ++screenshots;
            return ScreenshotCursorFinder(ScreenshotCursorFinder::defaultDependencies()).findCursor(front.pid, c);
        });
    };
    capture = std::make_unique<ContextCaptureService>(env);
    startMonitor(&engine);
    typeAscii(QStringLiteral("ab"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return monitor->keystrokeBuffer() == QStringLiteral("ab"); }, 10s)) << monitor->keystrokeBuffer().size();

    LoggedLines logged;
    TestSupport::StoppedProcess stopped(app.pid());
    ASSERT_TRUE(stopped.sent()) << "the helper had gone";
    ASSERT_TRUE(stopped.waitUntilStopped()) << "the helper did not stop";

    typeAscii(QStringLiteral("cd"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return monitor->heldKeyCount() == 0 && !capture->isReading(); }, 60s));
    EXPECT_EQ(monitor->keystrokeBuffer(), QString()) << "keys recorded unchecked";
    EXPECT_TRUE(logged.has("whether its field is a password field")) << logged.all();

    std::optional<bool> read;
    capture->prepareRequest([&](bool r) { read = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return read.has_value(); }, 60s));
    EXPECT_FALSE(*read);
    EXPECT_TRUE(logged.has("did not answer within")) << logged.all();

    ContextCaretQuery caret(*capture);
    std::optional<std::optional<QPointF>> at;
    caret.getCursorPosition(true, [&](std::optional<QPointF> p) { at = p; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return at.has_value(); }, 60s));
    EXPECT_EQ(*at, std::nullopt);
    EXPECT_EQ(capture->lastCursorPositionSource, CursorPositionSource::none);
    EXPECT_EQ(screenshots.load(), 0) << "the screen shows the caret of an app that takes no text";
    EXPECT_TRUE(stopped.isStopped()) << "the helper was continued during the test";
}

// The clipboard's text that a prompt takes is read from the app that owns it off the main
// thread, once a change: an owner slow to answer holds the prompt, not the typing, and its text
// is in the prompt; one that hangs is given up on after a deadline and the prompt comes without
// it. Asked on the main thread, each prompt held it for as long as the owner took, 15 s for one
// that had stopped.
TEST_F(AutoCompleteDesktop, TheClipboardsOwnerIsNotWaitedForOnTheMainThread)
{
    StartedServices started;
    AutoCompleteServices& services = started.services;
    ASSERT_TRUE(helperInFront(true));
    struct Case {
        const char* name;
        std::chrono::milliseconds answersAfter;
        bool inThePrompt;
    };
    const QString copied = QStringLiteral("the quarterly budget review 👋");
    for (const Case& c : {Case{"a slow owner", 300ms, true}, Case{"an owner that hangs", 8000ms, false}}) {
        SCOPED_TRACE(c.name);
        LoggedLines logged;
        const QString before = QStringLiteral("About the quarterly budget");
        std::optional<PromptContext> built;
        {
            int changes = 0;
            const auto counted = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&] { ++changes; });
            const auto disconnect = qScopeGuard([&] { QObject::disconnect(counted); });
            SlowClipboardOwner owner(copied.toUtf8(), c.answersAfter);
            ASSERT_TRUE(owner.owning());
            ASSERT_TRUE(TestSupport::waitFor([&] { return changes > 0 && services.capture().wantsClipboardText(); }, 10s))
                << "the clipboard's change did not reach the capture";
            TestSupport::Heartbeat heartbeat(20);
            QElapsedTimer timer;
            timer.start();
            services.buildPromptContext(before, QStringLiteral("org.quorvel.TestAnotherApp"), [&](PromptContext p) { built = p; });
            ASSERT_TRUE(TestSupport::waitFor([&] { return built.has_value(); }, 20s)) << logged.all();
            const qint64 waited = timer.elapsed();
            EXPECT_GT(heartbeat.beats, int(waited / 20 / 4)) << heartbeat.beats << " beats in " << waited << " ms";
        }
        EXPECT_EQ(built->notes.contains(copied), c.inThePrompt) << logged.all();
        EXPECT_EQ(logged.has("the clipboard's owner did not answer in time"), !c.inThePrompt) << logged.all();
        for (const QString& l : logged.lines)
            EXPECT_FALSE(l.contains(QStringLiteral("quarterly"))) << "copied text in the log: " << l.toStdString();
    }
}

// Each key on its way to the ghost text is answered from what is known already: the app in
// front from the workspace's watch of the active window, whether a compositor runs from Qt's
// watch of its selection, the field from a worker. Keys typed while another client holds the X
// server leave this app's main thread running (each of those questions asked of the server
// would wait for the hold's end), and once it is let go they are in the buffer and an emoji's
// ghost text shows.
TEST_F(AutoCompleteDesktop, KeysTypedWhileTheXServerIsHeldCostTheMainThreadNoWait)
{
    StartedServices started;
    AutoCompleteServices& services = started.services;
    ASSERT_TRUE(helperInFront(true));
    LoggedLines logged;
    const auto shown = [&] { return services.panel().isShown() && !services.engine().currentSuggestion().isEmpty(); };

    // Once while the server answers: the ghost text shows, and goes with the next space.
    send(XK_Shift_L, true);
    tap(XK_semicolon);
    send(XK_Shift_L, false);
    typeAscii(QStringLiteral("smi"));
    ASSERT_TRUE(TestSupport::waitFor(shown, 20s)) << logged.all();
    const QString smile = services.engine().currentSuggestion();
    tap(XK_space);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !services.panel().isShown(); }, 10s));
    ASSERT_TRUE(TestSupport::waitFor([&] { return services.monitor().keystrokeBuffer() == QStringLiteral(":smi "); }, 10s))
        << services.monitor().keystrokeBuffer().size();

    // Short of the 2 s the app's answers are given: its own drawing waits for the hold's end.
    constexpr auto spell = 500ms;
    std::optional<TestSupport::Heartbeat> heartbeat;
    qint64 heldFor = 0;
    {
        QElapsedTimer timer;
        HeldXServer server(spell, {{XK_semicolon, true}, {XK_g, false}, {XK_r, false}, {XK_i, false}});
        ASSERT_TRUE(TestSupport::waitFor([&] { return server.isHeld() || server.hasFailed(); }, 10s));
        ASSERT_FALSE(server.hasFailed());
        heartbeat.emplace(20);
        timer.start();
        TestSupport::waitFor([&] { return server.isReleased(); }, 30s);
        heldFor = timer.elapsed();
        heartbeat->timer.stop();
    }
    EXPECT_GT(heartbeat->beats, int(heldFor / 20 / 4)) << heartbeat->beats << " beats in the " << heldFor << " ms the server was held";
    ASSERT_TRUE(TestSupport::waitFor([&] { return shown() && services.engine().currentSuggestion() != smile; }, 20s))
        << logged.all();
    EXPECT_EQ(services.monitor().keystrokeBuffer(), QStringLiteral(":smi :gri"));
    EXPECT_EQ(app.fieldText(QStringLiteral("line")), QStringLiteral(":smi :gri"));
}

// Whether a compositor runs is what Qt's connection last heard of the owner of its selection:
// it follows a compositor that comes and goes, and answers at once while the server is held.
TEST_F(AutoCompleteDesktop, TheCompositorIsFollowedWithoutAskingTheServer)
{
    ASSERT_FALSE(X11Compositor::isRunning()) << "openbox composes nothing";
    Display* compositor = XOpenDisplay(nullptr);
    ASSERT_NE(compositor, nullptr);
    const auto close = qScopeGuard([&] { XCloseDisplay(compositor); });
    const Window owner = XCreateSimpleWindow(compositor, DefaultRootWindow(compositor), 0, 0, 1, 1, 0, 0, 0);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(compositor));
    const Atom selection = XInternAtom(compositor, name.constData(), False);
    XSetSelectionOwner(compositor, selection, owner, CurrentTime);
    XSync(compositor, False);
    ASSERT_TRUE(TestSupport::waitFor([] { return X11Compositor::isRunning(); }, 10s));
    {
        HeldXServer server(1000ms);
        ASSERT_TRUE(TestSupport::waitFor([&] { return server.isHeld() || server.hasFailed(); }, 10s));
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(X11Compositor::isRunning());
        EXPECT_LT(timer.elapsed(), 200) << "asked the held server";
        EXPECT_TRUE(server.isHeld());
    }
    // The compositor goes (its window with it).
    XDestroyWindow(compositor, owner);
    XSync(compositor, False);
    EXPECT_TRUE(TestSupport::waitFor([] { return !X11Compositor::isRunning(); }, 10s));
}

// The app's prompt names the window the user types in by its title.
TEST_F(AutoCompleteDesktop, TheWindowTitleReachesThePrompt)
{
    app.command(QStringLiteral("title ") + AnotherAppProcess::quoted(QStringLiteral("Quarterly report - Notes")));
    TestSupport::pump(300ms);
    EXPECT_EQ(AutoCompleteServices::focusedWindowTitle(app.pid()), QStringLiteral("Quarterly report - Notes"));
    AutoCompleteServices services(SettingsStore::shared(), Workspace::shared(), {});
    // The workspace follows the app in front once the display has answered it, as it has long
    // before a user types.
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto front = Workspace::shared().followedFrontmostApplication();
        return front && front->processIdentifier == app.pid();
    }, 10s));
    std::optional<PromptContext> built;
    services.buildPromptContext(QStringLiteral("Hello"), QStringLiteral("quorvel-test-another-app"), [&](PromptContext c) { built = c; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return built.has_value(); }, 10s));
    const PromptContext& context = *built;
    EXPECT_TRUE(context.notes.contains(QStringLiteral("\"Quarterly report - Notes\""))) << context.notes.toStdString();
    EXPECT_EQ(AutoCompleteServices::focusedWindowTitle(0), std::nullopt);
}

namespace {
/// The helper's caret rectangle on screen (top-left coordinates).
QRect helperCaret(AnotherAppProcess& app, const QString& which)
{
    const QJsonObject o = app.command(QStringLiteral("caret ") + which);
    return QRect(o.value(QStringLiteral("x")).toInt(), o.value(QStringLiteral("y")).toInt(), o.value(QStringLiteral("width")).toInt(),
                 o.value(QStringLiteral("height")).toInt());
}
}

// The whole way on this desktop: XTest types into the helper's line field (another process);
// the tiny model answers; the panel shows the answer just right of the caret the helper
// reports; Tab (grabbed, so the helper never sees it) types the suggestion into the field.
// Then a scripted answer shows how the Right arrow takes one word, typing through keeps the
// rest, and Escape dismisses.
TEST_F(AutoCompleteDesktop, GhostTextAtTheCaretAndTabInsertsIt)
{
    capture = makeCapture(true); // the field, the caret and each key's check read as the app reads them
    SuggestionGenerator generator(tinyModelGenerator());

    SettingsStore settings;
    HotkeyManager hotkeys(settings);
    hotkeys.setupHotkeys();
    ASSERT_TRUE(hotkeys.isMonitoring()) << hotkeys.unavailableReason().toStdString();

    ContextCaretQuery caret(*capture);
    TextInjectionService injection;
    TextInjectionInjector injector(injection);
    QString scripted; // when set, the answer instead of the model's
    AutoCompleteEngine* enginePtr = nullptr;
    AutoCompleteEngine::Dependencies env;
    env.inputs = [] {
        AutoCompleteEngine::Inputs in;
        in.baseModelDownloaded = true;
        in.emojiEnabled = false;
        return in;
    };
    env.frontApp = [this] { return std::optional(AutoCompleteEngine::FrontApp{front.pid, front.bundleId}); };
    env.capture = capture.get();
    env.generate = [&](const QString& c, bool d, const std::optional<QString>& b, std::function<void(QString)> done) {
        if (!scripted.isEmpty())
            return done(scripted);
        generator.generate(c, d, b, std::move(done));
    };
    env.caret = &caret;
    env.injector = &injector;
    env.textWidth = [this](const QString& t) { return capture->textWidth(t); };
    AutoCompleteEngine engine(env);
    enginePtr = &engine;

    AutoCompletePanel::Dependencies sources;
    sources.suggestion = [&] { return enginePtr->currentSuggestion(); };
    sources.lineHeight = [this] { return capture->lastLineHeight; };
    sources.fontSize = [this] { return capture->lastFontSize; };
    sources.source = [this] { return capture->lastCursorPositionSource; };
    sources.fieldFrame = [this] { return capture->lastFocusedElementFrame; };
    sources.textWidth = [this](const QString& t) { return capture->textWidth(t); };
    sources.primaryScreenHeight = [this] { return capture->primaryScreenHeight(); };
    sources.compositorRunning = [] { return X11Compositor::isRunning(); };
    AutoCompletePanel panel(sources);
    engine.setPanel(&panel);

    QObject::connect(&engine, &AutoCompleteEngine::isActiveChanged, &hotkeys, [&](bool active) { hotkeys.setAutoCompleteActive(active); });
    // As the app wires it: the grabbed Tab accepts through the keystroke monitor.
    QObject::connect(&hotkeys, &HotkeyManager::acceptSuggestionRequested, &engine, [&] { monitor->acceptSuggestion(); });
    QObject::connect(&hotkeys, &HotkeyManager::dismissSuggestionRequested, &engine, [&] { engine.dismissSuggestion(); });

    LoggedLines logged;
    startMonitor(&engine, [&](quint16 keyCode, quint64 flags) {
        if (!hotkeys.autoCompleteActive())
            return false;
        return (keyCode == KeyCodes::tabKey && !(flags & (KeyCodes::controlFlag | KeyCodes::commandFlag))) || keyCode == KeyCodes::escapeKey;
    });
    app.command(QStringLiteral("keys-clear"));
    const QString typed = QStringLiteral("Hello there my friend");
    typeAscii(typed);
    const bool shown = TestSupport::waitFor([&] { return engine.isActive() && !engine.currentSuggestion().isEmpty() && panel.isShown(); }, 120s);
    ASSERT_TRUE(shown) << logged.all();
    ASSERT_EQ(app.fieldText(QStringLiteral("line")), typed);

    // Just right of the caret, on its line.
    const QRect at = helperCaret(app, QStringLiteral("line"));
    const QRect frame = panel.window()->geometry();
    const int caretX = at.center().x();
    EXPECT_GE(frame.left(), caretX - 4) << "panel " << frame.x() << " caret " << caretX;
    EXPECT_LE(frame.left(), caretX + 6) << "panel " << frame.x() << " caret " << caretX;
    EXPECT_LE(frame.top(), at.bottom()) << "panel " << frame.y() << " caret " << at.y() << "+" << at.height();
    EXPECT_GE(frame.bottom(), at.top());
    EXPECT_EQ(capture->lastCursorPositionSource, CursorPositionSource::axCaret);
    QImage shot = panel.render();
    EXPECT_FALSE(shot.isNull());
    const QDir shots(qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR", QDir::tempPath()));
    shot.save(shots.filePath(QStringLiteral("autocomplete-panel.png")));
    // What the screen shows: the field with the pill just after its text.
    ASSERT_TRUE(TestSupport::waitFor([&] { return panel.window()->windowOpacity() >= 1.0; }, 3s));
    TestSupport::pump(200ms);
    const auto screen = X11WindowCapture::grab(frame.adjusted(-300, -20, 20, 20));
    ASSERT_TRUE(screen);
    screen->save(shots.filePath(QStringLiteral("autocomplete-at-caret.png")));
    const QColor onScreen = screen->pixelColor(300 + 3, 20 + 2);
    const QColor drawn = shot.pixelColor(3, 2);
    EXPECT_NEAR(onScreen.red(), drawn.red(), 3) << "the pill is on screen where the panel is";
    EXPECT_NEAR(onScreen.blue(), drawn.blue(), 3);

    // Tab types exactly what was shown; the helper never sees the Tab.
    const QString inserted = engine.insertionText(engine.currentSuggestion(), false);
    tap(XK_Tab);
    ASSERT_TRUE(TestSupport::waitFor([&] { return app.fieldText(QStringLiteral("line")) == typed + inserted; }, 10s))
        << app.fieldText(QStringLiteral("line")).size() << " vs " << (typed + inserted).size() << "\n"
        << app.keys().join(QLatin1Char(' ')).toStdString() << "\n" << logged.all();
    ASSERT_TRUE(TestSupport::waitFor([&] { return !injection.isBusy(); }, 10s));
    EXPECT_FALSE(app.keys().contains(QStringLiteral("Tab"))) << app.keys().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(TestSupport::waitFor([&] { return !panel.isShown(); }, 3s));
    // The buffer and the count since the click follow the field, though the keys that typed
    // the suggestion were the app's own and the Tab never reached the monitor's handling.
    TestSupport::pump(200ms);
    EXPECT_EQ(monitor->keystrokeBuffer(), typed + inserted);
    EXPECT_EQ(monitor->charsSinceClick(), int((typed + inserted).size()));

    // A scripted answer for the word-by-word part.
    scripted = QStringLiteral("brown fox jumps");
    const QString before = app.fieldText(QStringLiteral("line"));
    typeAscii(QStringLiteral(" the"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return engine.isActive() && engine.currentSuggestion() == scripted && panel.isShown(); }, 20s))
        << logged.all();
    const int leftBefore = panel.window()->geometry().left();
    tap(XK_Right);
    ASSERT_TRUE(TestSupport::waitFor([&] { return app.fieldText(QStringLiteral("line")) == before + QStringLiteral(" the brown "); }, 10s))
        << app.fieldText(QStringLiteral("line")).toStdString();
    EXPECT_TRUE(engine.isActive()) << logged.all();
    EXPECT_EQ(engine.currentSuggestion(), QStringLiteral("fox jumps"));
    EXPECT_GT(panel.window()->geometry().left(), leftBefore) << "the panel moved along with the word";
    ASSERT_TRUE(TestSupport::waitFor([&] { return !injection.isBusy(); }, 10s));

    // Typing what the suggestion predicts keeps the rest.
    typeAscii(QStringLiteral("fo"));
    ASSERT_TRUE(TestSupport::waitFor([&] { return app.fieldText(QStringLiteral("line")).endsWith(QStringLiteral("brown fo")); }, 5s));
    TestSupport::pump(200ms);
    EXPECT_TRUE(engine.isActive());
    EXPECT_EQ(engine.currentSuggestion(), QStringLiteral("x jumps"));

    // Escape dismisses, and the helper doesn't see it either.
    app.command(QStringLiteral("keys-clear"));
    tap(XK_Escape);
    ASSERT_TRUE(TestSupport::waitFor([&] { return !engine.isActive() && !panel.isShown(); }, 5s));
    EXPECT_FALSE(app.keys().contains(QStringLiteral("Esc")));
    EXPECT_TRUE(app.fieldText(QStringLiteral("line")).endsWith(QStringLiteral("brown fo")));
    for (const QString& l : logged.lines)
        EXPECT_FALSE(l.contains(QStringLiteral("my friend")) || l.contains(QStringLiteral("fox"))) << "typed text in the log: " << l.toStdString();
    engine.setPanel(nullptr);
}

// The screenshot finder on a real window: the helper's steady caret low in its text area (the
// other fields hidden: their borders are bars of a caret's height too).
TEST_F(AutoCompleteDesktop, ScreenshotFinderFindsTheHelpersCaret)
{
    app.command(QStringLiteral("hide line"));
    app.command(QStringLiteral("hide password"));
    app.command(QStringLiteral("focus plain"));
    app.command(QStringLiteral("set plain ") + AnotherAppProcess::quoted(QStringLiteral("xx\nxx\nxx\nxx\nxx\nxx\nxx\nxx\nxx")));
    app.command(QStringLiteral("cursor plain 26"));
    TestSupport::pump(400ms);
    const QRect at = helperCaret(app, QStringLiteral("plain"));
    ScreenshotCursorFinder finder;
    const auto p = finder.findCursor(app.pid(), *capture);
    ASSERT_TRUE(p);
    // y-up back to the screen's top-left coordinates.
    const double middle = capture->primaryScreenHeight() - p->y();
    EXPECT_NEAR(p->x(), at.center().x(), 4) << "caret " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    EXPECT_GE(middle, at.top() - 1);
    EXPECT_LE(middle, at.bottom() + 1);
    EXPECT_NEAR(capture->lastLineHeight, at.height(), 4) << "a bar of about the caret's height";
}

// The inspector on the helper's line field.
TEST_F(AutoCompleteDesktop, InspectorReportsTheHelpersField)
{
    app.command(QStringLiteral("set line ") + AnotherAppProcess::quoted(QStringLiteral("abc")));
    app.command(QStringLiteral("cursor line 1")); // Qt places no caret after the last character
    TestSupport::pump(200ms);
    const auto s = AXInspector::snapshotOf(app.pid(), QStringLiteral("Another App"), front.bundleId);
    ASSERT_TRUE(s.element);
    const QString text = AXInspector::report(s, QDateTime::currentDateTimeUtc(), QString());
    EXPECT_TRUE(text.contains(QStringLiteral("| Editable (kAXEditableAttribute) | true |"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("- AXSelectedTextRange: loc=1 len=0"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("**STRATEGY A works.**"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("- state:focused"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Window:    Another App"))) << text.toStdString();
}

// A text area's second line: the caret query lands on it, not on the first line's y.
TEST_F(AutoCompleteDesktop, CaretOnTheSecondLineOfATextArea)
{
    app.command(QStringLiteral("focus plain"));
    app.command(QStringLiteral("set plain ") + AnotherAppProcess::quoted(QStringLiteral("one\ntwo")));
    app.command(QStringLiteral("cursor plain 6"));
    TestSupport::pump(300ms);
    const QRect at = helperCaret(app, QStringLiteral("plain"));
    const auto p = capture->getCursorPosition(false);
    ASSERT_TRUE(p);
    const double lineTop = capture->primaryScreenHeight() - p->y() - capture->lastLineHeight;
    EXPECT_NEAR(lineTop, at.top(), 4) << "caret " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    EXPECT_NEAR(p->x(), at.center().x(), 4);
}

// The caret query asks, in its first turn, around the caret where the request's capture found
// it, and checks that against the caret it reads with them: a caret still there, moved along
// the field since, moved to another line, or a focus moved to another field all give where the
// caret is now.
TEST_F(AutoCompleteDesktop, CaretQueryAnswersWhereTheCaretIsNotWhereTheCaptureFoundIt)
{
    struct Case {
        const char* name;
        const char* captureField;
        int captureAt;
        const char* queryField;
        int queryAt;
    };
    const Case cases[] = {
        {"unmoved", "plain", 6, "plain", 6},
        {"moved along the line", "plain", 6, "plain", 4},
        {"moved to the first line", "plain", 6, "plain", 2},
        {"focus moved to another field", "plain", 6, "line", 3},
    };
    app.command(QStringLiteral("set plain ") + AnotherAppProcess::quoted(QStringLiteral("one\ntwo three")));
    app.command(QStringLiteral("set line ") + AnotherAppProcess::quoted(QStringLiteral("words in a line")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.command(QStringLiteral("focus %1").arg(QLatin1String(c.captureField)));
        app.command(QStringLiteral("cursor %1 %2").arg(QLatin1String(c.captureField)).arg(c.captureAt));
        TestSupport::pump(300ms);
        {
            const ContextCaptureService::RequestReads reads(capture.get());
            ASSERT_TRUE(capture->captureTextBeforeCursor());
        }
        app.command(QStringLiteral("focus %1").arg(QLatin1String(c.queryField)));
        app.command(QStringLiteral("cursor %1 %2").arg(QLatin1String(c.queryField)).arg(c.queryAt));
        TestSupport::pump(300ms);
        const QRect at = helperCaret(app, QLatin1String(c.queryField));
        const auto p = capture->getCursorPosition(false);
        ASSERT_TRUE(p);
        EXPECT_EQ(capture->lastCursorPositionSource, CursorPositionSource::axCaret);
        const double lineTop = capture->primaryScreenHeight() - p->y() - capture->lastLineHeight;
        EXPECT_NEAR(lineTop, at.top(), 4) << "caret " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
        EXPECT_NEAR(p->x(), at.center().x(), 4);
    }
}

// Autocomplete's deletions (the backtick that took a word, an emoji query) take away only what
// the user just typed, and select nothing on the way: the primary selection, which a middle
// click pastes and which stands in for a selection where a field can't be read, stays the
// user's. Each deletion the engine asks for: one stray key, and a query of several.
TEST_F(AutoCompleteDesktop, ItsDeletionsLeaveThePrimarySelectionAsItWas)
{
    TextInjectionService injection;
    TextInjectionInjector injector(injection);
    struct Case {
        QString before;
        int count;
        QString after;
    };
    const Case cases[] = {
        {QStringLiteral("it works`"), 1, QStringLiteral("it works")},
        {QStringLiteral("so happy :smi"), 4, QStringLiteral("so happy ")},
    };
    const QString kept = QStringLiteral("a word the user selected earlier");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        app.command(QStringLiteral("set line ") + AnotherAppProcess::quoted(c.before));
        app.command(QStringLiteral("focus line"));
        app.command(QStringLiteral("primary-set ") + AnotherAppProcess::quoted(kept));
        ASSERT_TRUE(TestSupport::waitFor([&] { return QGuiApplication::clipboard()->text(QClipboard::Selection) == kept; }, 5s));
        injector.deleteBackward(c.count);
        ASSERT_TRUE(TestSupport::waitFor([&] { return app.fieldText(QStringLiteral("line")) == c.after; }, 10s))
            << "got: " << app.fieldText(QStringLiteral("line")).toStdString();
        // The app would have taken PRIMARY with the deleted text as it was selected.
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), kept);
    }
}
