# The session's routes without a compositor; then the routes on each headless compositor, one
# entry per compositor (scripts/wayland-session starts it, with its portals).
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=DesktopSession.*")
add_dependencies(${TEST_TARGET} quorvel-test-another-app)
foreach(compositor sway kwin mutter)
  set(name WaylandRoutes.${compositor})
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session ${compositor} $<TARGET_FILE:${TEST_TARGET}>
    --gtest_filter=WaylandSession.*:WaylandRoutes.*)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS desktop)
endforeach()
# The floating panels' compositor rules, with this process a Wayland client whose panel the
# compositor places (sway's IPC; elsewhere panels show only while the app is active).
add_test(NAME WaylandPanels.sway COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session sway $<TARGET_FILE:${TEST_TARGET}>
  --gtest_filter=WaylandRoutes.Panel*)
set_tests_properties(WaylandPanels.sway PROPERTIES TIMEOUT 300 LABELS desktop ENVIRONMENT "QUORVEL_TEST_QPA=wayland")
