# The desktop tests start windows that take the focus: they run apart, holding the X input lock.
# Speech that the app state's own read-aloud engine starts goes to a sink that does not exist, so
# it never reaches the null sink the audio tests record from.
set(APP_TEST_SPEECH_SINK "PULSE_SINK=quorvel-app-tests-no-speakers")
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-AppStateDesktop.*:ShellDesktop.*;${APP_TEST_SPEECH_SINK}")
add_test(NAME AppStateDesktop COMMAND ${TEST_TARGET} --gtest_filter=AppStateDesktop.*)
set_tests_properties(AppStateDesktop PROPERTIES RESOURCE_LOCK "x11-input" TIMEOUT 300 ENVIRONMENT "${APP_TEST_SPEECH_SINK}")
# Floating panels, the app menu without a tray host and the screenshots, on the real X server.
add_test(NAME ShellDesktop COMMAND ${TEST_TARGET} --gtest_filter=ShellDesktop.*)
set_tests_properties(ShellDesktop PROPERTIES RESOURCE_LOCK "x11-input" ENVIRONMENT "QUORVEL_TEST_QPA=xcb;${APP_TEST_SPEECH_SINK}" TIMEOUT 300)
