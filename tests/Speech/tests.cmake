# The system-voice audio tests play into the test services' null sink and record its monitor,
# the microphone of the other audio tests.
set_tests_properties(${TEST_NAME} PROPERTIES RESOURCE_LOCK "pulse-mic" LABELS "audio" TIMEOUT 300)
