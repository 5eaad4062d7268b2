# The screens offscreen; the screenshots on the real X server, holding the X input lock.
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-UIScreenshots.*" LABELS "unit")
add_test(NAME UIScreenshots COMMAND ${TEST_TARGET} --gtest_filter=UIScreenshots.*)
set_tests_properties(UIScreenshots PROPERTIES RESOURCE_LOCK "x11-input" ENVIRONMENT "QUORVEL_TEST_QPA=xcb" TIMEOUT 300 LABELS "desktop")
