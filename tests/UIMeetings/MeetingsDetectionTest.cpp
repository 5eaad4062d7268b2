// A meeting app that starts offers to record, end to end: a program named "zoom" that joins the
// session bus as desktop applications do (a copy of dbus-monitor) is started for real, our user's
// processes are watched as the session bus reports its clients, the notification server of the
// test on the private bus receives "Zoom Detected" with its buttons, and its "Start Recording"
// (like the "autoRecord" action, which posts "Recording Started") starts a recording on the
// test's sound server that "Stop & Process" stores. A relaunch while recording offers the manual
// start instead, and a killed app leaves the running list.

#include "Meetings/MeetingAppMonitor.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/UserProcesses.h"
#include "UI/Meetings/MeetingsView.h"

#include "MeetingSinks.h"
#include "MeetingsScreenWorld.h"
#include "TestNotificationServer.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

/// How long a start or an end may take to be seen: on a loaded machine one scan of /proc can
/// take many seconds (reading a command line waits on that process's memory lock, which a
/// starting process holds).
constexpr auto kSeen = 60s;

/// A running program named "zoom" connected to the session bus as an app is (a copy of gdbus
/// watching a name nobody owns). A copy of dbus-monitor made itself the bus's monitor, which
/// gives up its name at once: its end said nothing on the bus, and the watch noticed it only
/// when another client came or went, which in a session of the test's own may never happen.
class Zoom {
public:
    Zoom()
    {
        m_path = TestSupport::homeFolder() + "/apps/zoom";
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        if (!QFile::exists(m_path)) {
            QFile::copy("/usr/bin/gdbus", m_path);
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        m_process.setStandardOutputFile(QProcess::nullDevice());
    }
    ~Zoom() { quit(); }
    void start()
    {
        m_process.start(m_path, {"monitor", "--session", "--dest", "org.example.Nothing"});
        m_process.waitForStarted();
    }
    void quit()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QString m_path;
    QProcess m_process;
};

}

TEST(MeetingsDetection, AMeetingAppThatStartsOffersToRecordAndTheRecordingIsStored)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::DBus);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    MeetingSinks::Sinks sinks;
    ASSERT_TRUE(sinks.ready());
    TestNotificationServer server;
    ASSERT_TRUE(server.start());
    MeetingsScreenWorld w(MeetingRecorder::Inputs{});
    ProcessWatcher processes; // our user's processes, looked at again as clients join and leave the session bus
    processes.followSessionBusClients();
    DesktopNotifications notifications;
    MeetingAppMonitor monitor(MeetingAppMonitor::Dependencies{&SettingsStore::shared(), &processes, &notifications, [&w]() -> std::expected<void, QString> {
        const auto started = w.processor->startMeeting();
        if (!started)
            return std::unexpected(MeetingProcessor::description(started.error()));
        return {};
    }});
    ASSERT_TRUE(monitor.isMonitoring());
    QSignalSpy requested(&monitor, &MeetingAppMonitor::meetingsRequested);
    MeetingsView view(w.services());
    view.show();

    // What ran before the app started is no launch: the meeting app starts after that baseline.
    ASSERT_TRUE(TestSupport::waitFor([&] { return processes.hasBaseline(); }, kSeen));

    // "notify": the notification with its buttons, after one check that a server answers.
    Zoom zoom;
    zoom.start();
    ASSERT_TRUE(TestSupport::waitFor([&] { return server.received.size() == 1; }, kSeen)) << "no notification";
    EXPECT_EQ(server.received[0].title, "Zoom Detected");
    EXPECT_EQ(server.received[0].body, "Would you like to record this meeting?");
    EXPECT_EQ(server.received[0].actions, (QStringList{"RECORD_MEETING", "Start Recording", "DISMISS", "Dismiss"}));
    EXPECT_EQ(server.informationRequests, 1);
    EXPECT_EQ(monitor.activeMeetingApps(), QStringList{"us.zoom.xos"});

    // "Start Recording" in it: a meeting records, and the app is asked for its Meetings tab.
    server.invoke(41, "RECORD_MEETING");
    ASSERT_TRUE(TestSupport::waitFor([&] { return w.recorder->isRecording(); }, 30s));
    ASSERT_EQ(requested.size(), 1);
    EXPECT_TRUE(requested[0][0].toString().isEmpty());
    EXPECT_EQ(view.pane(), MeetingsView::Pane::recording);

    // Quit and relaunched while it records: "autoRecord" cannot start a second one and offers the
    // manual start.
    zoom.quit();
    ASSERT_TRUE(TestSupport::waitFor([&] { return monitor.activeMeetingApps().isEmpty(); }, kSeen)) << "the killed app left the list";
    monitor.setAction(MeetingAppAction::autoRecord, "us.zoom.xos");
    zoom.start();
    ASSERT_TRUE(TestSupport::waitFor([&] { return server.received.size() == 2; }, kSeen));
    EXPECT_EQ(server.received[1].title, "Zoom Detected");
    EXPECT_EQ(server.received[1].body, "Tap to start recording manually");

    // Some speech, then "Stop & Process": the meeting is stored with its recording and transcript.
    MeetingSinks::play(MeetingSinks::speech("detected", "let us begin the meeting"), "meeting_mic");
    QTest::mouseClick(view.findChild<QPushButton*>("stopAndProcess"), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.pane() == MeetingsView::Pane::detail && !w.processor->isProcessing(); }, 120s))
        << int(view.pane()) << " " << w.processor->isProcessing() << " " << w.recorder->isRecording() << " " << view.noticeText().toStdString()
        << " " << w.processor->processingStatus().toStdString();
    ASSERT_EQ(w.storage->meetings().size(), 1);
    const MeetingRecording stored = w.storage->meetings().first();
    EXPECT_EQ(stored.processingState, MeetingRecording::ProcessingState::completed) << stored.processingStatus.toStdString();
    EXPECT_TRUE(stored.audioURL && QFileInfo::exists(stored.audioURL->toLocalFile()));
    EXPECT_TRUE(stored.transcript.has_value());

    // "autoRecord" with nothing recording: it records at once and says so, quietly.
    zoom.quit();
    ASSERT_TRUE(TestSupport::waitFor([&] { return monitor.activeMeetingApps().isEmpty(); }, kSeen));
    zoom.start();
    ASSERT_TRUE(TestSupport::waitFor([&] { return w.recorder->isRecording(); }, kSeen));
    ASSERT_TRUE(TestSupport::waitFor([&] { return server.received.size() == 3; }, 30s));
    EXPECT_EQ(server.received[2].title, "Recording Started");
    EXPECT_EQ(server.received[2].body, "Recording Zoom meeting");
    EXPECT_TRUE(server.received[2].hints.value("suppress-sound").toBool());
    EXPECT_TRUE(server.received[2].actions.isEmpty());
    view.select(std::nullopt);
    TestSupport::pump(1000ms);
    QTest::mouseClick(view.findChild<QPushButton*>("stopAndProcess"), Qt::LeftButton);
    ASSERT_TRUE(TestSupport::waitFor([&] { return view.pane() == MeetingsView::Pane::detail && !w.processor->isProcessing(); }, 120s))
        << int(view.pane()) << " " << w.processor->isProcessing() << " " << w.recorder->isRecording() << " " << view.noticeText().toStdString();
    EXPECT_EQ(w.storage->meetings().size(), 2);

    zoom.quit();
    ASSERT_TRUE(TestSupport::waitFor([&] { return monitor.activeMeetingApps().isEmpty(); }, kSeen));
}
