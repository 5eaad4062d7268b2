# The benchmark serves its file from the same loopback hub server the tests use.
target_sources(${BENCH_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.cpp ${CMAKE_SOURCE_DIR}/tests/Models/HubTestServer.h)
target_include_directories(${BENCH_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/tests/Models)
