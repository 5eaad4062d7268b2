# Tests that drive another app's text (XTest, AT-SPI, the real X11 clipboard) and the X11 hotkey
# tests use the real keyboard of the test X server: they run apart from the folder's other tests,
# under xcb, each on a display (and clipboard) of its own.
set(TEXT_TESTS "TextInjection*:TextAccessibility*:ClipboardSnapshot*:CommandMode*:DictationContext*:PermissionsManager*")
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-${TEXT_TESTS}:TextWithoutAtSpi*:HotkeyX11.*:BrowserURLDetectorFirefox.*:BrowserURLDetectorChromium.*:DictationFrontApp.*:FrontAppSwitch.*")
add_test(NAME ${TEST_NAME}.Text COMMAND ${TEST_TARGET} --gtest_filter=${TEXT_TESTS})
set_tests_properties(${TEST_NAME}.Text PROPERTIES TIMEOUT 600 QUORVEL_SERVICES "display;clipboard" LABELS desktop
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
# The tests that hold the X server run on a display of their own.
add_test(NAME ${TEST_NAME}.DictationFrontApp COMMAND ${TEST_TARGET} --gtest_filter=DictationFrontApp.*:FrontAppSwitch.*)
set_tests_properties(${TEST_NAME}.DictationFrontApp PROPERTIES TIMEOUT 300 QUORVEL_SERVICES display LABELS desktop)
# Without a session bus there is no accessibility bus: the PRIMARY selection stands in. The bus
# address that leads nowhere is set inside the test's session, which starts a bus of its own.
add_test(NAME ${TEST_NAME}.TextWithoutAtSpi COMMAND env DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quorvel-no-bus
  $<TARGET_FILE:${TEST_TARGET}> --gtest_filter=TextWithoutAtSpi*)
set_tests_properties(${TEST_NAME}.TextWithoutAtSpi PROPERTIES TIMEOUT 300 QUORVEL_SERVICES "display;clipboard" LABELS desktop
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
add_test(NAME SystemHotkeysX11 COMMAND ${TEST_TARGET} --gtest_filter=HotkeyX11.*)
set_tests_properties(SystemHotkeysX11 PROPERTIES
  QUORVEL_SERVICES display TIMEOUT 300 LABELS desktop
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb;QUORVEL_HOTKEY_X11=1")
# A real browser (Firefox ESR) showing a loopback page: slow to start, and its window takes the focus.
add_test(NAME SystemBrowser COMMAND ${TEST_TARGET} --gtest_filter=BrowserURLDetectorFirefox.*:BrowserURLDetectorChromium.*)
set_tests_properties(SystemBrowser PROPERTIES QUORVEL_SERVICES display TIMEOUT 600 LABELS browser
  ENVIRONMENT "QUORVEL_BROWSER_TEST=1")
# The hotkeys through the GlobalShortcuts portal of a headless KWin (scripts/wayland-session).
add_test(NAME SystemHotkeysWaylandKWin COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session kwin $<TARGET_FILE:${TEST_TARGET}>
  --gtest_filter=HotkeyWaylandPortal.*)
set_tests_properties(SystemHotkeysWaylandKWin PROPERTIES TIMEOUT 300 LABELS desktop)
# The copy key's copy, and its late copy, on a headless KWin, whose clipboard data-control reads.
# (sway refuses a window's copy made with a serial older than the clipboard put back: there the
# late copy never lands.)
add_test(NAME SystemLateCopyWaylandKWin COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session kwin $<TARGET_FILE:${TEST_TARGET}>
  --gtest_filter=TextLateCopyWayland.*:TextCopyWayland.*)
set_tests_properties(SystemLateCopyWaylandKWin PROPERTIES TIMEOUT 300 LABELS desktop)
# The keys' route refused in GNOME's approval dialog, and asked for again, on a headless GNOME.
add_test(NAME SystemInputRouteRefusalWaylandMutter COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session mutter $<TARGET_FILE:${TEST_TARGET}>
  --gtest_filter=InputRouteRefusalWayland.*)
set_tests_properties(SystemInputRouteRefusalWaylandMutter PROPERTIES TIMEOUT 300 LABELS desktop)
