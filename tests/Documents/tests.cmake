# The reading test plays into the test services' null sink and records its monitor, the
# microphone of the other audio tests; pandoc and espeak-ng make reference files.
set_tests_properties(${TEST_NAME} PROPERTIES QUORVEL_SERVICES "microphone" LABELS "audio" TIMEOUT 600)
# A Kokoro voice's export renders with the tiny Kokoro model of the speech tests.
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Speech/KokoroTestModel.cpp ${CMAKE_SOURCE_DIR}/tests/Speech/KokoroTestModel.h)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Speech)
