#pragma once
// ONNX Runtime's C++ API set up once for the process (the library is loaded at run time and
// its API version checked). Include after defining ORT_API_MANUAL_INIT and onnxruntime_cxx_api.h.

namespace OnnxSupport {
/// True when the runtime's API of our headers' version is available; initialises it once.
bool ensureInitialized();
}
