# llama.cpp (libllama + ggml), built by scripts/runtimes/llama.sh into the runtime cache.
if(NOT QUORVEL_LLAMA_PREFIX)
  message(FATAL_ERROR "llama.cpp runtime not set up: run scripts/setup first")
endif()
find_package(llama REQUIRED CONFIG PATHS ${QUORVEL_LLAMA_PREFIX} NO_DEFAULT_PATH)
quorvel_target_of(Models lib)
# Not linked: stubs of its functions load it (and ggml with it) the first time one is called, so
# a program that runs no language model never loads it (cmake/LazyLibrary.cmake).
quorvel_lazy_library(quorvel_lazy_llama libllama.so.0 ${QUORVEL_LLAMA_PREFIX}/lib/libllama.so.0)
quorvel_lazy_library(quorvel_lazy_ggml libggml.so.0 ${QUORVEL_LLAMA_PREFIX}/lib/libggml.so.0)
quorvel_lazy_library(quorvel_lazy_ggml_base libggml-base.so.0 ${QUORVEL_LLAMA_PREFIX}/lib/libggml-base.so.0)
target_include_directories(${lib} PUBLIC $<TARGET_PROPERTY:llama,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(${lib} PUBLIC quorvel_lazy_llama quorvel_lazy_ggml quorvel_lazy_ggml_base)
# Programs built here find libllama/libggml in the cache without LD_LIBRARY_PATH; installed ones
# find them beside the app's other private libraries (cmake/Install.cmake), never in the cache.
set(CMAKE_BUILD_RPATH ${CMAKE_BUILD_RPATH} ${QUORVEL_LLAMA_PREFIX}/lib)
