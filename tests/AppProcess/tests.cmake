# The app's speech goes to a sink that does not exist, never into the audio tests' null sink.
set_tests_properties(${TEST_NAME} PROPERTIES RESOURCE_LOCK "dbus-name;x11-input;clipboard" LABELS e2e
  ENVIRONMENT "PULSE_SINK=quorvel-app-tests-no-speakers")
add_dependencies(${TEST_TARGET} quorvel quorvel-test-another-app)
