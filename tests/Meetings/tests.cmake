# The records, stores and capture maths need no services; the recorder tests play into and
# capture from the PulseAudio of the test services, and change its default sink and source
# while they run.
set_tests_properties(${TEST_NAME} PROPERTIES LABELS "unit")
set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-MeetingRecorderTest.*:SummaryGenerationTest.*")
add_test(NAME MeetingsCapture COMMAND ${TEST_TARGET} --gtest_filter=MeetingRecorderTest.*)
set_tests_properties(MeetingsCapture PROPERTIES LABELS "audio" QUORVEL_SERVICES "microphone" TIMEOUT 300)
# Summaries run a tiny random GGUF model on the CPU: slow when the machine is busy.
add_test(NAME MeetingsSummaries COMMAND ${TEST_TARGET} --gtest_filter=SummaryGenerationTest.*)
set_tests_properties(MeetingsSummaries PROPERTIES LABELS "unit" TIMEOUT 2400)
# The tiny random GGUF models of the llama tests, for the summaries.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.h)
# The loopback model hub of the model tests, for the diarization models' downloads.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.cpp ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.h)
