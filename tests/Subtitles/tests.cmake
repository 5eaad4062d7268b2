# Projects, exports, the generator and the live engine's logic need no services; the live
# capture test plays into the test services' sound server and records its output's monitor.
set_tests_properties(${TEST_NAME} PROPERTIES LABELS "unit")
set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-LiveCapture.*")
add_test(NAME SubtitlesLiveCapture COMMAND ${TEST_TARGET} --gtest_filter=LiveCapture.*)
set_tests_properties(SubtitlesLiveCapture PROPERTIES LABELS "audio" QUORVEL_SERVICES "microphone" TIMEOUT 300)
# The generator runs Parakeet on the random-weight model of the dictation tests.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Dictation/SpeechTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Dictation/SpeechTestModels.h)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Dictation)
