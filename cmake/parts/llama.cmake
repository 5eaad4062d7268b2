# llama.cpp (libllama + ggml), built by scripts/runtimes/llama.sh into the runtime cache.
if(NOT QUORVEL_LLAMA_PREFIX)
  message(FATAL_ERROR "llama.cpp runtime not set up: run scripts/setup first")
endif()
find_package(llama REQUIRED CONFIG PATHS ${QUORVEL_LLAMA_PREFIX} NO_DEFAULT_PATH)
quorvel_target_of(Models lib)
target_link_libraries(${lib} PUBLIC llama)
# Programs find libllama/libggml in the cache without LD_LIBRARY_PATH.
set(CMAKE_BUILD_RPATH ${CMAKE_BUILD_RPATH} ${QUORVEL_LLAMA_PREFIX}/lib)
set(CMAKE_INSTALL_RPATH ${CMAKE_INSTALL_RPATH} ${QUORVEL_LLAMA_PREFIX}/lib)
