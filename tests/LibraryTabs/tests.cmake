# The tabs offscreen; the desktop cases (the default app, the file manager on the private bus,
# speech into the null sink, the screenshots) each in a test session of its own.
# Speech the tabs start here goes to a sink that does not exist, never to the null sink the audio
# tests record from.
set(LIBRARY_TEST_SPEECH_SINK "PULSE_SINK=quorvel-library-tests-no-speakers")
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-LibraryDesktop.*:LibraryScreenshots.*:LibraryDictationEndToEnd.*;${LIBRARY_TEST_SPEECH_SINK}" LABELS "unit")
# The screenshots on the real X server.
add_test(NAME LibraryScreenshots COMMAND ${TEST_TARGET} --gtest_filter=LibraryScreenshots.*)
set_tests_properties(LibraryScreenshots PROPERTIES QUORVEL_SERVICES "display" ENVIRONMENT "QUORVEL_TEST_QPA=xcb;${LIBRARY_TEST_SPEECH_SINK}" TIMEOUT 300 LABELS "desktop")
# The default application (under xcb, which hands links to xdg-open), the file manager on the
# private bus and speech into the null sink: the display, the bus and the microphone.
add_test(NAME LibraryDesktop COMMAND ${TEST_TARGET} --gtest_filter=LibraryDesktop.*)
set_tests_properties(LibraryDesktop PROPERTIES QUORVEL_SERVICES "display;bus;microphone" ENVIRONMENT "QUORVEL_TEST_QPA=xcb" TIMEOUT 300 LABELS "desktop")
# An entry added in the Dictionary tab changes the next dictation from the Dictation tab: flite's
# speech into the microphone of the test services, under xcb.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Dictation/SpeechTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Dictation/SpeechTestModels.h)
add_test(NAME LibraryDictationEndToEnd COMMAND ${TEST_TARGET} --gtest_filter=LibraryDictationEndToEnd.*)
set_tests_properties(LibraryDictationEndToEnd PROPERTIES TIMEOUT 600 QUORVEL_SERVICES "display;clipboard;microphone" LABELS "audio"
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb;QUORVEL_LIBRARY_DICTATION_E2E=1")
