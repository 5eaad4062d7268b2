# The desktop tests start windows that take the focus: each runs in a test session of its own.
# Speech that the app state's own read-aloud engine starts goes to a sink that does not exist, so
# it never reaches the null sink the audio tests record from.
set(APP_TEST_SPEECH_SINK "PULSE_SINK=quorvel-app-tests-no-speakers")
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-AppStateDesktop.*:ShellDesktop.*:ImageGeneratorDesktop.*:AppWalk.*;${APP_TEST_SPEECH_SINK}")
add_test(NAME AppStateDesktop COMMAND ${TEST_TARGET} --gtest_filter=AppStateDesktop.*)
set_tests_properties(AppStateDesktop PROPERTIES QUORVEL_SERVICES "display" TIMEOUT 300 LABELS desktop ENVIRONMENT "${APP_TEST_SPEECH_SINK}")
# Floating panels, the app menu without a tray host and the screenshots, on the real X server.
add_test(NAME ShellDesktop COMMAND ${TEST_TARGET} --gtest_filter=ShellDesktop.*)
set_tests_properties(ShellDesktop PROPERTIES QUORVEL_SERVICES "display" ENVIRONMENT "QUORVEL_TEST_QPA=xcb;${APP_TEST_SPEECH_SINK}" TIMEOUT 300 LABELS desktop)
# The speech test models of the dictation tests, for the launch preload and the end-to-end run.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Dictation/SpeechTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Dictation/SpeechTestModels.h)
# The hotkeys' test fixture (recorded key source) for the wiring of the hotkeys.
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Dictation ${CMAKE_SOURCE_DIR}/tests/System)
# A whole dictation from the held hotkey to the text in another app: the real keyboard, the
# clipboard and the microphone of the test services, under xcb.
add_test(NAME DictationEndToEnd COMMAND ${TEST_TARGET} --gtest_filter=DictationEndToEnd.*:DictationModesEndToEnd.*:AgentEndToEnd.*:AgentSelectedTextEndToEnd.*)
set_tests_properties(DictationEndToEnd PROPERTIES TIMEOUT 900 QUORVEL_SERVICES "display;clipboard;microphone" LABELS e2e
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb;QUORVEL_DICTATION_E2E=1")
add_dependencies(${TEST_TARGET} quorvel-test-another-app)
# Agent mode's selected-text requests run on the tiny test models.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.h)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models)
add_dependencies(${TEST_TARGET} quorvel-test-llama-gguf)
# The image generator panel pasting into another app: the X input and the clipboard, under xcb.
add_test(NAME ImageGeneratorDesktop COMMAND ${TEST_TARGET} --gtest_filter=ImageGeneratorDesktop.*)
set_tests_properties(ImageGeneratorDesktop PROPERTIES QUORVEL_SERVICES "display;clipboard" ENVIRONMENT "QUORVEL_TEST_QPA=xcb;${APP_TEST_SPEECH_SINK}" TIMEOUT 120 LABELS desktop)
# Its Insert without a target app with this process a Wayland client, on each compositor the
# app's other windows are closed on (WaylandWindows.*).
foreach(compositor sway kwin)
  add_test(NAME WaylandWindows.imageGenerator.${compositor} COMMAND ${CMAKE_SOURCE_DIR}/scripts/wayland-session ${compositor} $<TARGET_FILE:${TEST_TARGET}>
    --gtest_filter=ImageGeneratorDesktop.InsertWithoutATarget*)
  set_tests_properties(WaylandWindows.imageGenerator.${compositor} PROPERTIES TIMEOUT 300 LABELS desktop
    ENVIRONMENT "QUORVEL_TEST_QPA=wayland;${APP_TEST_SPEECH_SINK}")
endforeach()
# The walks through the whole running app, on the real X server, by area: the main window's
# rows, what the user makes, the menus with the tray and Settings, and the first-run setup. Each
# takes the global hotkeys and its windows take the focus, so each runs on a display of its own
# (and beside the others).
foreach(walk IN ITEMS mainWindow:EveryRowOfTheMainWindow* content:WhatTheUserMakes* menus:EveryMenuTheTray* setup:TheSetupOfAFreshProfile*)
  string(REPLACE ":" ";" walk "${walk}")
  list(GET walk 0 area)
  list(GET walk 1 filter)
  add_test(NAME AppWalk.${area} COMMAND ${TEST_TARGET} --gtest_filter=AppWalk.${filter})
  set_tests_properties(AppWalk.${area} PROPERTIES QUORVEL_SERVICES "display" ENVIRONMENT "QUORVEL_TEST_QPA=xcb;${APP_TEST_SPEECH_SINK}" TIMEOUT 600 LABELS desktop)
endforeach()
# The diagram editor runs in the web host's module, loaded when the walk opens it, as in the app.
quorvel_loads_canvasweb(${TEST_TARGET})
# The walk presses the app's controls over the accessibility bus with a small libatspi script.
target_compile_definitions(${TEST_TARGET} PRIVATE QUORVEL_APP_TESTS_DIR="${CMAKE_SOURCE_DIR}/tests/App")
