pkg_check_modules(SERVICES_TEST_LIBS REQUIRED IMPORTED_TARGET x11 xi xtst libpulse-simple)
target_link_libraries(${TEST_TARGET} PRIVATE PkgConfig::SERVICES_TEST_LIBS)
set_tests_properties(${TEST_NAME} PROPERTIES QUORVEL_SERVICES "display;microphone;bus" LABELS desktop)
# Two whole test sessions at once, each running the app: nothing of one is seen by the other.
add_test(NAME ServicesSessionsApart COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sessions-apart.sh $<TARGET_FILE:quorvel>)
set_tests_properties(ServicesSessionsApart PROPERTIES TIMEOUT 600 LABELS desktop)
# The session each desktop test gets of its own, nested in the suite's.
add_test(NAME ServicesSessionPerTest COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/session-per-test.sh)
set_tests_properties(ServicesSessionPerTest PROPERTIES TIMEOUT 300 LABELS desktop)
