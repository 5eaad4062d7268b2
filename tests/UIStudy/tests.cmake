# The study screens offscreen on a scripted service; their screenshots on the real X server;
# the real generation path on a tiny random model, apart: it runs the whole token limit, on two
# processors (the runtime takes a thread per processor, and on a busy machine eight threads of
# a tiny model spend their time waiting for each other): the first two of the cores the run was
# given, never cores of its own choosing, so a run pinned to some cores stays on them.
set_tests_properties(${TEST_NAME} PROPERTIES ENVIRONMENT "GTEST_FILTER=-UIStudyDesktop.*:StudyModel.*")
add_test(NAME UIStudyDesktop COMMAND ${TEST_TARGET} --gtest_filter=UIStudyDesktop.*)
set_tests_properties(UIStudyDesktop PROPERTIES LABELS desktop QUORVEL_SERVICES "display" TIMEOUT 300 ENVIRONMENT "QUORVEL_TEST_QPA=xcb")
add_test(NAME StudyModel COMMAND /usr/bin/python3 -c "import os, sys; os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:2]); os.execv(sys.argv[1], sys.argv[1:])"
         $<TARGET_FILE:${TEST_TARGET}> --gtest_filter=StudyModel.*)
set_tests_properties(StudyModel PROPERTIES LABELS e2e TIMEOUT 900)
target_sources(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.cpp ${CMAKE_SOURCE_DIR}/tests/Models/LlamaTestModels.h)
target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models)
add_dependencies(${TEST_TARGET} quorvel-test-llama-gguf)
