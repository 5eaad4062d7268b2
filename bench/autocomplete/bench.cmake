target_compile_definitions(${BENCH_TARGET} PRIVATE
  QUORVEL_LLAMA_TOOLS_DIR="${QUORVEL_LLAMA_TOOLS_DIR}"
  QUORVEL_BENCH_MODEL_DIR="${QUORVEL_LLAMA_PREFIX}/bench-models")
add_dependencies(${BENCH_TARGET} quorvel-test-llama-gguf)
# The engine, the panel and the runtime: the autocomplete layer and those below it.
quorvel_target_of(AutoComplete BENCH_LINK)
# The other app the user types in, as the desktop tests use it.
add_dependencies(${BENCH_TARGET} quorvel-test-another-app)
