#pragma once
// The sampler chain of a generation run: repetition penalty over the last 64 accepted tokens,
// top-k, top-p, min-p (when set), temperature, then the seeded draw; for the healing step a
// logit bias on the candidate tokens goes first.
//
// The repetition-penalty stage gives exactly what llama.cpp's penalties stage gives with no
// frequency and no presence penalty, but it only touches the tokens of its window: as the first
// stage of a chain it sees the whole vocabulary in id order, so each penalised token is found by
// its id instead of looking up every one of the ~150,000 candidates. sample() goes further and
// never builds that list.

#include "Models/LlamaModel.h"

#include <cstdint>
#include <vector>

struct llama_context;
struct llama_sampler;
struct llama_vocab;
struct llama_logit_bias;

namespace LlamaSamplerChain {

/// The sampling values of a run (its token count is not the chain's business).
using Settings = LlamaModel::Sampling;

/// The sampling values of a run's parameters.
Settings settingsOf(const LlamaModel::RunParams& params);

/// Tokens the repetition penalty looks back over.
inline constexpr int32_t kPenaltyWindow = 64;

/// The run's chain (performance counters off), or null when llama.cpp cannot create it.
/// `bias` (the healing candidates) becomes the first stage when given.
llama_sampler* make(const Settings& settings, uint32_t seed, const llama_vocab* vocab,
                    const std::vector<llama_logit_bias>* bias = nullptr);

/// Draws the next token from the logits of the context's last decoded token and accepts it
/// into the chain: the same token, and the same chain state, as llama_sampler_sample. For a
/// chain of make() without a bias it finds the top-k best candidates after the penalty in one
/// pass over the logits and runs the rest of the chain on those alone, instead of copying the
/// whole vocabulary into a candidate list and sorting it; when two of them tie (llama.cpp's
/// order among equal logits is its sort's own) and for any other chain it is
/// llama_sampler_sample.
int32_t sample(llama_sampler* chain, llama_context* context);
/// The same on a vocabulary's logits, in id order.
int32_t sample(llama_sampler* chain, const float* logits, int32_t vocab);

/// The repetition-penalty stage alone: `penalty` divides positive logits and multiplies the
/// others of every token accepted in the last `window` tokens. With a window of 0 or a penalty
/// of 1 it changes nothing, like llama.cpp's own stage.
llama_sampler* makeRepeatPenalty(int32_t window, float penalty);

} // namespace LlamaSamplerChain
