// The meeting-app monitor on processes and a notification server of the test's own: what start-up
// logs and finds running, what a launch does for each action (a notification with its buttons, a
// recording and its notification, nothing), the permission check once per run, "Start Recording"
// chosen in the notification, and apps known by any of their client's names.

#include "Base/DebugConsole.h"
#include "Meetings/MeetingAppMonitor.h"
#include "Meetings/SettingsTable.h"
#include "Platform/SettingsStore.h"
#include "Platform/UserProcesses.h"
#include "FakeClock.h"
#include "FakeNotifications.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

struct MonitorWorld {
    FakeClock clock;
    QStringList names;
    ProcessWatcher processes{&clock, [this] {
                                 QList<UserProcesses::Process> out;
                                 qint64 pid = 100;
                                 for (const QString& n : std::as_const(names))
                                     out << UserProcesses::Process{pid++, {n}};
                                 return out;
                             }};
    FakeNotifications notifications;
    std::optional<QString> startFailure; ///< set: starting a meeting fails with it
    int starts = 0;
    std::unique_ptr<MeetingAppMonitor> monitor;

    MeetingAppMonitor& make()
    {
        monitor = std::make_unique<MeetingAppMonitor>(MeetingAppMonitor::Dependencies{&SettingsStore::shared(), &processes, &notifications, [this] {
            ++starts;
            return startFailure ? std::expected<void, QString>(std::unexpected(*startFailure)) : std::expected<void, QString>();
        }});
        return *monitor;
    }
    /// The scans after the processes changed (and the queued recording start).
    void scan()
    {
        processes.desktopChanged();
        clock.advance(ProcessWatcher::lateDelay);
        TestSupport::pump(std::chrono::milliseconds(20));
    }
};

/// The monitor's log lines so far.
QStringList logged()
{
    TestSupport::pump(std::chrono::milliseconds(350)); // the console publishes every quarter second
    QStringList out;
    for (const auto& e : DebugConsole::shared().logs())
        if (e.message.startsWith(QStringLiteral("MeetingAppMonitor: ")))
            out << e.message.mid(19);
    return out;
}

}

TEST(MeetingAppMonitor, StartUpListsRunningAppsAndFollowsTheSwitch)
{
    // Detection off in the stored settings: nothing watched, but what runs is listed.
    SettingsStore::shared().set(Settings::meetingMonitoringEnabled, false);
    MonitorWorld w;
    w.names = {QStringLiteral("Discord"), QStringLiteral("bash"), QStringLiteral("zoom")};
    MeetingAppMonitor& m = w.make();
    EXPECT_FALSE(m.isMonitoring());
    EXPECT_FALSE(w.processes.isWatching());
    EXPECT_EQ(m.activeMeetingApps(), (QStringList{QStringLiteral("us.zoom.xos"), QStringLiteral("com.discord.Discord")}));
    EXPECT_EQ(logged(), (QStringList{QStringLiteral("Stopping app monitoring"), QStringLiteral("Found running meeting app: us.zoom.xos"),
                                     QStringLiteral("Found running meeting app: com.discord.Discord")}));
    // The action table is written once at start-up: every known app notifies.
    const auto stored = SettingsStore::shared().lookup(Settings::meetingAppActions);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 7);
    EXPECT_EQ(stored->value(QStringLiteral("com.apple.FaceTime")).toString(), QStringLiteral("notify"));

    // On: the watch runs; on again changes nothing; off and on keeps what was seen.
    m.setMonitoringEnabled(true);
    EXPECT_TRUE(m.isMonitoring());
    EXPECT_TRUE(w.processes.isWatching());
    m.setMonitoringEnabled(true);
    EXPECT_EQ(logged().count(QStringLiteral("Starting app monitoring")), 1);
    w.names.removeAll(QStringLiteral("zoom"));
    m.setMonitoringEnabled(false);
    w.scan();
    m.setMonitoringEnabled(true);
    w.scan();
    EXPECT_EQ(m.activeMeetingApps().size(), 2) << "an app that quit while detection was off stays listed";
    EXPECT_TRUE(SettingsStore::shared().value(Settings::meetingMonitoringEnabled));
}

TEST(MeetingAppMonitor, EachActionOfALaunch)
{
    MonitorWorld w;
    MeetingAppMonitor& m = w.make();
    m.setAction(MeetingAppAction::autoRecord, QStringLiteral("com.slack.Slack"));
    m.setAction(MeetingAppAction::ignore, QStringLiteral("com.discord.Discord"));
    QSignalSpy launched(&m, &MeetingAppMonitor::meetingAppLaunched);

    // notify: the meeting-detected notification with its two buttons, after one server check.
    w.names << QStringLiteral("zoom");
    w.scan();
    ASSERT_EQ(w.notifications.posted.size(), 1);
    const auto& detected = w.notifications.posted[0].second;
    EXPECT_EQ(detected.title, QStringLiteral("Zoom Detected"));
    EXPECT_EQ(detected.body, QStringLiteral("Would you like to record this meeting?"));
    EXPECT_TRUE(detected.sound);
    ASSERT_EQ(detected.actions.size(), 2);
    EXPECT_EQ(detected.actions[0].key, QStringLiteral("RECORD_MEETING"));
    EXPECT_EQ(detected.actions[0].title, QStringLiteral("Start Recording"));
    EXPECT_EQ(detected.actions[1].key, QStringLiteral("DISMISS"));
    EXPECT_EQ(w.notifications.serverChecks, 1);
    ASSERT_TRUE(m.lastDetectedApp());
    EXPECT_EQ(m.lastDetectedApp()->id, QStringLiteral("us.zoom.xos"));

    // ignore: listed and remembered, nothing posted.
    w.names << QStringLiteral("Discord");
    w.scan();
    EXPECT_EQ(w.notifications.posted.size(), 1);
    EXPECT_TRUE(m.activeMeetingApps().contains(QStringLiteral("com.discord.Discord")));
    EXPECT_EQ(m.lastDetectedApp()->id, QStringLiteral("com.discord.Discord"));

    // autoRecord: a meeting starts, then a quiet "Recording Started".
    w.names << QStringLiteral("slack");
    w.scan();
    EXPECT_EQ(w.starts, 1);
    ASSERT_EQ(w.notifications.posted.size(), 2);
    EXPECT_EQ(w.notifications.posted[1].second.title, QStringLiteral("Recording Started"));
    EXPECT_EQ(w.notifications.posted[1].second.body, QStringLiteral("Recording Slack Huddles meeting"));
    EXPECT_FALSE(w.notifications.posted[1].second.sound);
    EXPECT_TRUE(w.notifications.posted[1].second.actions.isEmpty());

    // autoRecord while a recording runs: the failure becomes the manual offer; no second check.
    w.startFailure = QStringLiteral("A recording is already in progress");
    w.names.removeAll(QStringLiteral("slack"));
    w.scan();
    w.names << QStringLiteral("slack");
    w.scan();
    ASSERT_EQ(w.notifications.posted.size(), 3);
    EXPECT_EQ(w.notifications.posted[2].second.title, QStringLiteral("Slack Huddles Detected"));
    EXPECT_EQ(w.notifications.posted[2].second.body, QStringLiteral("Tap to start recording manually"));
    EXPECT_EQ(w.notifications.serverChecks, 1);
    EXPECT_EQ(launched.size(), 4);
    const QStringList lines = logged();
    EXPECT_TRUE(lines.contains(QStringLiteral("Meeting app launched: Zoom")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Auto-starting recording for Slack Huddles")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Recording started for Slack Huddles")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Failed to start recording: A recording is already in progress")));

    // Unknown processes change nothing.
    w.names << QStringLiteral("firefox") << QStringLiteral("vim");
    w.scan();
    EXPECT_EQ(w.notifications.posted.size(), 3);
}

TEST(MeetingAppMonitor, AnAppIsKnownByAnyOfItsNamesAndEndsWithTheLastOne)
{
    MonitorWorld w;
    MeetingAppMonitor& m = w.make();
    m.setAction(MeetingAppAction::ignore, QStringLiteral("us.zoom.xos"));
    QSignalSpy launched(&m, &MeetingAppMonitor::meetingAppLaunched);
    QSignalSpy terminated(&m, &MeetingAppMonitor::meetingAppTerminated);
    // Zoom's launcher, then its client: one launch.
    w.names << QStringLiteral("ZoomLauncher");
    w.scan();
    w.names << QStringLiteral("zoom.real");
    w.scan();
    EXPECT_EQ(launched.size(), 1);
    w.names.removeAll(QStringLiteral("ZoomLauncher"));
    w.scan();
    EXPECT_EQ(terminated.size(), 0) << "the client still runs";
    w.names.clear();
    w.scan();
    ASSERT_EQ(terminated.size(), 1);
    EXPECT_EQ(terminated[0][0].toString(), QStringLiteral("us.zoom.xos"));
    EXPECT_TRUE(m.activeMeetingApps().isEmpty());
    // Webex and Teams (New) by the names their Linux clients run under.
    w.names << QStringLiteral("CiscoCollabHost") << QStringLiteral("teams-for-linux");
    w.scan();
    QStringList active = m.activeMeetingApps();
    active.sort();
    EXPECT_EQ(active, (QStringList{QStringLiteral("com.cisco.webexmeetingsapp"), QStringLiteral("com.microsoft.teams2")}));
    EXPECT_TRUE(MeetingAppMonitor::meetingApp(QStringLiteral("com.apple.FaceTime"))->linuxNames.isEmpty());
}

TEST(MeetingAppMonitor, StartRecordingInTheNotificationStartsAMeetingAndAsksForTheMeetingsTab)
{
    MonitorWorld w;
    MeetingAppMonitor& m = w.make();
    QSignalSpy requested(&m, &MeetingAppMonitor::meetingsRequested);
    w.names << QStringLiteral("zoom");
    w.scan();
    w.names << QStringLiteral("teams");
    w.scan();
    ASSERT_EQ(w.notifications.posted.size(), 2);

    // A button of another notification, or an unknown one, does nothing.
    w.notifications.choose(99, QStringLiteral("RECORD_MEETING"));
    w.notifications.choose(w.notifications.posted[1].first, QStringLiteral("DISMISS"));
    EXPECT_EQ(w.starts, 0);
    EXPECT_EQ(requested.size(), 0);
    // Dismissed once is answered once.
    w.notifications.choose(w.notifications.posted[1].first, QStringLiteral("RECORD_MEETING"));
    EXPECT_EQ(w.starts, 0);

    w.notifications.choose(w.notifications.posted[0].first, QStringLiteral("RECORD_MEETING"));
    EXPECT_EQ(w.starts, 1);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_TRUE(requested[0][0].toString().isEmpty());
    EXPECT_TRUE(logged().contains(QStringLiteral("Start Recording chosen for Zoom")));

    // A start that fails still brings the tab, saying why.
    w.startFailure = QStringLiteral("Microphone permission is required to record your voice.");
    w.names << QStringLiteral("slack");
    w.scan();
    w.notifications.choose(w.notifications.posted.last().first, QStringLiteral("RECORD_MEETING"));
    ASSERT_EQ(requested.size(), 2);
    EXPECT_EQ(requested[1][0].toString(), *w.startFailure);
}

TEST(MeetingAppMonitor, AServerThatDoesNotAnswerIsLoggedOnce)
{
    MonitorWorld w;
    w.notifications.failure = QStringLiteral("No notification server answers on this desktop (test).");
    w.make();
    w.names << QStringLiteral("zoom");
    w.scan();
    w.names << QStringLiteral("slack");
    w.scan();
    const QStringList lines = logged();
    EXPECT_EQ(lines.count(QStringLiteral("Notification permission error: No notification server answers on this desktop (test).")), 1);
    EXPECT_EQ(lines.count(QStringLiteral("Failed to show notification: No notification server answers on this desktop (test).")), 2);
}
