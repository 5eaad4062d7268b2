// A browser starting and taking the focus while the app runs: the app's main thread keeps
// answering on the session bus at once, with autocomplete off (a fresh profile, still in setup)
// and with it on. Firefox ESR is a real browser with its accessibility tree on the bus.

#include <algorithm>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Platform/SettingsStore.h"
#include "Platform/X11FrontApp.h"
#include "Heartbeat.h"
#include "RunningApp.h"
#include "TestSupport.h"

using namespace std::chrono_literals;

namespace {
/// How long one call answered on the app's main thread took (StopMeetingRecording: with nothing
/// recording it changes nothing), and a peer ping sent with it, which the bus library answers on
/// the app's D-Bus thread. Both go the same way through the bus daemon and back at the same
/// moment, so on a busy machine both wait as long for it and for the scheduler, and the difference
/// is what the main thread itself added. (Measured one after the other, a bus that stalled during
/// the second call only was taken for the main thread: an answer of 1748 ms after a ping of 0 ms,
/// while the main thread had run once, for a tenth of a millisecond, as the call came.)
struct Answers {
    std::optional<qint64> mainMs; ///< none when the main thread gave no answer (or the app is not on the bus)
    std::optional<qint64> busMs;  ///< none when the D-Bus thread gave no answer
    qint64 ranMs = 0;             ///< the main thread's time on a core meanwhile
    qint64 waitedForCoreMs = 0;   ///< its time ready to run, waiting for a core
};

/// The kernel's counts of a thread: nanoseconds on a core and waiting for one.
std::pair<qint64, qint64> scheduled(qint64 pid)
{
    const auto times = TestSupport::threadTimes(pid);
    return times ? std::pair{times->ranNs, times->waitedNs} : std::pair<qint64, qint64>{0, 0};
}

Answers answerTimes(qint64 pid)
{
    const auto before = scheduled(pid);
    QDBusConnection bus = QDBusConnection::sessionBus();
    QElapsedTimer timer;
    timer.start();
    QDBusPendingCall ping = bus.asyncCall(QDBusMessage::createMethodCall("com.halcyra.app", "/", "org.freedesktop.DBus.Peer", "Ping"), 5000);
    QDBusPendingCall main = bus.asyncCall(
        QDBusMessage::createMethodCall("com.halcyra.app", "/com/halcyra/app", "com.halcyra.app", "StopMeetingRecording"), 5000);
    Answers answers;
    ping.waitForFinished();
    if (!ping.isError())
        answers.busMs = timer.elapsed();
    main.waitForFinished();
    const qint64 mainMs = timer.elapsed();
    // (The app's own error answers count: with nothing recording it refuses the call.)
    if (!main.isError() || (main.error().type() != QDBusError::NoReply && main.error().type() != QDBusError::ServiceUnknown))
        answers.mainMs = mainMs;
    const auto after = scheduled(pid);
    answers.ranMs = (after.first - before.first) / 1000000;
    answers.waitedForCoreMs = (after.second - before.second) / 1000000;
    return answers;
}

/// What the main thread itself added to an answer: beyond the bus's own time, and without the
/// time it was ready to run but given no core. A thread kept off the cores of a starved machine
/// is not the app's doing (beside nine busy loops on nine cores it waited up to 913 ms at a time
/// for one); one that ran, or slept in a round trip to the X server or the bus, is.
qint64 addedByTheMainThread(const Answers& answers)
{
    return std::max<qint64>(0, *answers.mainMs - *answers.busMs - answers.waitedForCoreMs);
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
    const qint64 pid = app.process.processId();
    ASSERT_TRUE(TestSupport::waitFor([&] { return answerTimes(pid).mainMs.has_value(); }, 30s)) << app.output.toStdString();
    for (int launch = 0; launch < launches; ++launch) {
        Browser browser;
        ASSERT_TRUE(browser.start());
        qint64 slowest = 0;
        Answers slowestAnswers;
        std::optional<QDeadlineTimer> settle;
        QDeadlineTimer limit(60s);
        while (!limit.hasExpired() && !(settle && settle->hasExpired())) {
            const Answers answers = answerTimes(pid);
            ASSERT_TRUE(answers.mainMs.has_value()) << "launch " << launch + 1 << ": the app stopped answering";
            ASSERT_TRUE(answers.busMs.has_value()) << "launch " << launch + 1 << ": the app's bus connection stopped answering";
            if (const qint64 added = addedByTheMainThread(answers); added > slowest) {
                slowest = added;
                slowestAnswers = answers;
            }
            if (!settle && browser.isFront())
                settle = QDeadlineTimer(1s);
            TestSupport::pump(50ms);
        }
        ASSERT_TRUE(settle.has_value()) << "launch " << launch + 1 << ": the browser never came to the front";
        EXPECT_LT(slowest, 200) << "launch " << launch + 1 << ": the app's main thread added " << slowest << " ms to an answer of "
                                << slowestAnswers.mainMs.value_or(-1) << " ms (the bus's own ping " << slowestAnswers.busMs.value_or(-1) << " ms; "
                                << slowestAnswers.ranMs << " ms on a core, " << slowestAnswers.waitedForCoreMs << " ms ready and waiting for one)";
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
