# The notes screens offscreen; their screenshots (with playback) and an in-app dictation on the
# real X server with the test services' sound server.
set_tests_properties(${TEST_NAME} PROPERTIES LABELS unit ENVIRONMENT "GTEST_FILTER=-NotesDesktop.*:NotesDictationEndToEnd.*")
add_test(NAME UINotesDesktop COMMAND ${TEST_TARGET} --gtest_filter=NotesDesktop.*)
set_tests_properties(UINotesDesktop PROPERTIES LABELS desktop QUORVEL_SERVICES "display;microphone" TIMEOUT 300
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
add_test(NAME NotesDictationEndToEnd COMMAND ${TEST_TARGET} --gtest_filter=NotesDictationEndToEnd.*)
set_tests_properties(NotesDictationEndToEnd PROPERTIES TIMEOUT 400 QUORVEL_SERVICES "display;clipboard;microphone" LABELS "audio"
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb;QUORVEL_NOTES_DICTATION_E2E=1")
# flite's voice of the dictation tests.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Dictation/SpeechTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Dictation/SpeechTestModels.h)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Dictation)
