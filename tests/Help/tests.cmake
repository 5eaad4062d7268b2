# The screens' pictures are taken on the real X server (Xvfb of the test services); the rest
# runs offscreen.
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-HelpScreens.*" LABELS unit)
add_test(NAME HelpScreens COMMAND ${TEST_TARGET} --gtest_filter=HelpScreens.*)
set_tests_properties(HelpScreens PROPERTIES QUORVEL_SERVICES "display" ENVIRONMENT "QUORVEL_TEST_QPA=xcb" TIMEOUT 300 LABELS desktop)
# The program's linked libraries are read for the credits check.
add_dependencies(${TEST_TARGET} quorvel)
target_compile_definitions(${TEST_TARGET} PRIVATE QUORVEL_PROGRAM="$<TARGET_FILE:quorvel>")
# The shortcut reference runs over a HotkeyManager with the recording key source of the hotkey tests.
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/System)
