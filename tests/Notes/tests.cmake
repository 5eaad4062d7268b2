# The notes' rules, store, exports, recorder and transcription need no services; the audio
# tests play into the test services' sound server and record from it, holding the microphone.
set_tests_properties(${TEST_NAME} PROPERTIES LABELS "unit" ENVIRONMENT "GTEST_FILTER=-NotesAudio.*")
add_test(NAME NotesAudio COMMAND ${TEST_TARGET} --gtest_filter=NotesAudio.*)
set_tests_properties(NotesAudio PROPERTIES LABELS "audio" QUORVEL_SERVICES "microphone" TIMEOUT 600)
# The recorder under a CPU load of the test's own: a 20 s signal played into the microphone must
# come back whole, up to its end although the recording stops as soon as the player has ended.
add_test(NAME NotesCaptureUnderLoad COMMAND ${TEST_TARGET} --gtest_filter=NotesCaptureUnderLoad.*)
set_tests_properties(NotesCaptureUnderLoad PROPERTIES LABELS "audio" QUORVEL_SERVICES "microphone" TIMEOUT 300
  ENVIRONMENT "QUORVEL_CAPTURE_UNDER_LOAD=1")
# flite's voice and the random Parakeet model of the dictation tests, their played signal and its
# check; the loopback model hub.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Dictation/SpeechTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Dictation/SpeechTestModels.h
  ${CMAKE_SOURCE_DIR}/tests/Dictation/CapturedSignal.cpp ${CMAKE_SOURCE_DIR}/tests/Dictation/CapturedSignal.h
  ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.cpp ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.h)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Dictation)
