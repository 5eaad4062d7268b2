// The tiny random GGUF models of the llama tests, for the summary tests.
#include "../Models/LlamaTestModels.cpp"
