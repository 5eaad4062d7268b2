// The delivery matrix: real speech (flite's kal16 voice, played into the test microphone) is
// dictated with the real app (its own process, xcb, a fresh profile with no speech model, so
// pocketsphinx hears it) into the apps people type into, over each way to start and stop a
// dictation, and the field's text is read back character for character. Throughout each row the
// target keeps the keyboard focus (FocusWatch) and the app's main thread keeps answering
// (MainThreadWatch; its slowest answer is printed with each row).
//
// Each group is one target with the app started after it (so its first row is the first
// dictation after launch into an app that was already running). Texts that pocketsphinx can't
// produce (150 characters, two lines, non-ASCII) come through the app's own text pipeline: a
// snippet the user set up, spoken by its trigger. Targets and paths are data: another desktop is
// another set of groups.

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <map>
#include <gtest/gtest.h>

#include "AppProcess/RunningApp.h"
#include "Platform/KeyCodes.h"
#include "Platform/SettingsStore.h"
#include "Rows.h"
#include "Speech.h"
#include "Targets.h"
#include "TextProcessing/Snippet.h"
#include "TextProcessing/SnippetManager.h"
#include "Watchers.h"
#include "common/BenchResult.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

bool typeIntoFocusedWindow(char character)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(std::string(1, character).c_str()));
    const bool sent = code != 0 && XTestFakeKeyEvent(display, code, True, CurrentTime) && XTestFakeKeyEvent(display, code, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}

namespace {
using namespace MatrixRows;

// ---- the desktop's keyboard and microphone --------------------------------------------------------------

class Keyboard {
public:
    Keyboard() : m_display(XOpenDisplay(nullptr)) {}
    ~Keyboard()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    explicit operator bool() const { return m_display; }
    void key(KeySym key, bool press)
    {
        if (press)
            m_lastPress[key].start();
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), press, CurrentTime);
        XFlush(m_display);
    }
    /// Waits until a new gesture on `key` can begin: the app takes a press within 400 ms of
    /// the one before for the second of a double press, so a person's next hold comes later
    /// than that after a tap (a quick re-press while the text is held up is such a tap).
    void pauseForNewGesture(KeySym key)
    {
        constexpr qint64 doublePressWindowMs = 400, margin = 200;
        const auto last = m_lastPress.find(key);
        if (last == m_lastPress.end())
            return;
        if (const qint64 left = doublePressWindowMs + margin - last->second.elapsed(); left > 0)
            QThread::msleep(static_cast<unsigned long>(left));
    }
    void tap(const QList<KeySym>& keys)
    {
        for (KeySym k : keys)
            key(k, true);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            key(*it, false);
    }
    /// Types lower-case letters, spaces and full stops as the user would, key by key.
    void type(const QString& text)
    {
        for (const QChar c : text)
            tap({c == QLatin1Char(' ') ? KeySym(XK_space) : c == QLatin1Char('.') ? KeySym(XK_period) : KeySym(c.unicode())});
    }

private:
    Display* m_display;
    std::map<KeySym, QElapsedTimer> m_lastPress;
};

// ---- the app --------------------------------------------------------------------------------------------

std::optional<qint64> reported(const QByteArray& output, const QByteArray& prefix, const QByteArray& before);

/// Counts the app's reports of finished deliveries in its output along `path` (agent requests:
/// their hand-over to the agent, which types nothing into the app); Speech.h's counts them all.
int deliveries(RunningApp& app, Path path)
{
    app.output += app.process.readAll();
    return int(app.output.count(path == Path::agentHeld ? "[Dictation] Agent request of " : "[Dictation] Delivered "));
}

/// What the app reported of a dictation that was not delivered into the target (it logs lengths
/// and ids only).
QString whereTheTextWent(const QByteArray& rowOutput)
{
    if (rowOutput.contains("[Dictation] Handed "))
        return QStringLiteral("the app handed the text to its own window (it saw no other app in front)");
    if (rowOutput.contains("[Dictation] Kept "))
        return QStringLiteral("the app kept the text on the clipboard (it saw no window with the keyboard focus)");
    if (const qsizetype at = rowOutput.indexOf("[Dictation] Delivery of "); at >= 0)
        return QStringLiteral("the app reported: ") + QString::fromUtf8(rowOutput.mid(at, rowOutput.indexOf('\n', at) - at));
    if (!rowOutput.contains("[Dictation] Recognised in "))
        return QStringLiteral("the app did not finish recognising it");
    return QStringLiteral("the app recognised it and reported nothing after that");
}

/// The real app on a fresh profile, the keyboard and the microphone of the test desktop.
class DictatingApp : public ::testing::Test {
protected:
    void prepare(bool toggleBinding)
    {
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
        ASSERT_TRUE(keyboard);
        ASSERT_EQ(QString::fromUtf8(signature.written).size(), 150);

        ASSERT_TRUE(prepareFreshProfile(toggleBinding));
    }

    bool startApp(bool windowShown = false)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PULSE_SINK"), QStringLiteral("quorvel-delivery-matrix-no-speakers"));
        app = std::make_unique<RunningApp>(QStringLiteral("xcb"), windowShown ? QStringList{} : QStringList{QStringLiteral("--background")}, env);
        if (!app->waitForOutput("starting", 60s))
            return false;
        return answersOnBus() && app->waitForOutput("[HotkeyManager] SUCCESS: Listening for the hotkeys' keys", 60s);
    }

    void commandLineToggle()
    {
        QProcess forward;
        forward.setProcessEnvironment(appEnvironment(QStringLiteral("xcb")));
        forward.start(TestSupport::binary(QStringLiteral("quorvel")), {QStringLiteral("--toggle-dictation")});
        EXPECT_TRUE(forward.waitForFinished(30000));
        EXPECT_EQ(forward.exitCode(), 0) << forward.readAllStandardError().toStdString();
    }

    /// One dictation of `speech` over `path`: the speech starts once the app says it listens
    /// (its overlay shows "Listening..."), as a user starts talking on that cue. On a loaded
    /// machine the hold, and so the overlay, can come some hundred milliseconds after the press;
    /// speech played at the press lost its first word whenever the microphone opened later than
    /// that. What is said from the press itself on is kept is checked by
    /// DictationCaptureUnderLoad.
    /// `whileHeld`: runs once the speech has played, before the keys go up.
    void dictate(Path path, const Speech& speech, const std::function<void()>& whileHeld = {})
    {
        const QString wav = recording(QString::fromUtf8(speech.spoken));
        auto start = [&] {
            switch (path) {
            case Path::hold:
            case Path::escapeWhileHeld: keyboard.key(XK_Control_R, true); break;
            case Path::doublePress: keyboard.tap({XK_Control_R}); keyboard.tap({XK_Control_R}); break;
            case Path::toggle: keyboard.tap({XK_Control_L, XK_Shift_L, XK_d}); break;
            case Path::commandLine: commandLineToggle(); break;
            case Path::agentHeld:
                keyboard.key(XK_Alt_L, true);
                keyboard.key(XK_Shift_L, true);
                break;
            }
        };
        auto stop = [&] {
            switch (path) {
            case Path::hold: keyboard.key(XK_Control_R, false); break;
            case Path::escapeWhileHeld:
                keyboard.tap({XK_Escape});
                keyboard.key(XK_Control_R, false);
                break;
            case Path::doublePress: keyboard.tap({XK_Control_R}); keyboard.tap({XK_Control_R}); break;
            case Path::toggle: keyboard.tap({XK_Control_L, XK_Shift_L, XK_d}); break;
            case Path::commandLine: commandLineToggle(); break;
            case Path::agentHeld:
                keyboard.key(XK_Shift_L, false);
                keyboard.key(XK_Alt_L, false);
                break;
            }
        };
        const int listening = listeningReports();
        keyboard.pauseForNewGesture(XK_Control_R);
        start();
        EXPECT_TRUE(TestSupport::waitFor([&] { return listeningReports() > listening || app->process.state() != QProcess::Running; }, 60s))
            << "the app did not say it listens";
        Playback playback(wav);
        EXPECT_TRUE(playback.waitForEnd()) << "paplay failed";
        if (whileHeld)
            whileHeld();
        stop();
    }

    /// How often the app has said it listens (the start of each dictation's recording).
    int listeningReports()
    {
        app->output += app->process.readAll();
        return int(app->output.count("[Dictation] Listening\n"));
    }

    Keyboard keyboard;
    std::unique_ptr<RunningApp> app;
};

class DeliveryMatrix : public DictatingApp, public ::testing::WithParamInterface<Group> {
protected:
    void SetUp() override
    {
        prepare(GetParam().toggleBinding);
        // The rows are a desktop's: without its window manager no target's window is listed or
        // activated (DeliveryMatrixNoWindowManager covers a display without one).
        ASSERT_TRUE(windowManagerRuns()) << "no window manager runs on the test display " << qgetenv("DISPLAY").toStdString()
                                         << " (the test session's openbox is not up)";
    }

    void runRow(Target& target, const Row& row)
    {
        SCOPED_TRACE((GetParam().name + QStringLiteral(": ") + row.name + QStringLiteral(" (") + pathName(row.path)
                      + QStringLiteral(", ") + row.field + QLatin1Char(')')).toStdString());
        ASSERT_TRUE(target.prepare(row.field, QString())) << "the field could not be prepared";
        if (!row.typed.isEmpty()) {
            keyboard.type(row.typed);
            ASSERT_TRUE(TestSupport::waitFor([&] { return target.text() == row.typed; }, 20s))
                << "what the user typed did not reach the field: " << target.text().value_or(QStringLiteral("<unreadable>")).toStdString();
        }
        QString expected = row.expected;
        if (target.isTerminal())
            expected.replace(QLatin1Char('\n'), QLatin1Char('\r'));
        const int before = deliveries(*app, row.path);
        const qsizetype outputBefore = app->output.size();
        QElapsedTimer took;
        took.start();
        FocusWatch focus(target.pid());
        MainThreadWatch mainThread(app->process.processId());
        for (const Speech& speech : row.said) {
            const int done = deliveries(*app, row.path);
            const qsizetype dictationOutput = app->output.size();
            // While the user still holds the agent's keys no key reaches the app (a copy key to
            // read the selection waits for the release).
            dictate(row.path, speech, [&] {
                if (row.path != Path::agentHeld)
                    return;
                if (const auto keys = target.keysReceived())
                    EXPECT_TRUE(keys->isEmpty()) << "keys reached the app while Alt+Shift was held: " << keys->join(QStringLiteral(", ")).toStdString();
            });
            if (row.rhythm == Rhythm::hotkeyHeldThroughDelivery)
                holdHotkeyThroughDelivery(target, row.path, done, dictationOutput);
            // The dictation is over once the app reports its delivery (or the field already
            // holds all it must).
            const bool delivered = TestSupport::waitFor([&] {
                return mainThread.stuck() || deliveries(*app, row.path) > done || app->process.state() != QProcess::Running;
            }, 90s);
            if (mainThread.stuck() || app->process.state() != QProcess::Running)
                break;
            if (!delivered) {
                // The stack is read by attaching a debugger, which halts the app: the watch would
                // take that for a main thread that stopped answering.
                mainThread.stop();
                ADD_FAILURE() << "the dictation was not delivered: " << whereTheTextWent(app->output.mid(outputBefore)).toStdString()
                              << "; the app's main thread:\n" << app->mainThreadStack().toStdString();
                m_stopped = QStringLiteral("the dictation of \"%1\" was not delivered").arg(row.name);
                break;
            }
        }
        std::optional<QString> text;
        TestSupport::waitFor([&] {
            text = target.text();
            return mainThread.stuck() || app->process.state() != QProcess::Running || text == expected;
        }, 20s);
        focus.stop();
        mainThread.stop();
        EXPECT_NE(app->process.state(), QProcess::NotRunning) << app->ended();
        EXPECT_FALSE(mainThread.stuck()) << "the app's main thread stopped answering:\n" << app->mainThreadStack().toStdString();
        EXPECT_EQ(text.value_or(QStringLiteral("<unreadable>")).toStdString(), expected.toStdString());
        EXPECT_EQ(deliveries(*app, row.path) - before, row.said.size()) << "each dictation is delivered once";
        // An emoji is on no keyboard layout: a text with one is pasted, which counts only once
        // the app fetched it (typed, some apps drop it and nothing says so).
        if (expected.contains(QString::fromUtf8("\U0001F642")))
            EXPECT_TRUE(app->output.mid(outputBefore).contains(" characters (pasted")) << "the text with an emoji was not pasted";
        if (row.path == Path::agentHeld) {
            // The request was heard whole (its length: the app logs no user text) and recording
            // started at the press.
            const QByteArray rowOutput = app->output.mid(outputBefore);
            const QString heard = QStringLiteral("[Dictation] Agent request of %1 characters").arg(QString::fromUtf8(row.said.back().written).size());
            EXPECT_TRUE(rowOutput.contains(heard.toUtf8())) << "expected \"" << heard.toStdString() << "\"";
            const auto firstSample = reported(rowOutput, "[Dictation] First samples ", " ms after the key press");
            ASSERT_TRUE(firstSample.has_value()) << "no recording started at the press";
            EXPECT_LT(*firstSample, 400);
        }
        EXPECT_TRUE(focus.losses().isEmpty()) << focus.losses().join(QStringLiteral("; ")).toStdString();
        if (app->process.state() != QProcess::Running)
            m_stopped = QStringLiteral("the app ended in \"%1\"").arg(row.name);
        else if (mainThread.stuck())
            m_stopped = QStringLiteral("the app's main thread stopped answering in \"%1\"").arg(row.name);
        // The main thread answers within its goal of what the bus itself took, all through the
        // row; the row fails at the limit.
        EXPECT_LT(mainThread.slowestMs(), MainThreadWatch::limitMs)
            << "the app's main thread was busy for that long (" << mainThread.slowestDetail().toStdString() << ")"
            << (mainThread.statesPastLimit().isEmpty() ? QString() : QStringLiteral("; past the limit it was seen ") + mainThread.statesPastLimit()).toStdString();
        std::printf("[ row      ] %s: %s in %lld ms; the main thread added at most %lld ms to an answer (goal %lld ms; %s)\n", qPrintable(GetParam().name),
                    qPrintable(row.name), took.elapsed(), mainThread.slowestMs(), static_cast<long long>(MainThreadWatch::goalMs),
                    qPrintable(mainThread.slowestDetail()));
        if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("QUORVEL_MATRIX_APP_OUTPUT"))
            std::printf("The app's output during the row:\n%s\n", app->output.mid(outputBefore).right(6000).constData());
    }

    /// The user presses the dictation key again as soon as the app has taken its release (for
    /// the next dictation) and holds it: the app sends no key meanwhile, typed or paste, and says
    /// its keys wait; they go once the key is up.
    void holdHotkeyThroughDelivery(Target& target, Path path, int done, qsizetype from)
    {
        auto seen = [&](const QByteArray& line) {
            app->output += app->process.readAll();
            return app->output.indexOf(line, from) >= 0;
        };
        EXPECT_TRUE(TestSupport::waitFor([&] {
            return seen("[HotkeyManager] Hold mode - stopping dictation on release") || app->process.state() != QProcess::Running;
        }, 30s)) << "the app did not take the release of the dictation key";
        const std::optional<QString> before = target.text();
        keyboard.key(XK_Control_R, true);
        const QByteArray waits = "[TextInjection] A key is held down";
        EXPECT_TRUE(TestSupport::waitFor([&] {
            return seen(waits) || deliveries(*app, path) > done || seen("[Dictation] Kept ") || seen("[Dictation] Delivery of ")
                || app->process.state() != QProcess::Running;
        }, 90s)) << "the dictation ended nowhere while the key was held: " << whereTheTextWent(app->output.mid(from)).toStdString();
        EXPECT_TRUE(seen(waits)) << "the app did not wait for the held dictation key: " << whereTheTextWent(app->output.mid(from)).toStdString();
        EXPECT_EQ(deliveries(*app, path), done) << "a delivery was reported while the dictation key was held";
        EXPECT_EQ(target.text().value_or(QStringLiteral("<unreadable>")).toStdString(), before.value_or(QStringLiteral("<unreadable>")).toStdString())
            << "text went in while the dictation key was held";
        keyboard.key(XK_Control_R, false);
    }

    /// The target's window closes while the dictation key is still held, and another window
    /// (another app, standing in for whatever the desktop focuses next, Quorvel's own windows
    /// among them) takes the focus: the text goes to neither, stays on the clipboard, and
    /// nothing is reported delivered.
    void runClosedTargetRow(Target& target, const Row& row)
    {
        SCOPED_TRACE((GetParam().name + QStringLiteral(": ") + row.name).toStdString());
        QtFieldTarget bystander;
        const QString problem = bystander.start();
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        ASSERT_TRUE(target.prepare(row.field, QString())) << "the field could not be prepared";
        const QString written = QString::fromUtf8(row.said.front().written);
        const int before = deliveries(*app, row.path);
        const qsizetype outputBefore = app->output.size();
        QElapsedTimer took;
        took.start();
        MainThreadWatch mainThread(app->process.processId());
        const qint64 pid = target.pid();
        dictate(row.path, row.said.front(), [&] {
            ::kill(pid_t(pid), SIGKILL);
            EXPECT_TRUE(TestSupport::waitFor([&] { return !X11FrontApp::forPid(pid); }, 20s)) << "the target's window stayed";
            EXPECT_TRUE(bystander.prepare(QStringLiteral("line"), QString())) << "the other window did not take the focus";
        });
        const QByteArray kept = QStringLiteral("[Dictation] Kept %1 characters on the clipboard").arg(written.size()).toUtf8();
        EXPECT_TRUE(TestSupport::waitFor([&] {
            return deliveries(*app, row.path) > before || app->output.indexOf(kept, outputBefore) >= 0 || mainThread.stuck()
                || app->process.state() != QProcess::Running;
        }, 90s)) << "the dictation ended nowhere: " << whereTheTextWent(app->output.mid(outputBefore)).toStdString();
        ASSERT_EQ(app->process.state(), QProcess::Running) << app->ended();
        EXPECT_GE(app->output.indexOf(kept, outputBefore), 0) << whereTheTextWent(app->output.mid(outputBefore)).toStdString();
        EXPECT_EQ(deliveries(*app, row.path), before) << "a dictation whose window was gone was reported delivered";
        std::optional<QString> clipboard;
        TestSupport::waitFor([&] { return (clipboard = bystander.clipboardText()) == written; }, 20s);
        EXPECT_EQ(clipboard.value_or(QStringLiteral("<unreadable>")).toStdString(), written.toStdString());
        EXPECT_EQ(bystander.text().value_or(QStringLiteral("<unreadable>")).toStdString(), "") << "the text reached the window that took the focus";
        mainThread.stop();
        EXPECT_FALSE(mainThread.stuck()) << "the app's main thread stopped answering:\n" << app->mainThreadStack().toStdString();
        EXPECT_LT(mainThread.slowestMs(), MainThreadWatch::limitMs) << "the app's main thread was busy for that long (" << mainThread.slowestDetail().toStdString() << ")";
        std::printf("[ row      ] %s: %s in %lld ms; the main thread added at most %lld ms to an answer\n", qPrintable(GetParam().name),
                    qPrintable(row.name), took.elapsed(), mainThread.slowestMs());
        if (::testing::Test::HasFailure() || qEnvironmentVariableIsSet("QUORVEL_MATRIX_APP_OUTPUT"))
            std::printf("The app's output during the row:\n%s\n", app->output.mid(outputBefore).right(6000).constData());
    }

    /// Why the group's later rows are not run (a row before was not delivered, the app ended or
    /// stopped answering), or empty.
    QString m_stopped;
};

TEST_P(DeliveryMatrix, EveryRowLandsWholeOnceAndInPlace)
{
    const Group& group = GetParam();
    std::unique_ptr<Target> target = group.target();
    const QString problem = target->start();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_TRUE(startApp(group.windowShown)) << app->output.toStdString();
    bool first = true;
    bool gone = false; // the last row closed the target
    for (const Row& row : group.rows) {
        if (!m_stopped.isEmpty()) {
            ADD_FAILURE() << row.name.toStdString() << ": not run, " << m_stopped.toStdString();
            continue;
        }
        if ((group.newWindowPerRow && !std::exchange(first, false)) || std::exchange(gone, false)) {
            target = group.target();
            const QString again = target->start();
            ASSERT_TRUE(again.isEmpty()) << again.toStdString();
        }
        if (row.rhythm == Rhythm::targetClosedBeforeDelivery) {
            runClosedTargetRow(*target, row);
            gone = true;
        } else {
            runRow(*target, row);
        }
    }
}

// ---- a display without a window manager -------------------------------------------------------------------

/// A bare X display: no window manager, so nothing says which window is active. The window with
/// the X input focus is the app in front: a dictation is typed or pasted there. With no window
/// focused there is nothing to type into, and the text is kept on the clipboard with a notice.
class DeliveryMatrixNoWindowManager : public DictatingApp {
protected:
    void SetUp() override
    {
        if (qgetenv("QUORVEL_SERVICES_WINDOW_MANAGER") != "none")
            GTEST_SKIP() << "runs in a test session without a window manager (DeliveryMatrix.NoWindowManager)";
        prepare(false);
        ASSERT_FALSE(windowManagerRuns()) << "a window manager runs on the test display";
    }
    /// Takes the X input focus from every window, as a click on a bare root window does.
    bool focusNoWindow()
    {
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            return false;
        XSetInputFocus(d, None, RevertToNone, CurrentTime);
        XCloseDisplay(d);
        return TestSupport::waitFor([] { return X11FrontApp::inputFocusPid() == 0; }, 10s);
    }
};

TEST_F(DeliveryMatrixNoWindowManager, TheFocusedWindowGetsTheTextAndWithNoneItStaysOnTheClipboard)
{
    QtFieldTarget target;
    const QString problem = target.start();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_TRUE(startApp()) << app->output.toStdString();
    struct Case {
        const char* name;
        const Speech& speech;
        bool focused;
    };
    const Case cases[] = {
        {"typed into the focused field", report, true},
        {"150 characters pasted into the focused field", signature, true},
        {"no window focused: kept on the clipboard", milk, false},
        {"the focused field again after that", report, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(target.prepare(QStringLiteral("line"), QString())) << "the field could not be prepared";
        if (!c.focused)
            ASSERT_TRUE(focusNoWindow()) << "a window kept the focus";
        const QString written = QString::fromUtf8(c.speech.written);
        const int delivered = deliveries(*app, Path::hold);
        const qsizetype before = app->output.size();
        const QByteArray kept = QStringLiteral("[Dictation] Kept %1 characters on the clipboard").arg(written.size()).toUtf8();
        dictate(Path::hold, c.speech);
        EXPECT_TRUE(TestSupport::waitFor([&] {
            return deliveries(*app, Path::hold) > delivered || app->output.indexOf(kept, before) >= 0 || app->process.state() != QProcess::Running;
        }, 90s)) << "the dictation ended nowhere: " << whereTheTextWent(app->output.mid(before)).toStdString();
        ASSERT_EQ(app->process.state(), QProcess::Running) << app->ended();
        if (c.focused) {
            std::optional<QString> text;
            TestSupport::waitFor([&] { return (text = target.text()) == written; }, 20s);
            EXPECT_EQ(text.value_or(QStringLiteral("<unreadable>")).toStdString(), written.toStdString());
            EXPECT_EQ(deliveries(*app, Path::hold) - delivered, 1) << whereTheTextWent(app->output.mid(before)).toStdString();
        } else {
            EXPECT_GE(app->output.indexOf(kept, before), 0) << whereTheTextWent(app->output.mid(before)).toStdString();
            std::optional<QString> clipboard;
            TestSupport::waitFor([&] { return (clipboard = target.clipboardText()) == written; }, 20s);
            EXPECT_EQ(clipboard.value_or(QStringLiteral("<unreadable>")).toStdString(), written.toStdString());
            EXPECT_EQ(deliveries(*app, Path::hold), delivered) << "a dictation with no window focused was reported delivered";
            EXPECT_EQ(target.text().value_or(QStringLiteral("<unreadable>")).toStdString(), "") << "the text reached the unfocused field";
        }
        if (::testing::Test::HasFailure())
            std::printf("The app's output during the case:\n%s\n", app->output.mid(before).right(6000).constData());
    }
}

// ---- the delivery bench (bench/delivery/run): times a user waits for ----------------------------------

/// A number from the app's output line that starts with `prefix` (the last such line).
std::optional<qint64> reported(const QByteArray& output, const QByteArray& prefix, const QByteArray& before)
{
    const qsizetype at = output.lastIndexOf(prefix);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + prefix.size();
    const qsizetype end = output.indexOf(before, start);
    if (end < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 value = output.mid(start, end - start).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

qint64 monotonicMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class DeliveryBench : public DictatingApp {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QUORVEL_DELIVERY_BENCH"))
            GTEST_SKIP() << "run by bench/delivery/run (make bench)";
        prepare(false);
    }
    /// Press to first sample, and release to the whole text in the field less the recognition,
    /// over `runs` dictations of the 150-character text; medians in milliseconds.
    /// `targetFor(run)`: the field of each run.
    void measure(const QString& name, const std::function<Target*(int run)>& targetFor, const QString& field, int runs)
    {
        std::vector<double> firstSample, delivery;
        for (int run = 0; run < runs; ++run) {
            Target* runTarget = targetFor(run);
            ASSERT_TRUE(runTarget);
            Target& target = *runTarget;
            ASSERT_TRUE(target.prepare(field, QString()));
            QString expected = QString::fromUtf8(signature.written);
            const qsizetype before = app->output.size();
            const int done = deliveries(*app);
            const QString wav = recording(QString::fromUtf8(signature.spoken));
            const qint64 pressed = monotonicMicroseconds();
            keyboard.key(XK_Control_R, true);
            Playback playback(wav);
            ASSERT_TRUE(playback.waitForEnd());
            keyboard.key(XK_Control_R, false);
            const qint64 released = monotonicMicroseconds();
            qint64 landed = 0;
            ASSERT_TRUE(TestSupport::waitFor([&] {
                if (target.text() == expected) {
                    landed = monotonicMicroseconds();
                    return true;
                }
                return false;
            }, 90s)) << "the text did not land: " << target.text().value_or(QString()).toStdString();
            ASSERT_TRUE(TestSupport::waitFor([&] { return deliveries(*app) > done; }, 30s));
            const QByteArray output = app->output.mid(before);
            const auto first = reported(output, "(monotonic ", " us)");
            const auto recognised = reported(output, "[Dictation] Recognised in ", " ms");
            ASSERT_TRUE(first && recognised) << output.toStdString();
            firstSample.push_back(double(*first - pressed) / 1000.0);
            delivery.push_back(double(landed - released) / 1000.0 - double(*recognised));
            std::printf("%s run %d: first sample %.1f ms after the press; text in the field %.1f ms after the release, %lld ms of it recognition\n",
                        qPrintable(name), run + 1, firstSample.back(), double(landed - released) / 1000.0, *recognised);
        }
        std::sort(firstSample.begin(), firstSample.end());
        std::sort(delivery.begin(), delivery.end());
        const double pressMs = firstSample[firstSample.size() / 2];
        const double releaseMs = delivery[delivery.size() / 2];
        // No other program does this work to compare with: the goals are the targets.
        BenchResult::record(BenchResult::time(QStringLiteral("delivery %1 press to first sample").arg(name), pressMs, 50, 1.0,
                                              QStringLiteral("Right Ctrl pressed with XTest to the app's first recorded sample, median of %1; "
                                                             "against a target of 50 ms").arg(runs)));
        BenchResult::record(BenchResult::time(QStringLiteral("delivery %1 release to 150 characters").arg(name), releaseMs, 150, 1.0,
                                              QStringLiteral("Right Ctrl released to the whole 150-character text read back from the field, "
                                                             "the recognition taken out, median of %1; against a target of 150 ms").arg(runs)));
    }
};

TEST_F(DeliveryBench, Firefox)
{
    BrowserTarget firefox(BrowserTarget::Kind::firefox);
    const QString problem = firefox.start();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_TRUE(startApp());
    measure(QStringLiteral("Firefox"), [&](int) { return &firefox; }, QStringLiteral("textarea"), 5);
}

TEST_F(DeliveryBench, Xterm)
{
    ASSERT_TRUE(startApp());
    // A new xterm for each run: its line can't be cleared, and each run starts afresh.
    std::unique_ptr<TerminalTarget> xterm;
    measure(QStringLiteral("xterm"), [&](int) -> Target* {
        xterm.reset();
        xterm = std::make_unique<TerminalTarget>(QStringList{"xterm", "-geometry", "100x10", "-e"});
        const QString problem = xterm->start();
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        return problem.isEmpty() ? xterm.get() : nullptr;
    }, QStringLiteral("line"), 5);
}

INSTANTIATE_TEST_SUITE_P(X11, DeliveryMatrix, ::testing::ValuesIn([] { const QList<Group> all = groups(); return std::vector<Group>(all.begin(), all.end()); }()),
                         [](const ::testing::TestParamInfo<Group>& info) { return info.param.name.toStdString(); });

} // namespace
