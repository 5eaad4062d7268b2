# The desktop test starts windows that take the focus: it runs apart, holding the X input lock.
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-AppStateDesktop.*")
add_test(NAME AppStateDesktop COMMAND ${TEST_TARGET} --gtest_filter=AppStateDesktop.*)
set_tests_properties(AppStateDesktop PROPERTIES RESOURCE_LOCK "x11-input" TIMEOUT 300)
