# The GGUF writer links ggml (from the llama.cpp runtime) and knows where the tokenizer files are.
target_link_libraries(quorvel-test-llama-gguf PRIVATE llama)
target_compile_definitions(quorvel-test-llama-gguf PRIVATE QUORVEL_LLAMA_VOCAB_DIR="${QUORVEL_LLAMA_VOCAB_DIR}")
