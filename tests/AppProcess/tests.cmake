# The app's speech goes to a sink that does not exist, never into the audio tests' null sink.
# A real browser started twenty times over runs on its own (AppProcess.Browser).
set(APP_PROCESS_BROWSER_TESTS "BrowserFocus.*")
# Dictations into apps that answer over accessibility (a GTK 3 editor, Firefox): the microphone
# too, on their own.
set(APP_PROCESS_ACCESSIBILITY_TESTS "AccessibleTargets.*")
set_tests_properties(${TEST_NAME} PROPERTIES QUORVEL_SERVICES "bus;display;clipboard" LABELS e2e
  ENVIRONMENT "PULSE_SINK=quorvel-app-tests-no-speakers;GTEST_FILTER=-${APP_PROCESS_BROWSER_TESTS}:${APP_PROCESS_ACCESSIBILITY_TESTS}")
add_test(NAME ${TEST_NAME}.Browser COMMAND ${TEST_TARGET} --gtest_filter=${APP_PROCESS_BROWSER_TESTS})
set_tests_properties(${TEST_NAME}.Browser PROPERTIES TIMEOUT 900 LABELS e2e QUORVEL_SERVICES "bus;display;clipboard"
  ENVIRONMENT "PULSE_SINK=quorvel-app-tests-no-speakers")
add_test(NAME ${TEST_NAME}.Accessibility COMMAND ${TEST_TARGET} --gtest_filter=${APP_PROCESS_ACCESSIBILITY_TESTS})
set_tests_properties(${TEST_NAME}.Accessibility PROPERTIES TIMEOUT 900 LABELS e2e QUORVEL_SERVICES "bus;display;clipboard;microphone"
  ENVIRONMENT "PULSE_SINK=quorvel-app-tests-no-speakers")
add_dependencies(${TEST_TARGET} quorvel quorvel-test-another-app)
