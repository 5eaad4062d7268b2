// A browser starting and taking the focus while the app runs: the app's main thread keeps
// answering on the session bus at once, with autocomplete off (a fresh profile, still in setup)
// and with it on. Firefox ESR is a real browser with its accessibility tree on the bus.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Platform/SettingsStore.h"
#include "Platform/X11FrontApp.h"
#include "RunningApp.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {
/// How long the app's main thread took to answer one call (StopMeetingRecording is answered
/// on the main thread; with nothing recording it changes nothing), or none without an answer.
std::optional<qint64> mainThreadAnswerMs()
{
    QDBusMessage call = QDBusMessage::createMethodCall("com.halcyra.app", "/com/halcyra/app", "com.halcyra.app",
                                                       "StopMeetingRecording");
    QElapsedTimer timer;
    timer.start();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    const qint64 elapsed = timer.elapsed();
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply"))
        return std::nullopt;
    if (reply.type() != QDBusMessage::ErrorMessage && reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return elapsed;
}

/// How long the same round trip took without the main thread: the bus library answers a peer
/// ping on the app's D-Bus thread. On a busy machine both wait as long for the scheduler, so the
/// difference is what the main thread itself added.
std::optional<qint64> busAnswerMs()
{
    QDBusMessage call = QDBusMessage::createMethodCall("com.halcyra.app", "/", "org.freedesktop.DBus.Peer", "Ping");
    QElapsedTimer timer;
    timer.start();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return timer.elapsed();
}

/// Firefox ESR in a profile and home of its own.
class Browser {
public:
    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_home.path());
        env.insert("MOZ_CRASHREPORTER_DISABLE", "1");
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStandardPaths::findExecutable("firefox-esr"));
        m_process.setArguments({"--no-remote", "--profile", m_profile.path(), "about:blank"});
        m_process.start();
        return m_process.waitForStarted(10000);
    }
    qint64 pid() const { return m_process.processId(); }
    bool isFront() const
    {
        const auto front = X11FrontApp::frontmost();
        return front && front->pid == pid();
    }
    void stop()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    ~Browser() { stop(); }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_profile;
    QProcess m_process;
};

/// Starts the browser `launches` times; each time, until it is in front and a second longer,
/// the app is asked to answer every 50 ms. The slowest answer of each launch, beyond the time the
/// bus itself took.
void expectAnswersWhileBrowsersStart(RunningApp& app, int launches)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("firefox-esr").isEmpty()) << "firefox-esr is installed by scripts/setup";
    ASSERT_TRUE(app.waitForOutput("starting")) << app.output.toStdString();
    ASSERT_TRUE(TestSupport::waitFor([] { return mainThreadAnswerMs().has_value(); }, 30s)) << app.output.toStdString();
    for (int launch = 0; launch < launches; ++launch) {
        Browser browser;
        ASSERT_TRUE(browser.start());
        qint64 slowest = 0;
        std::optional<QDeadlineTimer> settle;
        QDeadlineTimer limit(60s);
        while (!limit.hasExpired() && !(settle && settle->hasExpired())) {
            const auto bus = busAnswerMs();
            const auto answer = mainThreadAnswerMs();
            ASSERT_TRUE(answer.has_value()) << "launch " << launch + 1 << ": the app stopped answering";
            ASSERT_TRUE(bus.has_value()) << "launch " << launch + 1 << ": the app's bus connection stopped answering";
            slowest = std::max(slowest, *answer - *bus);
            if (!settle && browser.isFront())
                settle = QDeadlineTimer(1s);
            TestSupport::pump(50ms);
        }
        ASSERT_TRUE(settle.has_value()) << "launch " << launch + 1 << ": the browser never came to the front";
        EXPECT_LT(slowest, 200) << "launch " << launch + 1 << ": the app's main thread took " << slowest << " ms more to answer";
        browser.stop();
    }
}
}

TEST(BrowserFocus, TheAppAnswersWhileABrowserStartsDuringSetup)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
    RunningApp app("xcb"); // a fresh profile: the setup window is up, autocomplete is off
    expectAnswersWhileBrowsersStart(app, 20);
}

TEST(BrowserFocus, TheAppAnswersWhileABrowserStartsWithAutocompleteOn)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
    SettingsStore::shared().setBool("autoCompleteEnabled", true);
    ASSERT_TRUE(SettingsStore::shared().save());
    RunningApp app("xcb", {"--background"});
    expectAnswersWhileBrowsersStart(app, 10);
}
