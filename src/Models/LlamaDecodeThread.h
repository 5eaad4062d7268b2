#pragma once
// Every llama.cpp decode of the process runs on one thread of its own.
//
// llama.cpp's CPU back end here is built with OpenMP, which gives each thread that starts a
// parallel computation a team of worker threads of its own, kept while that thread lives. The
// model is loaded (and warmed up) on one pool thread and generates on others, so a process soon
// held several teams; once the runtime manages more threads than the process has cores it stops
// spinning at the hundreds of barriers of each decode and sleeps at every one, and decodes took
// ten times as long from the third request on. One decoding thread keeps one team, as llama.cpp's
// own tools have.

struct llama_context;
struct llama_batch;

#include <cstdint>
#include <functional>

namespace LlamaDecodeThread {

/// The cores this process may run on (its affinity mask).
int activeCores();

/// llama_decode(context, batch) on the decoding thread; the caller waits for its result.
int32_t decode(llama_context* context, const llama_batch& batch);

/// Runs `step` on the decoding thread until it returns false, the caller waiting (an exception
/// it throws ends the steps and is thrown again in the caller). Its decodes then need no
/// hand-off to the thread and back, two wake-ups a token: a generation's token loop runs there,
/// a token a step. Between two steps the decodes and steps of other callers take their turn.
void runSteps(const std::function<bool()>& step);

}
