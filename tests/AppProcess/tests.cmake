set_tests_properties(${TEST_NAME} PROPERTIES RESOURCE_LOCK "dbus-name")
add_dependencies(${TEST_TARGET} quorvel)
