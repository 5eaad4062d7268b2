# The Debian package built from this build, installed with dpkg in a mount namespace of its own
# (the system's folders under overlays that end with the test), run from the installed files on
# a desktop and a session bus of its own, and purged (installed-package.sh). It shares only the
# sound server, on a null sink of its own.
get_filename_component(QUORVEL_RUNTIME_CACHE ${QUORVEL_LLAMA_PREFIX} DIRECTORY)
add_test(NAME Package COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/installed-package.sh ${CMAKE_BINARY_DIR} ${QUORVEL_RUNTIME_CACHE})
set_tests_properties(Package PROPERTIES TIMEOUT 900 LABELS e2e)
# The processor the runtimes were built for: the cache's own builds are this CPU's, a package
# build takes only runtimes built for x86-64-v3 (cmake/RuntimeLevel.cmake).
add_test(NAME PackageRuntimeLevel COMMAND ${CMAKE_COMMAND} -DDEPS=${QUORVEL_DEPS_FILE} -DSOURCE=${CMAKE_SOURCE_DIR}
                                          -P ${CMAKE_CURRENT_LIST_DIR}/runtime-level.cmake)
set_tests_properties(PackageRuntimeLevel PROPERTIES TIMEOUT 60 LABELS unit)
# The same package installed by apt into a clean Debian 12 root (kept under ~/.cache/quorvel once
# made), used there by a normal user: a dictation with no model, the first start's setup, a
# meeting recorded and processed (first with libavformat59 missing), the diagram page, reading
# aloud started by D-Bus activation, an upgrade and a purge (clean-root.sh).
get_filename_component(QUORVEL_CACHE ${QUORVEL_RUNTIME_CACHE} DIRECTORY)
add_test(NAME PackageCleanRoot COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/clean-root.sh ${CMAKE_BINARY_DIR} ${QUORVEL_CACHE})
set_tests_properties(PackageCleanRoot PROPERTIES TIMEOUT 900 LABELS e2e)
