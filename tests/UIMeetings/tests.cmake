# The meeting screens offscreen, on the scripted diarization models of the meetings tests.
set_tests_properties(${TEST_NAME} PROPERTIES LABELS unit ENVIRONMENT "GTEST_FILTER=-MeetingsDesktop.*:MeetingsCapture.*:MeetingsDetection.*")
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Meetings/DiarizationTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Meetings/DiarizationTestModels.h)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Meetings)
# Screenshots on the real X server.
add_test(NAME UIMeetingsDesktop COMMAND ${TEST_TARGET} --gtest_filter=MeetingsDesktop.*)
set_tests_properties(UIMeetingsDesktop PROPERTIES LABELS desktop QUORVEL_SERVICES "display" TIMEOUT 300 ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
# Real capture through the test services' sound server (the recorder sets its default sink and
# source), on the X server for the live panel's screenshot.
add_test(NAME UIMeetingsCapture COMMAND ${TEST_TARGET} --gtest_filter=MeetingsCapture.*)
set_tests_properties(UIMeetingsCapture PROPERTIES LABELS audio QUORVEL_SERVICES "display;microphone" TIMEOUT 900 ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
# A meeting app starting for real, a notification server of the test's own on the private bus.
add_test(NAME UIMeetingsDetection COMMAND ${TEST_TARGET} --gtest_filter=MeetingsDetection.*)
set_tests_properties(UIMeetingsDetection PROPERTIES LABELS audio QUORVEL_SERVICES "microphone;bus" TIMEOUT 600)
