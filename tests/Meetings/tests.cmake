# The records, stores and capture maths need no services; the recorder tests play into and
# capture from the PulseAudio of the test services, and change its default sink and source
# while they run.
set_tests_properties(${TEST_NAME} PROPERTIES LABELS "unit")
set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-MeetingRecorderTest.*")
add_test(NAME MeetingsCapture COMMAND ${TEST_TARGET} --gtest_filter=MeetingRecorderTest.*)
set_tests_properties(MeetingsCapture PROPERTIES LABELS "audio" RESOURCE_LOCK "pulse-mic" TIMEOUT 300)
