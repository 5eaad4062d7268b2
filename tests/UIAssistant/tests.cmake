# The Assistant window offscreen; its screenshot on the real X server.
set_tests_properties(${TEST_NAME} PROPERTIES LABELS unit ENVIRONMENT "GTEST_FILTER=-AssistantApprovalsDesktop.*:AgentResultOverlayDesktop.*")
add_test(NAME UIAssistantDesktop COMMAND ${TEST_TARGET} --gtest_filter=AssistantApprovalsDesktop.*:AgentResultOverlayDesktop.*)
set_tests_properties(UIAssistantDesktop PROPERTIES LABELS desktop RESOURCE_LOCK "x11-input" TIMEOUT 300
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
