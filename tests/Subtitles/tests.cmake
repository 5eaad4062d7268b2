set_tests_properties(${TEST_NAME} PROPERTIES LABELS "unit")
