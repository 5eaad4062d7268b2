# The session's routes without a compositor; then the routes on each headless compositor, one
# entry per compositor (scripts/wayland-session starts it, with its portals).
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=DesktopSession.*:WaylandToplevels.*")
add_dependencies(${TEST_TARGET} quorvel-test-another-app quorvel-test-popup-stress)
foreach(compositor sway kwin mutter)
  set(name WaylandRoutes.${compositor})
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session ${compositor} $<TARGET_FILE:${TEST_TARGET}>
    --gtest_filter=WaylandSession.*:WaylandRoutes.*)
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 LABELS desktop)
endforeach()
# KWin with XWayland, as Plasma runs it: an X11 app in front is known from KWin's own view.
set_tests_properties(WaylandRoutes.kwin PROPERTIES ENVIRONMENT "QUORVEL_WAYLAND_XWAYLAND=1")
# The floating panels off the focus, with this process a Wayland client whose panel the
# compositor places (sway's IPC rules, KDE Plasma's shell; on GNOME panels show only while the
# app is active).
foreach(compositor sway kwin)
  add_test(NAME WaylandPanels.${compositor} COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session ${compositor} $<TARGET_FILE:${TEST_TARGET}>
    --gtest_filter=WaylandRoutes.Panel*)
  set_tests_properties(WaylandPanels.${compositor} PROPERTIES TIMEOUT 300 LABELS desktop ENVIRONMENT "QUORVEL_TEST_QPA=wayland")
endforeach()
# The keys' route through a portal slower to start than a call may take: a KDE Plasma session of
# its own, whose portal nothing else has used.
add_test(NAME WaylandPortalStart.kwin COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session kwin $<TARGET_FILE:${TEST_TARGET}>
  --gtest_filter=WaylandPortalStart.*)
set_tests_properties(WaylandPortalStart.kwin PROPERTIES TIMEOUT 300 LABELS desktop)
# The app's ordinary windows and dialogs, with this process a Wayland client.
foreach(compositor sway kwin)
  add_test(NAME WaylandWindows.${compositor} COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session ${compositor} $<TARGET_FILE:${TEST_TARGET}>
    --gtest_filter=WaylandRoutes.Window*)
  set_tests_properties(WaylandWindows.${compositor} PROPERTIES TIMEOUT 300 LABELS desktop ENVIRONMENT "QUORVEL_TEST_QPA=wayland")
endforeach()
# A selection owner of the tests' own speaks data-control (the protocol code the platform
# library generates).
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_BINARY_DIR}/wayland-protocols)
# The toolkit's tooltips shown by the app's own window, with this process a Wayland client.
foreach(compositor sway kwin)
  add_test(NAME WaylandTooltips.${compositor} COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session ${compositor} $<TARGET_FILE:${TEST_TARGET}>
    --gtest_filter=WaylandTooltips.*)
  set_tests_properties(WaylandTooltips.${compositor} PROPERTIES TIMEOUT 300 LABELS desktop ENVIRONMENT "QUORVEL_TEST_QPA=wayland")
endforeach()
# Tooltips shown and gone again and again while they draw, on sway: the toolkit's own aborted
# the app about once in 3,700 hides there (a run of these 2,500 about every other time); each
# tooltip must also go, and the next show.
add_test(NAME WaylandTooltipsGoingWhileTheyDraw.sway COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session sway
  ${CMAKE_SOURCE_DIR}/tests/Wayland/popup_stress.sh $<TARGET_FILE:quorvel-test-popup-stress> tooltip 5 500)
set_tests_properties(WaylandTooltipsGoingWhileTheyDraw.sway PROPERTIES TIMEOUT 300 LABELS desktop)
# GNOME's approval dialog for the app's keys, asked for while a window of this process (a Wayland
# client) has the focus: it comes over that window.
add_test(NAME WaylandPortalParent.mutter COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session mutter $<TARGET_FILE:${TEST_TARGET}>
  --gtest_filter=WaylandPortalParent.*)
set_tests_properties(WaylandPortalParent.mutter PROPERTIES TIMEOUT 300 LABELS desktop ENVIRONMENT "QUORVEL_TEST_QPA=wayland")
# The user's shortcut modifiers as the app in front reports them over the accessibility bus, on
# GNOME's compositor.
add_test(NAME WaylandKeyWatcher.mutter COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session mutter $<TARGET_FILE:${TEST_TARGET}>
  --gtest_filter=WaylandKeyWatcher.*)
set_tests_properties(WaylandKeyWatcher.mutter PROPERTIES TIMEOUT 300 LABELS desktop)
