set_tests_properties(${TEST_NAME} PROPERTIES RESOURCE_LOCK "dbus-name;x11-input;clipboard" LABELS e2e)
add_dependencies(${TEST_TARGET} quorvel quorvel-test-another-app)
