pkg_check_modules(SERVICES_TEST_LIBS REQUIRED IMPORTED_TARGET x11 xi xtst libpulse-simple)
target_link_libraries(${TEST_TARGET} PRIVATE PkgConfig::SERVICES_TEST_LIBS)
set_tests_properties(${TEST_NAME} PROPERTIES RESOURCE_LOCK "x11-input;pulse-mic;dbus-name" LABELS desktop)
