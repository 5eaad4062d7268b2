# The runtimes' own tools, the benchmarks' GGUF model and the speech bench's Whisper model.
get_filename_component(speech_bench_models ${QUORVEL_WHISPER_PREFIX} DIRECTORY)
target_compile_definitions(${BENCH_TARGET} PRIVATE
  QUORVEL_LLAMA_TOOLS_DIR="${QUORVEL_LLAMA_TOOLS_DIR}"
  QUORVEL_BENCH_MODEL_DIR="${QUORVEL_LLAMA_PREFIX}/bench-models"
  QUORVEL_WHISPER_TOOLS="${QUORVEL_WHISPER_TOOLS}"
  QUORVEL_SPEECH_BENCH_MODELS="${speech_bench_models}/speech-bench-models-v2"
  QUORVEL_SPEECH_MODEL_MAKER="${CMAKE_SOURCE_DIR}/tests/fixtures/speech/make_models.py")
add_dependencies(${BENCH_TARGET} quorvel-test-llama-gguf)
