# The X11 hotkey tests use the real keyboard of the test X server: their own entry, with the
# x11-input lock and the xcb platform. The plain System entry skips them.
add_test(NAME SystemHotkeysX11 COMMAND ${TEST_TARGET} --gtest_filter=HotkeyX11.*)
set_tests_properties(SystemHotkeysX11 PROPERTIES
  RESOURCE_LOCK x11-input TIMEOUT 300
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb;QUORVEL_HOTKEY_X11=1")
