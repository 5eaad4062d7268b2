target_link_libraries(${TEST_TARGET} PRIVATE quorvel_relay)
add_dependencies(${TEST_TARGET} quorvel-mcp-server quorvel-test-ws-listener)
set_tests_properties(${TEST_NAME} PROPERTIES LABELS unit)
# The MCP client of the npm registry against the running app: it launches the app (which
# claims the bus name) and reads aloud into the test services' null sink.
if(DEFINED QUORVEL_MCP_SDK_DIR)
  target_compile_definitions(${TEST_TARGET} PRIVATE QUORVEL_MCP_SDK_DIR="${QUORVEL_MCP_SDK_DIR}")
endif()
target_compile_definitions(${TEST_TARGET} PRIVATE QUORVEL_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests/Relay")
add_dependencies(${TEST_TARGET} quorvel)
set(RELAY_INTEROP_TESTS "RelayInterop.*")
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-${RELAY_INTEROP_TESTS}")
add_test(NAME RelayInterop COMMAND ${TEST_TARGET} --gtest_filter=${RELAY_INTEROP_TESTS})
set_tests_properties(RelayInterop PROPERTIES LABELS e2e TIMEOUT 600 QUORVEL_SERVICES "bus;microphone")
