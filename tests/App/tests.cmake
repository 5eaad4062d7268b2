# The desktop tests start windows that take the focus: they run apart, holding the X input lock.
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-AppStateDesktop.*:ShellDesktop.*")
add_test(NAME AppStateDesktop COMMAND ${TEST_TARGET} --gtest_filter=AppStateDesktop.*)
set_tests_properties(AppStateDesktop PROPERTIES RESOURCE_LOCK "x11-input" TIMEOUT 300)
# Floating panels, the app menu without a tray host and the screenshots, on the real X server.
add_test(NAME ShellDesktop COMMAND ${TEST_TARGET} --gtest_filter=ShellDesktop.*)
set_tests_properties(ShellDesktop PROPERTIES RESOURCE_LOCK "x11-input" ENVIRONMENT "QUORVEL_TEST_QPA=xcb" TIMEOUT 300)
