# The tabs offscreen; the desktop cases (the default app, the file manager on the private bus,
# speech into the null sink, the screenshots) apart, holding the locks of what they use.
# Speech the tabs start here goes to a sink that does not exist, never to the null sink the audio
# tests record from.
set(LIBRARY_TEST_SPEECH_SINK "PULSE_SINK=quorvel-library-tests-no-speakers")
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-LibraryDesktop.*:LibraryScreenshots.*:LibraryDictationEndToEnd.*;${LIBRARY_TEST_SPEECH_SINK}" LABELS "unit")
# The screenshots on the real X server, holding the X input lock.
add_test(NAME LibraryScreenshots COMMAND ${TEST_TARGET} --gtest_filter=LibraryScreenshots.*)
set_tests_properties(LibraryScreenshots PROPERTIES RESOURCE_LOCK "x11-input" ENVIRONMENT "QUORVEL_TEST_QPA=xcb;${LIBRARY_TEST_SPEECH_SINK}" TIMEOUT 300 LABELS "desktop")
