// Dictation with the real app into apps that answer over accessibility (a GTK 3 editor, a field
// of Firefox ESR), started with the app's own hotkey: the text arrives, and the app's main
// thread keeps answering on the session bus from the key press to the text. And the first
// dictation when the accessibility bus cannot be reached: the app neither ends nor hangs.
//
// The main thread's goal is an answer within 200 ms throughout; each run prints its slowest
// answer against it. It fails at a second: an accessibility read the main thread waited for
// (every call has a one-second timeout) or an app that stopped answering. On a loaded machine
// other work of the delivery path still takes the main thread for a few hundred milliseconds
// now and then (the delivery matrix measures it row by row).
// Speech is flite's, played into the test microphone; with no speech model the system
// recognizer (pocketsphinx) hears it.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "AnotherAppProcess.h"
#include "DesktopApps.h"
#include "Dictation/SpokenPhrases.h"
#include "Platform/AtSpiAccess.h"
#include "Platform/AtSpiThread.h"
#include "Platform/SettingsStore.h"
#include "Platform/X11FrontApp.h"
#include "RunningApp.h"
#include "TestSupport.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace std::chrono_literals;

namespace {
const QString dictated = QStringLiteral("I have 25 apples on March 3");

/// How long the app's main thread took to answer one call beyond what the bus itself took
/// (StopMeetingRecording is answered on the main thread and changes nothing while nothing
/// records; a peer ping is answered by the bus library's own thread), or none without answer.
std::optional<qint64> mainThreadDelayMs()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QElapsedTimer timer;
    timer.start();
    const QDBusMessage ping = bus.call(QDBusMessage::createMethodCall("com.halcyra.app", "/", "org.freedesktop.DBus.Peer", "Ping"),
                                       QDBus::Block, 5000);
    const qint64 busMs = timer.restart();
    const QDBusMessage answer = bus.call(QDBusMessage::createMethodCall("com.halcyra.app", "/com/halcyra/app", "com.halcyra.app",
                                                                        "StopMeetingRecording"),
                                         QDBus::Block, 5000);
    const qint64 mainMs = timer.elapsed();
    if (ping.type() != QDBusMessage::ReplyMessage || answer.type() == QDBusMessage::InvalidMessage
        || answer.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
        return std::nullopt;
    return std::max<qint64>(0, mainMs - busMs);
}

constexpr qint64 mainThreadGoalMs = 200;
constexpr qint64 mainThreadLimitMs = 1000;

/// Asks the app's main thread every 50 ms on a thread of its own, from construction to `stop`,
/// and keeps the slowest answer (none once an answer did not come).
class MainThreadWatch {
public:
    MainThreadWatch()
        : m_thread([this] {
            while (!m_stop) {
                const auto delay = mainThreadDelayMs();
                if (!delay)
                    m_unanswered = true;
                else
                    m_slowest = std::max(m_slowest.load(), *delay);
                std::this_thread::sleep_for(50ms);
            }
        })
    {
    }
    ~MainThreadWatch() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 slowest() const { return m_slowest; }
    bool unanswered() const { return m_unanswered; }
    /// Stops, prints the slowest answer against the goal, and checks it against the limit.
    void expectAnswered(RunningApp& app, const char* what)
    {
        stop();
        std::printf("[ main     ] %s: the app's main thread answered within %lld ms (goal %lld ms)\n", what,
                    static_cast<long long>(slowest()), static_cast<long long>(mainThreadGoalMs));
        EXPECT_FALSE(unanswered()) << what << ": the app's main thread stopped answering\n" << app.mainThreadStack().toStdString();
        EXPECT_LT(slowest(), mainThreadLimitMs) << what << ": the app's main thread took " << slowest() << " ms to answer";
    }

private:
    std::atomic<bool> m_stop{false}, m_unanswered{false};
    std::atomic<qint64> m_slowest{0};
    std::thread m_thread;
};

/// flite's speech of `sentence` with half a second of silence after it, so the whole sentence
/// is in the microphone by the time its playing ends.
QString speechFile(const QTemporaryDir& folder, const QString& sentence)
{
    const QString raw = folder.filePath(QStringLiteral("raw.wav"));
    QProcess flite;
    flite.start(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("kal16"), QStringLiteral("-t"), sentence, QStringLiteral("-o"), raw});
    flite.waitForFinished(60000);
    QFile in(raw);
    if (flite.exitCode() != 0 || !in.open(QIODevice::ReadOnly))
        return {};
    QByteArray wav = in.readAll();
    const QByteArray silence(16000, '\0'); // 0.5 s of 16-bit samples at 16 kHz
    wav += silence;
    // The RIFF and data chunk sizes grow by the silence (a plain 44-byte header from flite).
    const auto put = [&wav](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            wav[at + i] = char((value >> (8 * i)) & 0xff);
    };
    put(4, quint32(wav.size() - 8));
    put(40, quint32(wav.size() - 44));
    const QString out = folder.filePath(QStringLiteral("speech.wav"));
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
        return {};
    return out;
}

/// Whether the process has a recording stream open on the sound server.
bool recording(qint64 pid)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("source-outputs")});
    pactl.waitForFinished(10000);
    const QString out = QString::fromUtf8(pactl.readAllStandardOutput());
    return out.contains(QRegularExpression(QStringLiteral("application\\.process\\.id = \"%1\"").arg(pid)));
}

/// The text of the process's focused field, read over accessibility by this (the test) process.
std::optional<QString> focusedText(qint64 pid)
{
    std::optional<std::optional<QString>> answer;
    std::thread reader([&] {
        answer = AtSpiThread::call<std::optional<QString>>([pid] {
            const auto state = AtSpiAccess::focusedElementForPid(pid).textState();
            return state ? std::optional<QString>(state->text) : std::nullopt;
        }, QDeadlineTimer(5s), "test");
    });
    reader.join();
    return answer && *answer ? std::optional<QString>(**answer) : std::nullopt;
}

/// All the app printed so far.
std::string everything(RunningApp& app)
{
    app.output += app.process.readAll();
    return app.output.toStdString();
}

/// The app as the user has it after setup, with no speech model and no language model: the
/// system recognizer hears the speech, and nothing is rewritten.
class AccessibleTargets : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
                auto& settings = SettingsStore::shared();
        settings.setBool("hasCompletedOnboarding", true);
        settings.setBool("useAppleSpeechFallback", true);
        settings.setBool("autoProcessByApp", false);
        settings.setString("modelHubBaseURL", TestSupport::closedLoopbackUrl());
        ASSERT_TRUE(settings.save());
        ASSERT_TRUE(folder.isValid());
        speech = speechFile(folder, QString::fromLatin1(SpokenPhrases::apples.spoken));
        ASSERT_FALSE(speech.isEmpty()) << "flite is installed by scripts/setup";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);
    }

    void rightControl(bool press)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Control_R), press, CurrentTime);
        XFlush(display);
    }

    /// Brings `pid`'s window to the front until it holds the keyboard focus.
    bool focus(qint64 pid)
    {
        return TestSupport::waitFor([&] {
            if (X11FrontApp::inputFocusPid() != pid)
                X11FrontApp::activate(pid);
            return X11FrontApp::inputFocusPid() == pid;
        }, 60s);
    }

    /// One dictation as the user makes it: the dictation key held while the sentence plays,
    /// from the moment the app records, then let go. False when the app never started recording.
    bool dictate(RunningApp& app)
    {
        // The app watches its hotkeys from before its main thread first answers.
        rightControl(true);
        if (!TestSupport::waitFor([&] { return recording(app.process.processId()); }, 60s)) {
            rightControl(false);
            return false;
        }
        QProcess play;
        play.start(QStringLiteral("paplay"), {QStringLiteral("--device=virtmic"), speech});
        EXPECT_TRUE(TestSupport::waitFor([&] { return play.state() == QProcess::NotRunning; }, 60s));
        EXPECT_EQ(play.exitCode(), 0) << play.readAllStandardError().toStdString();
        rightControl(false);
        return true;
    }

    QTemporaryDir folder;
    QString speech;
    Display* display = nullptr;
};
}

TEST_F(AccessibleTargets, DictationLandsInAGtkEditorAndABrowserFieldWhileTheMainThreadAnswers)
{
    RunningApp app("xcb", {"--background"});
    ASSERT_TRUE(app.waitForOutput("starting")) << everything(app);
    ASSERT_TRUE(TestSupport::waitFor([] { return mainThreadDelayMs().has_value(); }, 60s)) << everything(app);

    {
        SCOPED_TRACE("GTK 3 editor");
        MousepadProcess editor;
        ASSERT_TRUE(editor.start()) << "mousepad is installed by scripts/setup";
        ASSERT_TRUE(focus(editor.pid()));
        ASSERT_TRUE(TestSupport::waitFor([&] { return focusedText(editor.pid()).has_value(); }, 60s)) << "the editor's text cannot be read";
        MainThreadWatch watch;
        ASSERT_TRUE(dictate(app)) << "the app never started recording\n" << everything(app);
        std::optional<QString> text;
        EXPECT_TRUE(TestSupport::waitFor([&] { return (text = focusedText(editor.pid())) == dictated; }, 120s))
            << "the editor holds: " << text.value_or(QStringLiteral("(nothing readable)")).toStdString() << "\n" << everything(app);
        watch.expectAnswered(app, "mousepad");
    }
    {
        SCOPED_TRACE("Firefox");
        LoopbackPage page("<!DOCTYPE html><html><head><title>Field</title></head><body><input autofocus></body></html>");
        ASSERT_TRUE(page.listen(QHostAddress::LocalHost));
        FirefoxProcess browser;
        ASSERT_TRUE(browser.start(QStringLiteral("http://127.0.0.1:%1/field.html").arg(page.serverPort())))
            << "firefox-esr is installed by scripts/setup";
        ASSERT_TRUE(TestSupport::waitFor([&] { return X11FrontApp::forPid(browser.pid()).has_value(); }, 150s)) << browser.output().toStdString();
        ASSERT_TRUE(focus(browser.pid()));
        // The page's field has the focus once the page has loaded.
        ASSERT_TRUE(TestSupport::waitFor([&] { return focusedText(browser.pid()) == QString(); }, 120s)) << "the page's field cannot be read";
        MainThreadWatch watch;
        ASSERT_TRUE(dictate(app)) << "the app never started recording\n" << everything(app);
        std::optional<QString> text;
        EXPECT_TRUE(TestSupport::waitFor([&] { return (text = focusedText(browser.pid())) == dictated; }, 120s))
            << "the field holds: " << text.value_or(QStringLiteral("(nothing readable)")).toStdString() << "\n" << everything(app);
        watch.expectAnswered(app, "Firefox");
    }
    EXPECT_EQ(app.process.state(), QProcess::Running);
    std::printf("APPOUT\n%s\n", everything(app).c_str());
}

// libatspi ends the process when it is called once its start found no bus; the app never
// starts it then, and the dictation types its text all the same.
TEST_F(AccessibleTargets, TheFirstDictationWithTheAccessibilityBusUnreachableLands)
{
    // The selected text is the dictation's context: it is read as the dictation starts, and the
    // text before the caret when it delivers.
    SettingsStore::shared().setBool("includeSelectedTextContext", true);
    ASSERT_TRUE(SettingsStore::shared().save());
    AnotherAppProcess target;
    ASSERT_TRUE(target.start()) << target.error().toStdString();
    target.command(QStringLiteral("focus line"));
    QProcessEnvironment env;
    env.insert("AT_SPI_BUS_ADDRESS", "unix:path=/nonexistent/quorvel-no-a11y-bus");
    RunningApp app("xcb", {"--background"}, env);
    ASSERT_TRUE(app.waitForOutput("starting")) << everything(app);
    ASSERT_TRUE(TestSupport::waitFor([] { return mainThreadDelayMs().has_value(); }, 60s)) << everything(app);
    ASSERT_TRUE(focus(target.pid()));

    MainThreadWatch watch;
    ASSERT_TRUE(dictate(app)) << "the app never started recording\n" << everything(app);
    QString text;
    EXPECT_TRUE(TestSupport::waitFor([&] {
        return (text = target.fieldText(QStringLiteral("line"))) == dictated || app.process.state() != QProcess::Running;
    }, 120s) && text == dictated)
        << "the field holds: " << text.toStdString() << "\n" << everything(app);
    EXPECT_EQ(app.process.state(), QProcess::Running) << everything(app);
    watch.expectAnswered(app, "no accessibility bus");
}
