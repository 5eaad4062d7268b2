# The rewriting tests run the tiny random GGUF models of the model tests.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.h)
