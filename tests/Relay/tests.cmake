set_tests_properties(${TEST_NAME} PROPERTIES LABELS unit)
add_dependencies(${TEST_TARGET} quorvel-mcp-server)
