# The setup script run twice at once against a temporary runtime cache, with small stand-in
# runtime scripts (the real runtimes take minutes to build).
add_test(NAME SetupRunsInParallel COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/setup-in-parallel.sh)
set_tests_properties(SetupRunsInParallel PROPERTIES TIMEOUT 120 LABELS unit)
# The benches' and the package's runtime paths kept through a plain setup, each file whole.
add_test(NAME SetupKeepsEachBuildsRuntimePaths COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/setup-kinds.sh)
set_tests_properties(SetupKeepsEachBuildsRuntimePaths PROPERTIES TIMEOUT 120 LABELS unit)
# The package step while another program holds the package manager's lock.
add_test(NAME SetupWaitsForThePackageManager COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/setup-waits-for-package-manager.sh)
set_tests_properties(SetupWaitsForThePackageManager PROPERTIES TIMEOUT 120 LABELS unit)
