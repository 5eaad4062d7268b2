# The document screens offscreen; their screenshots on the real X server.
set_tests_properties(${TEST_NAME} PROPERTIES LABELS unit ENVIRONMENT "GTEST_FILTER=-DocumentScreensDesktop.*")
add_test(NAME UIDocumentsDesktop COMMAND ${TEST_TARGET} --gtest_filter=DocumentScreensDesktop.*)
set_tests_properties(UIDocumentsDesktop PROPERTIES LABELS desktop QUORVEL_SERVICES "display" TIMEOUT 300
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
