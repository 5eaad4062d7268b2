// Permission probes against the real test services, and the flag rules with stand-in probes.

#include "System/PermissionsManager.h"
#include "TestSupport.h"

#include <QSignalSpy>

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
    EXPECT_FALSE(manager.hasSpeechRecognitionPermission());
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
    PermissionsManager manager({[&] { return mic; }, granted, granted, granted});
    QSignalSpy changed(&manager, &PermissionsManager::permissionChanged);
    QSignalSpy help(&manager, &PermissionsManager::helpRequested);
    manager.checkAllPermissions();
    EXPECT_EQ(changed.count(), 0); // nothing changed
    mic = QStringLiteral("No microphone could be opened (test)");
    manager.checkAllPermissions();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<PermissionType>(), PermissionType::microphone);
    EXPECT_FALSE(manager.requestMicrophonePermission());
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.at(0).at(0).value<PermissionType>(), PermissionType::microphone);
    manager.requestPermission(PermissionType::inputMonitoring);
    manager.requestPermission(PermissionType::automationFinder);
    EXPECT_EQ(help.count(), 3);
    EXPECT_FALSE(manager.hasFinderAutomationPermission()); // only the help opened
    EXPECT_EQ(permissionTypeFromRawValue(QStringLiteral("automationBrowser")), PermissionType::automationBrowser);
    EXPECT_EQ(permissionTypeFromRawValue(QStringLiteral("Microphone")), std::nullopt);
}
