set_tests_properties(${TEST_NAME} PROPERTIES RESOURCE_LOCK "pulse-mic" ENVIRONMENT "GTEST_FILTER=-Workspace.*" LABELS audio)
# The workspace tests start windows that take the focus: they run apart, holding the X input lock.
add_test(NAME PlatformWorkspace COMMAND ${TEST_TARGET} --gtest_filter=Workspace.*)
set_tests_properties(PlatformWorkspace PROPERTIES RESOURCE_LOCK "x11-input" TIMEOUT 300 LABELS desktop)
