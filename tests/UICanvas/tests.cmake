# The canvas screens offscreen on a test world with the real document reader; their screenshots
# on the real X server.
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-UICanvasDesktop.*")
add_test(NAME UICanvasDesktop COMMAND ${TEST_TARGET} --gtest_filter=UICanvasDesktop.*)
set_tests_properties(UICanvasDesktop PROPERTIES LABELS desktop QUORVEL_SERVICES "display" TIMEOUT 300 ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
