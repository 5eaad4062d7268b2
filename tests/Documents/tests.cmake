# The reading test plays into the test services' null sink and records its monitor, the
# microphone of the other audio tests; pandoc and espeak-ng make reference files.
set_tests_properties(${TEST_NAME} PROPERTIES RESOURCE_LOCK "pulse-mic" LABELS "audio" TIMEOUT 600)
