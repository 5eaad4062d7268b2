// The app state's copies of the permission flags follow the permissions service: set when
// they are wired, and again at every moment the service reads them.

#include "AppStateFixture.h"

#include "State/AppWiring.h"
#include "System/PermissionsManager.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(PermissionsManagerAppState, FlagsAreCopiedIntoTheAppStateWhenRead)
{
    AppStateWorld world;
    AppState& state = world.make();
    QString mic, input = QStringLiteral("No X11 display to watch keys on.");
    const auto granted = [] { return QString(); };
    PermissionsManager manager({[&] { return mic; }, granted, granted, [&] { return input; }});
    wirePermissions(state, manager);
    // Wired: the flags of the creation check are copied (microphone, accessibility, input monitoring).
    EXPECT_TRUE(state.permissionStatus().hasMicrophonePermission());
    EXPECT_TRUE(state.permissionStatus().hasAccessibilityPermission());
    EXPECT_FALSE(state.permissionStatus().hasInputMonitoringPermission());

    // A refresh copies microphone and accessibility, not input monitoring.
    input.clear();
    mic = QStringLiteral("No microphone could be opened (test).");
    manager.refreshPermissions();
    EXPECT_FALSE(state.permissionStatus().hasMicrophonePermission());
    EXPECT_FALSE(state.permissionStatus().hasInputMonitoringPermission());
    manager.checkAllPermissions();
    EXPECT_TRUE(state.permissionStatus().hasInputMonitoringPermission());

    // A refused microphone request keeps both flags and opens the help instead.
    state.permissionStatus().setHasMicrophonePermission(true);
    QSignalSpy help(&manager, &PermissionsManager::helpRequested);
    EXPECT_FALSE(manager.requestMicrophonePermission());
    EXPECT_EQ(help.count(), 1);
    EXPECT_TRUE(state.permissionStatus().hasMicrophonePermission());
    mic.clear();
    EXPECT_TRUE(manager.requestMicrophonePermission());
    EXPECT_TRUE(manager.hasMicrophonePermission());
    EXPECT_TRUE(state.permissionStatus().hasMicrophonePermission());
}
