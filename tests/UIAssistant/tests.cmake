# The Assistant window offscreen; its screenshot on the real X server.
set_tests_properties(${TEST_NAME} PROPERTIES LABELS unit ENVIRONMENT "GTEST_FILTER=-AssistantApprovalsDesktop.*:AgentResultOverlayDesktop.*:SelectionPopupDesktop.*:JournalWindowWorld.Screenshots*:JournalExclusionsDesktop.*")
add_test(NAME UIAssistantDesktop COMMAND ${TEST_TARGET} --gtest_filter=AssistantApprovalsDesktop.*:AgentResultOverlayDesktop.*:JournalExclusionsDesktop.*)
set_tests_properties(UIAssistantDesktop PROPERTIES LABELS desktop QUORVEL_SERVICES "display" TIMEOUT 300
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
# The selection popup's walk: the real shortcut grab, the helper app, AT-SPI and the clipboard.
add_test(NAME UIAssistantSelectionDesktop COMMAND ${TEST_TARGET} --gtest_filter=SelectionPopupDesktop.*)
set_tests_properties(UIAssistantSelectionDesktop PROPERTIES LABELS desktop QUORVEL_SERVICES "display;clipboard" TIMEOUT 300
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
add_test(NAME UIAssistantJournalScreens COMMAND ${TEST_TARGET} --gtest_filter=JournalWindowWorld.Screenshots*)
set_tests_properties(UIAssistantJournalScreens PROPERTIES LABELS desktop QUORVEL_SERVICES "display" TIMEOUT 300
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
