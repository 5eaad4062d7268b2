# The voice tabs offscreen; their audio against the null sink of a test session of its own, and
# their screenshots on the real X server of another.
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-VoiceTabsAudio.*:VoiceTabsScreenshots.*" LABELS "unit")
add_test(NAME VoiceTabsAudio COMMAND ${TEST_TARGET} --gtest_filter=VoiceTabsAudio.*)
set_tests_properties(VoiceTabsAudio PROPERTIES QUORVEL_SERVICES "microphone" TIMEOUT 600 LABELS "audio")
add_test(NAME VoiceTabsScreenshots COMMAND ${TEST_TARGET} --gtest_filter=VoiceTabsScreenshots.*)
set_tests_properties(VoiceTabsScreenshots PROPERTIES QUORVEL_SERVICES "display" TIMEOUT 300 LABELS "desktop"
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb;PULSE_SINK=quorvel-voice-tab-shots-no-speakers")
# A Kokoro voice reads and exports with the tiny Kokoro model of the speech tests; the sink
# recorder and the speech comparison are theirs too.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Speech/KokoroTestModel.cpp ${CMAKE_SOURCE_DIR}/tests/Speech/KokoroTestModel.h)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Speech ${CMAKE_SOURCE_DIR}/tests/App)
