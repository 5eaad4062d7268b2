# The autocomplete rules and the generator on tiny GGUF models run anywhere; the tests that
# type into "another app" through XTest and read it over AT-SPI hold the keyboard.
set(AUTOCOMPLETE_DESKTOP_TESTS "AutoCompleteDesktop*")
set_tests_properties(${TEST_NAME} PROPERTIES LABELS unit ENVIRONMENT "GTEST_FILTER=-${AUTOCOMPLETE_DESKTOP_TESTS}")
add_test(NAME ${TEST_NAME}.Desktop COMMAND ${TEST_TARGET} --gtest_filter=${AUTOCOMPLETE_DESKTOP_TESTS})
set_tests_properties(${TEST_NAME}.Desktop PROPERTIES TIMEOUT 600 LABELS desktop QUORVEL_SERVICES "display;clipboard"
  ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
# The tiny random GGUF models of the model tests.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.h)
