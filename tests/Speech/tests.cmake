# The system-voice audio tests play into the test services' null sink and record its monitor,
# the microphone of the other audio tests.
set_tests_properties(${TEST_NAME} PROPERTIES QUORVEL_SERVICES "microphone" LABELS "audio" TIMEOUT 300)
# The loopback model hub of the model-store tests serves Qwen3's merges.txt.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.cpp ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.h)
