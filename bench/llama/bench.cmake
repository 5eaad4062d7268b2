target_compile_definitions(${BENCH_TARGET} PRIVATE
  QUORVEL_LLAMA_TOOLS_DIR="${QUORVEL_LLAMA_TOOLS_DIR}"
  QUORVEL_BENCH_MODEL_DIR="${QUORVEL_LLAMA_PREFIX}/bench-models")
add_dependencies(${BENCH_TARGET} quorvel-test-llama-gguf)
# The decode-only ceiling: a bare program of llama.cpp's library alone (decode_ceiling.cxx).
add_executable(bench_llama_ceiling ${CMAKE_CURRENT_LIST_DIR}/decode_ceiling.cxx)
target_link_libraries(bench_llama_ceiling PRIVATE llama)
target_include_directories(bench_llama_ceiling PRIVATE ${CMAKE_SOURCE_DIR}/bench)
set_target_properties(bench_llama_ceiling PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_compile_definitions(${BENCH_TARGET} PRIVATE QUORVEL_LLAMA_CEILING="$<TARGET_FILE:bench_llama_ceiling>")
add_dependencies(${BENCH_TARGET} bench_llama_ceiling)
