# The server tests run real loopback servers and clients; the load test opens 1,000
# connections at once and runs apart.
set(SERVER_LOAD_TESTS "WebSocketServerLoad.*")
set_tests_properties(${TEST_NAME} PROPERTIES LABELS unit ENVIRONMENT "GTEST_FILTER=-${SERVER_LOAD_TESTS}")
add_test(NAME ServerLoad COMMAND ${TEST_TARGET} --gtest_filter=${SERVER_LOAD_TESTS})
set_tests_properties(ServerLoad PROPERTIES LABELS unit TIMEOUT 600)
# Recording through the relay, D-Bus and the flags: the test services' PulseAudio and the
# app's bus name.
set(SERVER_RECORDING_TESTS "AgentRecording.*")
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-${SERVER_LOAD_TESTS}:${SERVER_RECORDING_TESTS}")
add_test(NAME ServerRecording COMMAND ${TEST_TARGET} --gtest_filter=${SERVER_RECORDING_TESTS})
set_tests_properties(ServerRecording PROPERTIES LABELS audio TIMEOUT 300 QUORVEL_SERVICES "microphone;bus")
