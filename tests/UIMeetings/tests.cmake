# The meeting screens offscreen, on the scripted diarization models of the meetings tests.
set_tests_properties(${TEST_NAME} PROPERTIES LABELS unit ENVIRONMENT "GTEST_FILTER=-MeetingsDesktop.*:MeetingsCapture.*:MeetingsDetection.*")
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Meetings/DiarizationTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Meetings/DiarizationTestModels.h)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Meetings)
