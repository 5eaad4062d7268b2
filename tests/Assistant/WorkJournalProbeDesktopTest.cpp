// The journal's live probe against the "another app" helper under Xvfb and AT-SPI: the
// window's title and the text near the caret, a password field skipped, and an app that stops
// answering (SIGSTOP) costing the main thread nothing.

#include "AnotherAppProcess.h"
#include "Heartbeat.h"
#include "Assistant/LiveWorkJournalProbe.h"
#include "Platform/AtSpiAccess.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <optional>

#include "HeldXServer.h"

namespace {

class JournalProbeDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
        QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
        ASSERT_TRUE(app.start()) << app.error().toStdString();
        probe.accessibilityEnabled = [] { return true; };
    }
    std::optional<WorkJournalFocusRead> read(std::chrono::seconds cap = std::chrono::seconds(20))
    {
        std::optional<WorkJournalFocusRead> out;
        probe.focus(QStringLiteral("quorvel-test-another-app"), qint32(app.pid()), [&](WorkJournalFocusRead r) { out = r; });
        TestSupport::waitFor([&] { return out.has_value(); }, cap);
        return out;
    }
    AnotherAppProcess app;
    LiveWorkJournalProbe probe;
    std::optional<TestSupport::StoppedProcess> stopped; // goes on again before the helper quits
};

}

TEST_F(JournalProbeDesktop, TitleAndTextNearTheCaret)
{
    app.command("title " + AnotherAppProcess::quoted(QString::fromUtf8("Quarterly plan \u2014 Draft")));
    app.command("set line " + AnotherAppProcess::quoted(QString::fromUtf8("Plan \U0001F680 for March")));
    app.command("focus line");
    app.command("cursor line 8");
    std::optional<WorkJournalFocusRead> r;
    // The title reaches the window manager and the caret the bus a moment after the commands.
    ASSERT_TRUE(TestSupport::waitFor([&] {
        r = read();
        return r && r->caretLocation == 8 && r->windowTitle == QString::fromUtf8("Quarterly plan \u2014 Draft");
    }, std::chrono::seconds(20))) << (r ? r->windowTitle.value_or("<no title>").toStdString() : "<no read>");
    EXPECT_FALSE(r->isSecureField);
    EXPECT_EQ(r->text, QString::fromUtf8("Plan \U0001F680 for March"));
    EXPECT_TRUE(probe.wokenPids().isEmpty()); // not a browser nor an Electron app

    const auto front = probe.frontApp();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->pid, qint32(app.pid()));
}

TEST_F(JournalProbeDesktop, PasswordFieldIsNotRead)
{
    app.command("set line " + AnotherAppProcess::quoted("hunter2"));
    app.command("password-mode line on");
    app.command("focus line");
    std::optional<WorkJournalFocusRead> r;
    ASSERT_TRUE(TestSupport::waitFor([&] { r = read(); return r && r->isSecureField; }, std::chrono::seconds(20)));
    EXPECT_FALSE(r->text.has_value());
    EXPECT_FALSE(r->caretLocation.has_value());
}

TEST_F(JournalProbeDesktop, StoppedAppEndsEmptyWhileTheMainThreadRunsOn)
{
    app.command("set line " + AnotherAppProcess::quoted("visible text"));
    app.command("focus line");
    ASSERT_TRUE(TestSupport::waitFor([&] { auto r = read(); return r && r->text == "visible text"; }, std::chrono::seconds(20)));

    stopped.emplace(app.pid());
    ASSERT_TRUE(stopped->sent()) << "the helper had gone";
    ASSERT_TRUE(stopped->waitUntilStopped()) << "the helper did not stop";
    TestSupport::Heartbeat heartbeat(10);
    std::optional<WorkJournalFocusRead> out;
    probe.focus(QStringLiteral("quorvel-test-another-app"), qint32(app.pid()), [&](WorkJournalFocusRead r) { out = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(60)));
    EXPECT_GT(heartbeat.beats, 0); // the event loop ran while the read waited on the stopped app
    EXPECT_TRUE(stopped->isStopped()) << "the helper was continued during the test";
    EXPECT_FALSE(out->text.has_value());
    EXPECT_FALSE(out->isSecureField);
}

// Whether the accessibility bus is on is asked of its launcher, another process, before each
// read: the question goes with the read to the worker, so a launcher slow to answer (here the
// probe's check, taking its time as a stopped launcher's two calls do until their deadlines)
// holds up the read, never the main thread.
TEST_F(JournalProbeDesktop, TheAccessibilityCheckWaitsOnTheWorkerNotTheMainThread)
{
    app.command("set line " + AnotherAppProcess::quoted("checked text"));
    app.command("focus line");
    ASSERT_TRUE(TestSupport::waitFor([&] { auto r = read(); return r && r->text == "checked text"; }, std::chrono::seconds(20)));

    QThread* main = QThread::currentThread();
    std::atomic<bool> askedOnMain{false};
    probe.accessibilityEnabled = [&] {
        askedOnMain = askedOnMain || QThread::currentThread() == main;
        QThread::msleep(2000);
        return true;
    };
    TestSupport::Heartbeat heartbeat(20);
    QElapsedTimer timer;
    timer.start();
    std::optional<WorkJournalFocusRead> out;
    probe.focus(QStringLiteral("quorvel-test-another-app"), qint32(app.pid()), [&](WorkJournalFocusRead r) { out = r; });
    EXPECT_LT(timer.elapsed(), 500) << "the main thread waited for the accessibility check";
    ASSERT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(askedOnMain.load());
    EXPECT_GE(timer.elapsed(), 1900);
    EXPECT_GT(heartbeat.beats, 20) << "the event loop stood still while the check waited";
    EXPECT_EQ(out->text, QString("checked text"));

    // Switched off: nothing is read.
    probe.accessibilityEnabled = [] { return false; };
    out.reset();
    probe.focus(QStringLiteral("quorvel-test-another-app"), qint32(app.pid()), [&](WorkJournalFocusRead r) { out = r; });
    ASSERT_TRUE(TestSupport::waitFor([&] { return out.has_value(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(out->text.has_value());
}

namespace {

// A sample starts from the idle time and the app in front, both asked of the X server: asked
// while another client holds the server, they leave the main thread running (asked there, the
// sampler's timer stopped the app until the hold's end), and the answer still names the app in
// front once the server is let go.
TEST_F(JournalProbeDesktop, TheActivityIsReadOffTheMainThreadWhileTheXServerIsHeld)
{
    ASSERT_TRUE(TestSupport::waitFor([&] {
        const auto front = probe.frontApp();
        return front && front->pid == qint32(app.pid());
    }, std::chrono::seconds(10)));
    std::optional<WorkJournalProbing::Activity> activity;
    const HeldXServerRun run = holdXServerDuring(std::chrono::milliseconds(1000), [&](const HeldXServer&) {
        probe.activity(300, [&](const WorkJournalProbing::Activity& a) { activity = a; });
    });
    ASSERT_TRUE(run.held) << "the X server could not be held";
    EXPECT_LT(run.longestGap, 500) << "the main thread waited " << run.longestGap << " ms of the " << run.heldFor << " ms the server was held";
    ASSERT_TRUE(TestSupport::waitFor([&] { return activity.has_value(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(activity->known);
    ASSERT_TRUE(activity->front.has_value());
    EXPECT_EQ(activity->front->pid, qint32(app.pid()));
}

} // namespace
