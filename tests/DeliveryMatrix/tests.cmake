# The delivery matrix: the real app dictating into real apps on the test display, with the
# keyboard, the clipboard, the microphone and the app's bus name to itself.
target_compile_definitions(${TEST_TARGET} PRIVATE QUORVEL_DELIVERY_MATRIX_DIR="${CMAKE_SOURCE_DIR}/tests/DeliveryMatrix")
add_dependencies(${TEST_TARGET} quorvel quorvel-test-another-app)
# The X11 rows, an entry for each family of apps (a session of its own each, so they run beside
# one another and beside other tests instead of one after the other in a single session); each
# group's rows still start with its own app's first dictation after launch.
set(DELIVERY_MATRIX_X11_FAMILIES
  "Qt:Qt:QtToggleKey:QtWindowShown"
  "Gtk:Gtk3:Gtk4"
  "Editors:Mousepad"
  "Browsers:Firefox:Chromium"
  "ChromiumFromTheMenu:ChromiumFromTheMenu"
  "Terminals:Xterm:Urxvt:Vte")
set(DELIVERY_MATRIX_X11_ALL "")
foreach(family ${DELIVERY_MATRIX_X11_FAMILIES})
  string(REPLACE ":" ";" family ${family})
  list(POP_FRONT family label)
  list(TRANSFORM family PREPEND "X11/DeliveryMatrix.EveryRowLandsWholeOnceAndInPlace/")
  list(JOIN family ":" filter)
  list(APPEND DELIVERY_MATRIX_X11_ALL ${filter})
  add_test(NAME DeliveryMatrix.X11${label} COMMAND ${TEST_TARGET} --gtest_filter=${filter})
  set_tests_properties(DeliveryMatrix.X11${label} PROPERTIES TIMEOUT 600 LABELS e2e
    QUORVEL_SERVICES "bus;display;clipboard;microphone"
    ENVIRONMENT "PULSE_SINK=quorvel-delivery-matrix-no-speakers")
endforeach()
# A group added to groups() in Rows.h is named in a family above. The entry of
# the program itself runs the rest: the watchers' own test (an X server of its own), and the
# others, which skip outside their own entry's session.
list(JOIN DELIVERY_MATRIX_X11_ALL ":" DELIVERY_MATRIX_X11_ALL)
set_tests_properties(${TEST_NAME} PROPERTIES TIMEOUT 120 LABELS e2e
  ENVIRONMENT "GTEST_FILTER=-${DELIVERY_MATRIX_X11_ALL}:X11/DeliveryMatrixRhythm.*")
# The rhythm rows: dictations in quick succession (the next press while the last one is still
# recognised, typed or pasted), in sessions of their own like the families above, one for each
# family of apps (the families in RhythmRowsTest.cpp are each named here).
foreach(family "Qt:Qt:Gtk3" "Editors:Mousepad" "Browsers:Firefox" "Terminals:Xterm")
  string(REPLACE ":" ";" family ${family})
  list(POP_FRONT family label)
  list(TRANSFORM family PREPEND "X11/DeliveryMatrixRhythm.*/")
  list(TRANSFORM family APPEND "_*")
  list(JOIN family ":" filter)
  add_test(NAME DeliveryMatrix.X11Rhythm${label} COMMAND ${TEST_TARGET} --gtest_filter=${filter})
  set_tests_properties(DeliveryMatrix.X11Rhythm${label} PROPERTIES TIMEOUT 600 LABELS e2e
    QUORVEL_SERVICES "bus;display;clipboard;microphone"
    ENVIRONMENT "PULSE_SINK=quorvel-delivery-matrix-no-speakers")
endforeach()
# A dictation started in one of the app's own text fields goes into it (a session of its own: the
# app's window is shown and has the focus).
add_test(NAME DeliveryMatrix.X11OwnField COMMAND ${TEST_TARGET} --gtest_filter=DeliveryMatrixOwnField.*)
set_tests_properties(DeliveryMatrix.X11OwnField PROPERTIES TIMEOUT 300 LABELS e2e
  QUORVEL_SERVICES "bus;display;clipboard;microphone"
  ENVIRONMENT "PULSE_SINK=quorvel-delivery-matrix-no-speakers;QUORVEL_MATRIX_OWN_FIELD=1")
# The same app on a display without a window manager: the focused window gets the text.
add_test(NAME DeliveryMatrix.NoWindowManager COMMAND ${TEST_TARGET} --gtest_filter=DeliveryMatrixNoWindowManager.*)
set_tests_properties(DeliveryMatrix.NoWindowManager PROPERTIES TIMEOUT 300 LABELS e2e
  QUORVEL_SERVICES "bus;display;clipboard;microphone"
  ENVIRONMENT "PULSE_SINK=quorvel-delivery-matrix-no-speakers;QUORVEL_SERVICES_WINDOW_MANAGER=none")
# The delivery bench (bench/delivery/run) runs from this program; it records its figures the way
# every bench does.
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
# The Wayland rows: the same app and speech on each headless compositor (scripts/wayland-session
# starts it with its own bus and portals), with the microphone to themselves.
foreach(desktop Sway:sway KWin:kwin Mutter:mutter)
  string(REPLACE ":" ";" desktop ${desktop})
  list(GET desktop 0 label)
  list(GET desktop 1 compositor)
  add_test(NAME DeliveryMatrix.Wayland${label}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session ${compositor} $<TARGET_FILE:${TEST_TARGET}> --gtest_filter=DeliveryMatrixWayland.*)
  set_tests_properties(DeliveryMatrix.Wayland${label} PROPERTIES TIMEOUT 600 LABELS e2e QUORVEL_SERVICES "microphone"
    ENVIRONMENT "PULSE_SINK=quorvel-delivery-matrix-no-speakers")
  # The rhythm rows (the next press during recognition, the key held through delivery, the
  # window closed before it), in a session of their own beside the rows above.
  add_test(NAME DeliveryMatrix.WaylandRhythm${label}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session ${compositor} $<TARGET_FILE:${TEST_TARGET}> --gtest_filter=DeliveryMatrixWaylandRhythm.*)
  set_tests_properties(DeliveryMatrix.WaylandRhythm${label} PROPERTIES TIMEOUT 300 LABELS e2e QUORVEL_SERVICES "microphone"
    ENVIRONMENT "PULSE_SINK=quorvel-delivery-matrix-no-speakers")
endforeach()
# A dictation started in one of the app's own text fields on sway goes into it (its main window
# shown and focused, as on X11).
add_test(NAME DeliveryMatrix.WaylandSwayOwnField
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session sway $<TARGET_FILE:${TEST_TARGET}> --gtest_filter=DeliveryMatrixWaylandOwnField.*)
set_tests_properties(DeliveryMatrix.WaylandSwayOwnField PROPERTIES TIMEOUT 300 LABELS e2e QUORVEL_SERVICES "microphone"
  ENVIRONMENT "PULSE_SINK=quorvel-delivery-matrix-no-speakers")
# sway with its IPC out of the app's reach (no SWAYSOCK), as a wlroots compositor without it: the
# app in front comes from the compositor's window list.
add_test(NAME DeliveryMatrix.WaylandSwayWithoutIpc
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session sway $<TARGET_FILE:${TEST_TARGET}> --gtest_filter=DeliveryMatrixWaylandWithoutIpc.*)
set_tests_properties(DeliveryMatrix.WaylandSwayWithoutIpc PROPERTIES TIMEOUT 300 LABELS e2e QUORVEL_SERVICES "microphone"
  ENVIRONMENT "PULSE_SINK=quorvel-delivery-matrix-no-speakers")
# KDE Plasma where no key of the app's reaches other apps (not installed, and no portal backend):
# the dictation waits on the clipboard.
add_test(NAME DeliveryMatrix.WaylandKWinNoKeyRoute
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session kwin $<TARGET_FILE:${TEST_TARGET}> --gtest_filter=DeliveryMatrixWaylandNoKeys.*)
set_tests_properties(DeliveryMatrix.WaylandKWinNoKeyRoute PROPERTIES TIMEOUT 300 LABELS e2e QUORVEL_SERVICES "microphone"
  ENVIRONMENT "PULSE_SINK=quorvel-delivery-matrix-no-speakers;QUORVEL_WAYLAND_PORTALS=none")
