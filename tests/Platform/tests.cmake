set_tests_properties(${TEST_NAME} PROPERTIES QUORVEL_SERVICES "microphone" ENVIRONMENT "GTEST_FILTER=-Workspace.*:WorkspaceWithoutWindowManager.*:DesktopNotifications.*:AtSpiThreadDesktop.*:AtSpiWithoutBus.*:FileManagerRevealDesktop.*:AccessibilitySwitchDesktop.*" LABELS audio)
# The workspace tests start windows that take the focus: they run on a display of their own.
add_test(NAME PlatformWorkspace COMMAND ${TEST_TARGET} --gtest_filter=Workspace.*)
set_tests_properties(PlatformWorkspace PROPERTIES QUORVEL_SERVICES "display" TIMEOUT 300 LABELS desktop)
# And on a display with no window manager, where nothing announces a switch of the app in front.
add_test(NAME PlatformWorkspaceNoWindowManager COMMAND ${TEST_TARGET} --gtest_filter=WorkspaceWithoutWindowManager.*)
set_tests_properties(PlatformWorkspaceNoWindowManager PROPERTIES QUORVEL_SERVICES "display" TIMEOUT 300 LABELS desktop
  ENVIRONMENT "QUORVEL_SERVICES_WINDOW_MANAGER=none")
# The notifications are checked against a notification server of the test on the private bus.
add_test(NAME PlatformNotifications COMMAND ${TEST_TARGET} --gtest_filter=DesktopNotifications.*)
set_tests_properties(PlatformNotifications PROPERTIES QUORVEL_SERVICES "bus" TIMEOUT 120 LABELS desktop)
# The file manager is a peer of the test's own on the private bus, owning the desktop's name for it.
add_test(NAME PlatformFileManager COMMAND ${TEST_TARGET} --gtest_filter=FileManagerRevealDesktop.*)
set_tests_properties(PlatformFileManager PROPERTIES QUORVEL_SERVICES "bus" TIMEOUT 120 LABELS desktop)
# The session's accessibility bus launcher, stopped for a while: in a session of its own.
add_test(NAME PlatformAccessibilitySwitch COMMAND ${TEST_TARGET} --gtest_filter=AccessibilitySwitchDesktop.*)
set_tests_properties(PlatformAccessibilitySwitch PROPERTIES QUORVEL_SERVICES "bus" TIMEOUT 120 LABELS desktop)
# libatspi against real apps (the another-app helper, a GTK 3 editor) through the accessibility
# thread: their windows take the focus and the editor is typed into, on a display of their own.
add_test(NAME PlatformAtSpi COMMAND ${TEST_TARGET} --gtest_filter=AtSpiThreadDesktop.*)
set_tests_properties(PlatformAtSpi PROPERTIES QUORVEL_SERVICES "display" TIMEOUT 300 LABELS desktop)
# An accessibility bus address that leads nowhere: nothing may end the process.
add_test(NAME PlatformAtSpiWithoutBus COMMAND ${TEST_TARGET} --gtest_filter=AtSpiWithoutBus.*)
set_tests_properties(PlatformAtSpiWithoutBus PROPERTIES TIMEOUT 120 LABELS desktop
  ENVIRONMENT "AT_SPI_BUS_ADDRESS=unix:path=/nonexistent/quorvel-no-a11y-bus")
add_dependencies(${TEST_TARGET} quorvel-test-another-app)
