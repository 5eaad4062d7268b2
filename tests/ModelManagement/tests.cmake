# The screens download from the loopback model hub of the Models tests; the picker fetches a tiny
# random GGUF made by the llama test helper.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.cpp)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models)
add_dependencies(${TEST_TARGET} quorvel-test-llama-gguf)
set_tests_properties(${TEST_NAME} PROPERTIES LABELS "unit" ENVIRONMENT "GTEST_FILTER=-ModelScreensDesktop.*")
# The screenshots are taken on the real X server.
add_test(NAME ModelScreensDesktop COMMAND ${TEST_TARGET} --gtest_filter=ModelScreensDesktop.*)
set_tests_properties(ModelScreensDesktop PROPERTIES LABELS "desktop" ENVIRONMENT "QUORVEL_TEST_QPA=xcb" TIMEOUT 300)
# Random-weight speech models (Parakeet) for the preload through the sheet.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Dictation/SpeechTestModels.cpp)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Dictation)
