# The recorder tests play into and capture from the PulseAudio of the test services.
set_tests_properties(${TEST_NAME} PROPERTIES LABELS "unit;audio" RESOURCE_LOCK "pulse-mic")
