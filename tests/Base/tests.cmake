# The colour-scheme test serves a stand-in desktop portal on the private session bus.
set_tests_properties(${TEST_NAME} PROPERTIES QUORVEL_SERVICES "bus" LABELS unit)
