# The setup script run twice at once against a temporary runtime cache, with small stand-in
# runtime scripts (the real runtimes take minutes to build).
add_test(NAME SetupRunsInParallel COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/setup-in-parallel.sh)
set_tests_properties(SetupRunsInParallel PROPERTIES TIMEOUT 120 LABELS unit)
