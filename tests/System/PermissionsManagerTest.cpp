// Permission probes against the real test services, and the flag rules with stand-in probes.

#include "Base/WindowRegistry.h"
#include "Heartbeat.h"
#include "Platform/DesktopSession.h"
#include "Platform/PermissionProbes.h"
#include "Platform/PulseConnection.h"
#include "System/PermissionHelpView.h"
#include "System/PermissionInfo.h"
#include "System/PermissionsManager.h"
#include "SilentSoundServer.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLocalServer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <future>
#include <thread>

TEST(PermissionsManagerProbes, GrantedUnderTheTestServices)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::Pulse);
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::AtSpi);
    PermissionsManager manager;
    EXPECT_TRUE(manager.hasMicrophonePermission()) << manager.problem(PermissionType::microphone).toStdString();
    EXPECT_TRUE(manager.hasAccessibilityPermission()) << manager.problem(PermissionType::accessibility).toStdString();
    EXPECT_TRUE(manager.hasInputMonitoringPermission()) << manager.problem(PermissionType::inputMonitoring).toStdString();
    EXPECT_TRUE(manager.hasScreenRecordingPermission()) << manager.problem(PermissionType::screenRecording).toStdString();
    // pocketsphinx with its English model is installed here: the system recognizer is there.
    EXPECT_TRUE(manager.hasSpeechRecognitionPermission()) << manager.problem(PermissionType::speechRecognition).toStdString();
    EXPECT_TRUE(manager.requestSystemEventsAutomation());
}

TEST(PermissionsManagerProbes, MissingServicesGiveFalseWithTheirReason)
{
    const QByteArray pulse = qgetenv("PULSE_SERVER");
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("PULSE_SERVER", "unix:/nonexistent/quorvel-no-pulse");
    qputenv("DISPLAY", ":987");
    PermissionsManager manager;
    qputenv("PULSE_SERVER", pulse);
    qputenv("DISPLAY", display);
    EXPECT_FALSE(manager.hasMicrophonePermission());
    EXPECT_TRUE(manager.problem(PermissionType::microphone).startsWith(QStringLiteral("No microphone could be opened")));
    EXPECT_FALSE(manager.hasInputMonitoringPermission());
    EXPECT_TRUE(manager.problem(PermissionType::inputMonitoring).startsWith(QStringLiteral("No X11 display")));
    EXPECT_FALSE(manager.hasScreenRecordingPermission());
    EXPECT_TRUE(manager.problem(PermissionType::screenRecording).startsWith(QStringLiteral("No X11 display can be read")));
}

// A sound server that takes the connection and never answers (stopped, or stuck): the probe gives
// up after its deadline and says why, instead of holding its thread for good.
TEST(PermissionsManagerProbes, ASoundServerThatNeverAnswersIsGivenUpOnInTime)
{
    QTemporaryDir folder;
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(folder.filePath("native")));
    const QByteArray pulse = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + folder.filePath("native").toUtf8());
    QElapsedTimer timer;
    timer.start();
    // On a thread of its own that a probe stuck for good would leave behind, not wait for.
    auto task = std::make_shared<std::packaged_task<QString()>>([] { return PermissionProbes::microphone(); });
    std::future<QString> probe = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    const auto limit = PulseConnection::answerTimeout + std::chrono::seconds(10);
    const bool ended = TestSupport::waitFor([&] { return probe.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, limit);
    qputenv("PULSE_SERVER", pulse);
    ASSERT_TRUE(ended) << "the microphone probe still waits after " << timer.elapsed() << " ms";
    const QString problem = probe.get();
    EXPECT_GE(timer.elapsed(), PulseConnection::answerTimeout.count() - 100);
    EXPECT_TRUE(problem.startsWith("No microphone could be opened (the sound server did not answer within 10 s)")) << problem.toStdString();
}

// "Request Permission" for the microphone opens a stream on the sound server: with a server
// that takes the connection and never answers, the window goes on answering, and the request
// answers once the probe has given up, with the reason and the help.
TEST(PermissionsManagerProbes, AMicrophoneRequestToAStuckServerLeavesTheMainThreadFree)
{
    SilentSoundServer silent;
    ASSERT_TRUE(silent.listen());
    std::atomic<bool> real{false};
    const auto granted = [] { return QString(); };
    PermissionsManager manager({[&] { return real ? PermissionProbes::microphone() : QString(); }, granted, granted, granted},
                               PermissionsManager::FirstCheck::now);
    ASSERT_TRUE(manager.hasMicrophonePermission());
    real = true;
    QSignalSpy answered(&manager, &PermissionsManager::requestAnswered);
    QSignalSpy help(&manager, &PermissionsManager::helpRequested);
    TestSupport::Heartbeat heartbeat(20);
    QElapsedTimer timer;
    timer.start();
    manager.requestPermission(PermissionType::microphone);
    EXPECT_LT(timer.elapsed(), 500) << "the request waited for the sound server";
    ASSERT_TRUE(TestSupport::waitFor([&] { return answered.count() == 1; }, PulseConnection::answerTimeout + std::chrono::seconds(15)));
    const qint64 waited = timer.elapsed();
    EXPECT_GE(waited, PulseConnection::answerTimeout.count() - 100);
    // The event loop ran all along (a beat every 20 ms; a loaded machine may drop many).
    EXPECT_GT(heartbeat.beats, int(waited / 20 / 4)) << heartbeat.beats << " beats in " << waited << " ms";
    EXPECT_FALSE(manager.hasMicrophonePermission());
    EXPECT_TRUE(manager.problem(PermissionType::microphone).startsWith("No microphone could be opened (the sound server did not answer"))
        << manager.problem(PermissionType::microphone).toStdString();
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.at(0).at(0).value<PermissionType>(), PermissionType::microphone);
}

// The browser permission reads the X server's windows and asks the accessibility bus, on the
// work pool: the call returns at once and the answer comes back here. With no browser running
// the help opens so the user can check by hand.
TEST(PermissionsManagerProbes, BrowserAutomationAnswersLaterAndWithoutABrowserOpensTheHelp)
{
    QUORVEL_REQUIRE_SERVICE(TestSupport::Service::X11);
    const auto granted = [] { return QString(); };
    PermissionsManager manager({granted, granted, granted, granted});
    QSignalSpy help(&manager, &PermissionsManager::helpRequested);
    std::optional<bool> answer;
    manager.requestBrowserAutomation([&](bool g) { answer = g; });
    EXPECT_FALSE(answer.has_value()) << "answered from inside the call";
    ASSERT_TRUE(TestSupport::waitFor([&] { return answer.has_value(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(*answer);
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.at(0).at(0).value<PermissionType>(), PermissionType::automationBrowser);
    EXPECT_FALSE(manager.hasBrowserAutomationPermission());
}

// The app's manager is made without waiting for any probe: they run on a worker thread, and the
// flags follow once their results are back.
TEST(PermissionsManagerFlags, AManagerMadeForTheAppProbesOffTheThreadThatMadeIt)
{
    std::atomic<bool> released{false};
    std::atomic<int> onMainThread{0};
    QThread* main = QThread::currentThread();
    auto probe = [&] {
        if (QThread::currentThread() == main)
            ++onMainThread;
        while (!released)
            QThread::msleep(5); // a server that takes its time
        return QString();
    };
    PermissionsManager manager({probe, probe, probe, probe, probe}, PermissionsManager::FirstCheck::inBackground);
    EXPECT_FALSE(manager.hasMicrophonePermission()); // unset until the results are back
    released = true;
    ASSERT_TRUE(TestSupport::waitFor([&] { return manager.hasMicrophonePermission() && manager.hasAccessibilityPermission(); }));
    EXPECT_TRUE(manager.hasSpeechRecognitionPermission());
    EXPECT_EQ(onMainThread.load(), 0);

    // A microphone request from a dictation probes there too, and answers on this thread.
    released = false;
    std::optional<bool> answer;
    std::atomic<bool> answeredOnMain{false};
    manager.requestMicrophonePermissionInBackground([&](bool granted) {
        answer = granted;
        answeredOnMain = QThread::currentThread() == main;
    });
    EXPECT_FALSE(answer.has_value());
    released = true;
    ASSERT_TRUE(TestSupport::waitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_TRUE(answeredOnMain.load());
    EXPECT_EQ(onMainThread.load(), 0);
}

TEST(TextWithoutAtSpi, AccessibilityPermissionIsMissingWithoutTheBus)
{
    PermissionsManager manager;
    EXPECT_FALSE(manager.hasAccessibilityPermission());
    EXPECT_TRUE(manager.problem(PermissionType::accessibility).startsWith(QStringLiteral("The accessibility bus is not available")))
        << manager.problem(PermissionType::accessibility).toStdString();
}

TEST(PermissionsManagerFlags, ChecksAssignOnlyChangesAndRequestsOpenHelp)
{
    QString mic;
    const auto granted = [] { return QString(); };
    QString speech = QStringLiteral("The system speech recognizer (test) is not installed");
    PermissionsManager manager({[&] { return mic; }, granted, granted, granted, [&] { return speech; }});
    QSignalSpy changed(&manager, &PermissionsManager::permissionChanged);
    QSignalSpy help(&manager, &PermissionsManager::helpRequested);
    manager.checkAllPermissions();
    EXPECT_EQ(changed.count(), 0); // nothing changed
    EXPECT_FALSE(manager.hasSpeechRecognitionPermission());
    EXPECT_EQ(manager.problem(PermissionType::speechRecognition), speech);
    speech.clear();
    manager.refreshPermissions();
    EXPECT_TRUE(manager.hasSpeechRecognitionPermission());
    EXPECT_EQ(manager.problem(PermissionType::speechRecognition), QString());
    changed.clear();
    mic = QStringLiteral("No microphone could be opened (test)");
    manager.checkAllPermissions();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<PermissionType>(), PermissionType::microphone);
    EXPECT_FALSE(manager.requestMicrophonePermission());
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.at(0).at(0).value<PermissionType>(), PermissionType::microphone);
    // A request checks again: granted, no help; still missing, the help.
    QSignalSpy answered(&manager, &PermissionsManager::requestAnswered);
    manager.requestPermission(PermissionType::inputMonitoring);
    ASSERT_TRUE(TestSupport::waitFor([&] { return answered.count() == 1; }));
    EXPECT_EQ(help.count(), 1);
    manager.requestPermission(PermissionType::microphone);
    ASSERT_TRUE(TestSupport::waitFor([&] { return answered.count() == 2; }));
    EXPECT_EQ(help.count(), 2);
    manager.requestPermission(PermissionType::microphone, PermissionsManager::HelpOnFailure::no);
    ASSERT_TRUE(TestSupport::waitFor([&] { return answered.count() == 3; }));
    EXPECT_EQ(help.count(), 2);
    EXPECT_FALSE(manager.hasMicrophonePermission());
    EXPECT_EQ(answered.at(2).at(0).value<PermissionType>(), PermissionType::microphone);
    EXPECT_FALSE(answered.at(2).at(1).toBool());
    EXPECT_EQ(permissionTypeFromRawValue(QStringLiteral("automationBrowser")), PermissionType::automationBrowser);
    EXPECT_EQ(permissionTypeFromRawValue(QStringLiteral("Microphone")), std::nullopt);
}

TEST(PermissionsManagerFlags, TheBackgroundCheckProbesOffTheMainThreadAndAppliesOnIt)
{
    std::atomic<int> probes{0};
    std::atomic<bool> onMainThread{false};
    QThread* main = QThread::currentThread();
    QString mic = QStringLiteral("No microphone could be opened (test)");
    const auto granted = [] { return QString(); };
    PermissionsManager manager({[&] {
                                    ++probes;
                                    onMainThread = QThread::currentThread() == main;
                                    return mic;
                                },
                                granted, granted, granted});
    EXPECT_FALSE(manager.hasMicrophonePermission());
    mic.clear();
    probes = 0;
    manager.checkAllPermissionsInBackground();
    manager.checkAllPermissionsInBackground(); // still running: not started twice
    EXPECT_FALSE(manager.hasMicrophonePermission()); // nothing assigned before the result is back
    ASSERT_TRUE(TestSupport::waitFor([&] { return manager.hasMicrophonePermission(); }));
    EXPECT_EQ(probes.load(), 1);
    EXPECT_FALSE(onMainThread.load());
}

TEST(PermissionsManagerHelp, EveryPermissionHasLinuxHelpTexts)
{
    const QRegularExpression macPlaces(QStringLiteral("System Settings|Privacy & Security|tccutil|Finder|macOS|\\bMac\\b|Cmd\\+|AppleScript|Apple's"));
    for (int i = 0; i < 8; ++i) {
        const auto type = PermissionType(i);
        const PermissionInfo info(type);
        SCOPED_TRACE(rawValue(type).toStdString());
        EXPECT_EQ(info.type, type);
        EXPECT_EQ(info.title, title(type));
        EXPECT_TRUE(PermissionInfo::helpWindowIdentifiers().contains(info.settingsPath)) << info.settingsPath.toStdString();
        EXPECT_FALSE(info.shortDescription.isEmpty() || info.detailedDescription.isEmpty() || info.whyNeeded.isEmpty());
        EXPECT_FALSE(info.howToEnable.isEmpty() || info.howToReset.isEmpty() || info.troubleshooting.isEmpty());
        const QString all = QStringList{info.shortDescription, info.detailedDescription, info.whyNeeded, info.howToEnable.join('\n'),
                                        info.howToReset.join('\n'), info.troubleshooting.join('\n')}.join('\n');
        EXPECT_FALSE(macPlaces.match(all).hasMatch()) << macPlaces.match(all).captured().toStdString();
    }
    // The three automation permissions share one help window, as they share one settings place.
    EXPECT_EQ(PermissionInfo(PermissionType::automationSystemEvents).settingsPath, QStringLiteral("help-automation"));
    EXPECT_EQ(PermissionInfo(PermissionType::automationBrowser).settingsPath, QStringLiteral("help-automation"));
    EXPECT_EQ(PermissionInfo(PermissionType::accessibility).settingsPath, QStringLiteral("help-accessibility"));
}

TEST(PermissionsManagerHelp, OpenSettingsShowsTheAppsHelpWithTheReasonAndRequestProbesAgain)
{
    QString mic = QStringLiteral("No microphone could be opened (Connection refused).");
    const auto granted = [] { return QString(); };
    PermissionsManager manager({[&] { return mic; }, granted, granted, granted});
    manager.openSettings(PermissionType::microphone);
    auto* view = qobject_cast<PermissionHelpView*>(WindowRegistry::shared().window(QStringLiteral("help-microphone")));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->type(), PermissionType::microphone);
    EXPECT_EQ(view->statusText(), QStringLiteral("Not granted: ") + mic);
    QStringList shown;
    for (const QLabel* label : view->findChildren<QLabel*>())
        shown << label->text();
    const QString text = shown.join('\n');
    const PermissionInfo info(PermissionType::microphone);
    for (const QString& part : QStringList{info.title, info.detailedDescription, info.whyNeeded, info.howToEnable.first(), info.troubleshooting.last()})
        EXPECT_TRUE(text.contains(part)) << part.toStdString();

    // Fixed outside the app: "Request Permission" probes again and the window says so.
    mic.clear();
    view->requestButton()->click();
    EXPECT_TRUE(TestSupport::waitFor([&] { return view->statusText() == QStringLiteral("Granted"); }))
        << view->statusText().toStdString();
    EXPECT_TRUE(manager.hasMicrophonePermission());

    manager.openSettings(PermissionType::automationSystemEvents);
    EXPECT_NE(WindowRegistry::shared().window(QStringLiteral("help-automation")), nullptr);
    EXPECT_EQ(WindowRegistry::shared().openCount(QStringLiteral("help-microphone")), 1);
}

TEST(PermissionsManagerFlags, EveryReadIsAnnouncedEvenWithoutAChange)
{
    const auto granted = [] { return QString(); };
    PermissionsManager manager({granted, granted, granted, granted});
    QSignalSpy read(&manager, &PermissionsManager::permissionRead);
    struct Case {
        const char* action;
        std::function<void()> run;
        QList<PermissionType> announced;
    };
    const std::vector<Case> cases = {
        {"check", [&] { manager.checkAllPermissions(); },
         {PermissionType::microphone, PermissionType::accessibility, PermissionType::inputMonitoring}},
        {"refresh", [&] { manager.refreshPermissions(); }, {PermissionType::microphone, PermissionType::accessibility}},
        {"granted microphone request", [&] { manager.requestMicrophonePermission(); }, {PermissionType::microphone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        read.clear();
        c.run();
        QList<PermissionType> announced;
        for (const auto& args : read) {
            announced << args.at(0).value<PermissionType>();
            EXPECT_TRUE(args.at(1).toBool());
        }
        EXPECT_EQ(announced, c.announced);
    }
}

TEST(PermissionsManagerAppState, ResetSwitchesTheBusOnAndOpensTheAccessibilityHelp)
{
    const auto granted = [] { return QString(); };
    PermissionsManager manager({granted, granted, granted, granted});
    QSignalSpy help(&manager, &PermissionsManager::helpRequested);
    QSignalSpy changed(&manager, &PermissionsManager::permissionChanged);
    manager.resetPermissions();
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.at(0).at(0).value<PermissionType>(), PermissionType::accessibility);
    EXPECT_EQ(changed.count(), 0); // the next check or refresh picks the state up
    EXPECT_NE(WindowRegistry::shared().window(QStringLiteral("help-accessibility")), nullptr);
}

// Each desktop's help says what it needs and allows, as measured there: how text goes in (GNOME
// asks once per start; KDE Plasma and sway ask nothing), how the dictation key is bound (and
// that on Wayland the desktop, not Quorvel, sees its keys), and
// where the floating panels show (off the focus on KDE Plasma and sway; on GNOME only while
// Quorvel is active).
TEST(PermissionInfo, WaylandHelpPerDesktop)
{
    const auto session = [](std::initializer_list<std::pair<const char*, const char*>> vars) {
        QProcessEnvironment env;
        for (auto [k, v] : vars)
            env.insert(QString::fromLatin1(k), QString::fromLatin1(v));
        return DesktopSession::fromEnvironment(env);
    };
    struct Case {
        const char* what;
        DesktopSession session;
        const char* typing;  ///< in Accessibility's troubleshooting
        const char* hotkeys; ///< in Input Monitoring's steps
        const char* panels;  ///< in Accessibility's troubleshooting; null: nothing about them
        const char* purpose; ///< Accessibility's row, as setup and Settings show it
        const char* without; ///< what goes without it
        const char* watched; ///< Input Monitoring's row, as setup and Settings show it
    } cases[] = {
        {"GNOME", session({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "GNOME"}}), "asks once each time Quorvel starts",
         "quorvel --toggle-dictation", "show only while Quorvel is the active app",
         "Required for inserting text and knowing the app you are in (not for hotkeys)", "does not see which app you are in",
         "Not needed on GNOME: its custom shortcut runs Quorvel's dictation toggle"},
        {"KDE Plasma", session({{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}}), "without asking", "binds Quorvel's shortcuts itself",
         "show over your apps without taking the focus", "Required for inserting text at the caret (not for hotkeys)", "The shortcuts still work",
         "Not needed on KDE Plasma: it binds Quorvel's shortcuts itself"},
        {"sway", session({{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/sway.sock"}, {"XDG_CURRENT_DESKTOP", "sway"}}),
         "virtual keyboard: nothing to allow", "bindsym --release Control_R exec ", "float over your apps without taking the focus",
         "Required for inserting text at the caret (not for hotkeys)", "typed through sway's virtual keyboard",
         "Not needed on sway: its bindsym lines run Quorvel's dictation key"},
        {"X11", session({{"DISPLAY", ":0"}}), "KDE Plasma and sway ask nothing", "Use an X11 session: global keys are watched through the X server",
         nullptr, "Required for reading selected text and the text at the caret", "global hotkeys and typing still work",
         "Required for keyboard shortcuts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PermissionInfo access(PermissionType::accessibility, c.session);
        // The hotkeys never go through the accessibility bus: on X11 the X server has them, on
        // Wayland the desktop's own shortcuts.
        EXPECT_EQ(access.shortDescription.toStdString(), c.purpose);
        EXPECT_FALSE(access.whyNeeded.contains("hotkeys won't work")) << access.whyNeeded.toStdString();
        EXPECT_TRUE(access.whyNeeded.contains(QString::fromUtf8(c.without))) << access.whyNeeded.toStdString();
        // On Wayland the selection of an app off the accessibility bus is read from the primary
        // selection where the desktop gives it to other apps (data-control: KDE Plasma, sway),
        // else fetched with a copy key; GNOME reads neither (each desktop's matrix rows).
        if (c.session.isWayland()) {
            const bool primary = c.session.compositor != DesktopSession::Compositor::gnome;
            EXPECT_EQ(access.whyNeeded.contains("read from the primary selection of the app you are in, else with a copy key"), primary)
                << access.whyNeeded.toStdString();
        }
        EXPECT_TRUE(access.troubleshooting.join('\n').contains(QString::fromUtf8(c.typing))) << access.troubleshooting.join('\n').toStdString();
        EXPECT_FALSE(access.troubleshooting.join('\n').contains("do not let apps type"));
        // A paste needs the app's clipboard to reach the other app: GNOME has no data-control
        // for it, and there a text the keys can't type is not put in (the delivery matrix's GNOME
        // rows).
        if (c.session.isWayland())
            EXPECT_EQ(access.troubleshooting.join('\n').contains("pastes it"), c.session.compositor != DesktopSession::Compositor::gnome)
                << access.troubleshooting.join('\n').toStdString();
        // Every Wayland desktop tested lets the text in over accessibility, asking nothing for it.
        EXPECT_EQ(access.troubleshooting.join('\n').contains("in at the caret of the focused field over accessibility"), c.session.isWayland());
        if (c.panels)
            EXPECT_TRUE(access.troubleshooting.join('\n').contains(QString::fromUtf8(c.panels))) << access.troubleshooting.join('\n').toStdString();
        else
            EXPECT_FALSE(access.troubleshooting.join('\n').contains("floating panels"));
        const PermissionInfo keys(PermissionType::inputMonitoring, c.session);
        // On Wayland the desktop sees the shortcut's keys: Quorvel watches none, so nothing is
        // to allow and nothing works less well without it.
        EXPECT_EQ(keys.shortDescription.toStdString(), c.watched);
        EXPECT_EQ(keys.whyNeeded.contains("may not work reliably"), !c.session.isWayland()) << keys.whyNeeded.toStdString();
        EXPECT_TRUE(keys.howToEnable.contains(QString::fromUtf8(c.hotkeys)) || keys.howToEnable.join('\n').contains(QString::fromUtf8(c.hotkeys)))
            << keys.howToEnable.join('\n').toStdString();
    }
}
