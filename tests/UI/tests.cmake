# The screens offscreen; the screenshots on the real X server of a session of their own.
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-UIScreenshots.*:UIDictationEndToEnd.*:UISetupWalk.*:UIAgentSheetWalk.*" LABELS "unit")
add_test(NAME UIScreenshots COMMAND ${TEST_TARGET} --gtest_filter=UIScreenshots.*)
set_tests_properties(UIScreenshots PROPERTIES QUORVEL_SERVICES "display" ENVIRONMENT "QUORVEL_TEST_QPA=xcb" TIMEOUT 300 LABELS "desktop")
# The flite voices of the dictation tests.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Dictation/SpeechTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Dictation/SpeechTestModels.h)
# A dictation from the Dictation tab: the microphone of the test services, under xcb.
add_test(NAME UIDictationEndToEnd COMMAND ${TEST_TARGET} --gtest_filter=UIDictationEndToEnd.*)
set_tests_properties(UIDictationEndToEnd PROPERTIES TIMEOUT 600 QUORVEL_SERVICES "display;clipboard;microphone" LABELS "audio"
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb;QUORVEL_UI_DICTATION_E2E=1")
# The setup walked against the loopback model hub of the model tests.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.cpp ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.h)
add_test(NAME UISetupWalk COMMAND ${TEST_TARGET} --gtest_filter=UISetupWalk.*)
set_tests_properties(UISetupWalk PROPERTIES TIMEOUT 400 QUORVEL_SERVICES "display;clipboard;microphone" LABELS "e2e"
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb;QUORVEL_UI_SETUP_WALK=1")
# The Agent Mode question with real downloads of a tiny GGUF from the loopback hub.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.h)
add_test(NAME UIAgentSheetWalk COMMAND ${TEST_TARGET} --gtest_filter=UIAgentSheetWalk.*)
# The first agent press opens the sheet only when no other app has the X focus: a display of its
# own keeps the windows of other tests from taking it.
set_tests_properties(UIAgentSheetWalk PROPERTIES TIMEOUT 400 QUORVEL_SERVICES "microphone;display" LABELS "e2e"
  ENVIRONMENT "QUORVEL_UI_AGENT_WALK=1")
# Two flite voices and the pitch models that tell them apart, for the speakers of a dictation.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Meetings/DiarizationTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Meetings/DiarizationTestModels.h)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Meetings)
