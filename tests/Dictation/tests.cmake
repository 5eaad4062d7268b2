set_tests_properties(${TEST_NAME} PROPERTIES RESOURCE_LOCK "pulse-mic")
# The loopback model hub of the model-store tests serves the speech models too.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.cpp ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.h)
# A whole dictation from the held hotkey to the text in another app: the real keyboard, the
# clipboard and the microphone of the test services, under xcb.
add_test(NAME DictationEndToEnd COMMAND ${TEST_TARGET} --gtest_filter=DictationEndToEnd.*)
set_tests_properties(DictationEndToEnd PROPERTIES TIMEOUT 400 RESOURCE_LOCK "x11-input;clipboard;pulse-mic"
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb;QUORVEL_DICTATION_E2E=1")
