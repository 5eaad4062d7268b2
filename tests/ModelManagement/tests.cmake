# The screens download from the loopback model hub of the Models tests; the picker fetches a tiny
# random GGUF made by the llama test helper.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.cpp)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models)
add_dependencies(${TEST_TARGET} quorvel-test-llama-gguf)
set_tests_properties(${TEST_NAME} PROPERTIES LABELS "unit" ENVIRONMENT "GTEST_FILTER=-ModelScreensDesktop.*:ModelDictationEndToEnd.*")
# The screenshots are taken on the real X server, on a display of their own.
add_test(NAME ModelScreensDesktop COMMAND ${TEST_TARGET} --gtest_filter=ModelScreensDesktop.*)
set_tests_properties(ModelScreensDesktop PROPERTIES LABELS "desktop" QUORVEL_SERVICES "display" ENVIRONMENT "QUORVEL_TEST_QPA=xcb" TIMEOUT 300)
# Random-weight speech models (Parakeet) for the preload through the sheet.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Dictation/SpeechTestModels.cpp)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Dictation)
# A dictation with the model fetched in the Models tab: the real keyboard, clipboard and microphone.
add_test(NAME ModelDictationEndToEnd COMMAND ${TEST_TARGET} --gtest_filter=ModelDictationEndToEnd.*)
set_tests_properties(ModelDictationEndToEnd PROPERTIES LABELS "e2e" TIMEOUT 400 QUORVEL_SERVICES "display;clipboard;microphone"
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb;QUORVEL_MODEL_E2E=1")
