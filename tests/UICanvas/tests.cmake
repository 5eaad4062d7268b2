# The canvas screens offscreen on a test world with the real document reader; their screenshots
# on the real X server.
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-UICanvasDesktop.*")
add_test(NAME UICanvasDesktop COMMAND ${TEST_TARGET} --gtest_filter=UICanvasDesktop.*)
set_tests_properties(UICanvasDesktop PROPERTIES LABELS desktop RESOURCE_LOCK "x11-input" TIMEOUT 300 ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
