# The study records, the generation service on fixed answers and the Anki packages run anywhere.
# The package checks read each package with Python's zipfile and sqlite3 and, with the copy that
# scripts/setup fetched from the npm registry, with anki-reader under Node.
if(DEFINED QUORVEL_ANKI_READER_DIR)
  target_compile_definitions(${TEST_TARGET} PRIVATE QUORVEL_ANKI_READER_DIR="${QUORVEL_ANKI_READER_DIR}")
endif()
target_compile_definitions(${TEST_TARGET} PRIVATE QUORVEL_STUDY_TEST_DIR="${CMAKE_SOURCE_DIR}/tests/Study")
