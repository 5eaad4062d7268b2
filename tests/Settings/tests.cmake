# The Settings window offscreen; the screenshots on the real X server of a session of their own;
# the microphone list against the test services' sound server; gnome-keyring on the private bus.
set_tests_properties(${TEST_NAME} PROPERTIES
  ENVIRONMENT "GTEST_FILTER=-SettingsScreenshots.*:SecretStoreKeyring.*:SecretServicePeer.*:MicrophoneSources.*:PersonalizationAnalysis.RunsOnATinyRandomModel:PermissionsPulse.*:AppearancePortal.*" LABELS "unit")
add_test(NAME SettingsScreenshots COMMAND ${TEST_TARGET} --gtest_filter=SettingsScreenshots.*)
set_tests_properties(SettingsScreenshots PROPERTIES QUORVEL_SERVICES "display" ENVIRONMENT "QUORVEL_TEST_QPA=xcb" TIMEOUT 300 LABELS "desktop")
add_test(NAME SettingsSecretService COMMAND ${TEST_TARGET} --gtest_filter=SecretStoreKeyring.*)
set_tests_properties(SettingsSecretService PROPERTIES QUORVEL_SERVICES "bus" TIMEOUT 120 LABELS "desktop")
# A Secret Service of the test's own that refuses, then is stopped: in a process of its own, so
# libsecret's shared connection to the service starts fresh.
add_test(NAME SettingsSecretServicePeer COMMAND ${TEST_TARGET} --gtest_filter=SecretServicePeer.*)
set_tests_properties(SettingsSecretServicePeer PROPERTIES QUORVEL_SERVICES "bus" TIMEOUT 180 LABELS "desktop")
add_test(NAME SettingsMicrophones COMMAND ${TEST_TARGET} --gtest_filter=MicrophoneSources.*)
set_tests_properties(SettingsMicrophones PROPERTIES QUORVEL_SERVICES "microphone" TIMEOUT 300 LABELS "audio")
# The profile analysis runs a tiny random GGUF model of the model tests.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.h)
# The profile analysis on the tiny model generates its full answer length: slow on a busy machine.
add_test(NAME SettingsProfileModel COMMAND ${TEST_TARGET} --gtest_filter=PersonalizationAnalysis.RunsOnATinyRandomModel)
set_tests_properties(SettingsProfileModel PROPERTIES TIMEOUT 900 LABELS "unit")
# The Hotkeys tab against the real keyboard of the test X server: XTest keys recorded into the
# rows through the app's window and the hotkeys' XInput2 watcher, another client's grab.
# The other client's grab runs in a process of its own: after the other cases in the same
# process its grab is not reported as taken (not understood yet).
add_test(NAME SettingsHotkeysX11 COMMAND ${TEST_TARGET} --gtest_filter=HotkeysX11.*:-HotkeysX11.AnotherClientsGrabShowsAsTaken)
set_tests_properties(SettingsHotkeysX11 PROPERTIES QUORVEL_SERVICES "display" TIMEOUT 300 LABELS "desktop"
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb;QUORVEL_SETTINGS_HOTKEYS_X11=1")
add_test(NAME SettingsHotkeysX11Taken COMMAND ${TEST_TARGET} --gtest_filter=HotkeysX11.AnotherClientsGrabShowsAsTaken)
set_tests_properties(SettingsHotkeysX11Taken PROPERTIES QUORVEL_SERVICES "display" TIMEOUT 300 LABELS "desktop"
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb;QUORVEL_SETTINGS_HOTKEYS_X11=1")
# The microphone row against a sound server the test starts and stops itself; "system"
# appearance against a stand-in settings portal that owns the portal's bus name meanwhile.
add_test(NAME SettingsPermissionsPulse COMMAND ${TEST_TARGET} --gtest_filter=PermissionsPulse.*)
set_tests_properties(SettingsPermissionsPulse PROPERTIES TIMEOUT 300 LABELS "audio")
add_test(NAME SettingsAppearancePortal COMMAND ${TEST_TARGET} --gtest_filter=AppearancePortal.*)
set_tests_properties(SettingsAppearancePortal PROPERTIES QUORVEL_SERVICES "bus" TIMEOUT 120 LABELS "desktop")
# The Hotkeys tab on a headless KWin, a Wayland client of it: the keys its GlobalShortcuts portal
# holds for Quorvel, shown whole at the window's default size and on a 1280x800 screen.
add_test(NAME SettingsHotkeysWaylandKWin COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session kwin $<TARGET_FILE:${TEST_TARGET}>
  --gtest_filter=HotkeysKWin.*)
set_tests_properties(SettingsHotkeysWaylandKWin PROPERTIES TIMEOUT 300 LABELS "desktop" ENVIRONMENT "QUORVEL_TEST_QPA=wayland")
# The Hotkeys tab on a headless mutter, a Wayland client of it: the offer to add the dictation
# toggle to GNOME's custom shortcuts, in GNOME's own settings store; and the Permissions tab there.
add_test(NAME SettingsHotkeysWaylandMutter COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session mutter $<TARGET_FILE:${TEST_TARGET}>
  --gtest_filter=HotkeysGnome.*:PermissionsGnome.*)
set_tests_properties(SettingsHotkeysWaylandMutter PROPERTIES TIMEOUT 300 LABELS "desktop" ENVIRONMENT "QUORVEL_TEST_QPA=wayland")
# The Hotkeys tab on a headless sway, a Wayland client of it: the lines for sway's configuration,
# each taken by the running sway, and what each does.
add_test(NAME SettingsHotkeysWaylandSway COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session sway $<TARGET_FILE:${TEST_TARGET}>
  --gtest_filter=HotkeysSway.*)
set_tests_properties(SettingsHotkeysWaylandSway PROPERTIES TIMEOUT 300 LABELS "desktop" ENVIRONMENT "QUORVEL_TEST_QPA=wayland")
