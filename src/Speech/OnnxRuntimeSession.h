#pragma once
// The one ONNX Runtime environment of the process for the models that run on it here (speech
// synthesis, voice activity, speaker diarization): the API is set up once, on first use.

#ifndef ORT_API_MANUAL_INIT
#define ORT_API_MANUAL_INIT
#endif
#include <onnxruntime_cxx_api.h>

namespace OnnxRuntimeSession {
/// Keeps ONNX Runtime from keeping its usage records in a file of its own (a database under
/// ~/.cache/Microsoft that every environment creation writes): the app writes nothing outside
/// its folders. Takes effect for environments made after it; the app calls it first thing in
/// main, while it has a single thread, and every environment made here calls it again first.
void preventUsageFiles();
/// Sets the API up (once); false when the library offers no API of the version built against.
bool init();
/// The shared environment; call init() first.
Ort::Env& env();
}
