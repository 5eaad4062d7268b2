set_tests_properties(${TEST_NAME} PROPERTIES QUORVEL_SERVICES "microphone" LABELS audio
  ENVIRONMENT "GTEST_FILTER=-ParakeetWindows.TheMemoryOfARecognitionDoesNotGrowWithTheRecording")
# Half an hour of audio through Parakeet (recordings and files of 1 to 16 minutes, their peaks
# compared), in an entry of its own: the rest of the dictation tests keep their own time limit.
add_test(NAME DictationLongRecordingMemory COMMAND ${TEST_TARGET} --gtest_filter=ParakeetWindows.TheMemoryOfARecognitionDoesNotGrowWithTheRecording)
set_tests_properties(DictationLongRecordingMemory PROPERTIES LABELS unit TIMEOUT 600)
# The loopback model hub of the model-store tests serves the speech models too.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.cpp ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.h)
# The dictation's rewrite runs a tiny random GGUF model of the model tests.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.h)
# The recorder under a CPU load of the test's own: a 20 s signal played into the microphone must
# come back whole.
add_test(NAME DictationCaptureUnderLoad COMMAND ${TEST_TARGET} --gtest_filter=DictationCaptureUnderLoad.*)
set_tests_properties(DictationCaptureUnderLoad PROPERTIES QUORVEL_SERVICES "microphone" LABELS audio TIMEOUT 300
  ENVIRONMENT "QUORVEL_CAPTURE_UNDER_LOAD=1")
