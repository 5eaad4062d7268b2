set_tests_properties(${TEST_NAME} PROPERTIES RESOURCE_LOCK "pulse-mic" ENVIRONMENT "GTEST_FILTER=-Workspace.*:DesktopNotifications.*" LABELS audio)
# The workspace tests start windows that take the focus: they run apart, holding the X input lock.
add_test(NAME PlatformWorkspace COMMAND ${TEST_TARGET} --gtest_filter=Workspace.*)
set_tests_properties(PlatformWorkspace PROPERTIES RESOURCE_LOCK "x11-input" TIMEOUT 300 LABELS desktop)
# The notifications are checked against a notification server of the test on the private bus.
add_test(NAME PlatformNotifications COMMAND ${TEST_TARGET} --gtest_filter=DesktopNotifications.*)
set_tests_properties(PlatformNotifications PROPERTIES RESOURCE_LOCK "dbus-name" TIMEOUT 120 LABELS desktop)
