// The generation's ceiling: llama.cpp's decodes alone of the very tokens a generation draws, in
// the same context, with nothing between them. A bare program of llama.cpp's C API (no Qt, none
// of our code), in a process of its own as the other reference tools.
//
// It first generates as llama-completion does (the same prompt tokens, sampler stages, settings
// and seed), untimed, which gives the tokens and the text; then it clears the cache and decodes
// the prompt and those tokens again one at a time, back to back, timing each decode to its end
// (llama_synchronize). The second pass must give the very logits of the first at every token.
//
//   bench_llama_ceiling MODEL THREADS CONTEXT BATCH SEED MAX_TOKENS TEMP TOP_K TOP_P MIN_P REPEAT TOKEN...
//
// Prints "rate TOKENS_PER_SECOND DECODES" on the first line, with where its busy threads' time
// went over the second pass (common/ThreadSched.h: busy threads, ms run, waited and the rest,
// interrupt ms of their cores, the cores), then the generated text.
#include "common/ThreadSched.h"

#include <llama.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// FNV-1a over the logits' bytes: the two passes' results compared exactly.
uint64_t digest(const float* logits, int32_t n)
{
    uint64_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(logits);
    for (size_t i = 0; i < size_t(n) * sizeof(float); ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 13) {
        std::fprintf(stderr, "usage: %s MODEL THREADS CONTEXT BATCH SEED MAX_TOKENS TEMP TOP_K TOP_P MIN_P REPEAT TOKEN...\n",
                     argv[0]);
        return 2;
    }
    const char* path = argv[1];
    const int threads = std::atoi(argv[2]);
    const uint32_t contextSize = uint32_t(std::strtoul(argv[3], nullptr, 10));
    const uint32_t batchSize = uint32_t(std::strtoul(argv[4], nullptr, 10));
    const uint32_t seed = uint32_t(std::strtoul(argv[5], nullptr, 10));
    const int maxTokens = std::atoi(argv[6]);
    const float temp = std::strtof(argv[7], nullptr);
    const int topK = std::atoi(argv[8]);
    const float topP = std::strtof(argv[9], nullptr);
    const float minP = std::strtof(argv[10], nullptr);
    const float repeat = std::strtof(argv[11], nullptr);
    std::vector<llama_token> prompt;
    for (int i = 12; i < argc; ++i)
        prompt.push_back(llama_token(std::atoi(argv[i])));

    llama_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    llama_backend_init();
    llama_model* model = llama_model_load_from_file(path, llama_model_default_params());
    if (!model) {
        std::fprintf(stderr, "could not load %s\n", path);
        return 1;
    }
    const llama_vocab* vocab = llama_model_get_vocab(model);
    llama_context_params cp = llama_context_default_params();
    cp.n_ctx = contextSize;
    cp.n_batch = batchSize;
    cp.n_threads = threads;
    cp.n_threads_batch = threads;
    llama_context* ctx = llama_init_from_model(model, cp);
    if (!ctx) {
        std::fprintf(stderr, "could not make a context of %u\n", contextSize);
        return 1;
    }
    const int32_t vocabSize = llama_vocab_n_tokens(vocab);

    // First pass: llama-completion's generation (its stage order and settings), untimed.
    llama_sampler* chain = llama_sampler_chain_init(llama_sampler_chain_default_params());
    llama_sampler_chain_add(chain, llama_sampler_init_penalties(vocabSize, 64, repeat, 0.0f, 0.0f));
    llama_sampler_chain_add(chain, llama_sampler_init_top_k(topK));
    llama_sampler_chain_add(chain, llama_sampler_init_top_p(topP, 0));
    llama_sampler_chain_add(chain, llama_sampler_init_min_p(minP, 0));
    llama_sampler_chain_add(chain, llama_sampler_init_temp_ext(temp, 0.0f, 1.0f));
    llama_sampler_chain_add(chain, llama_sampler_init_dist(seed));
    for (llama_token t : prompt)
        llama_sampler_accept(chain, t);

    std::vector<llama_token> fed = prompt; // every token decoded, in order
    std::vector<uint64_t> firstLogits;
    std::string text;
    std::vector<llama_token> batchTokens = prompt;
    llama_batch batch = llama_batch_get_one(batchTokens.data(), int32_t(batchTokens.size()));
    for (int drawn = 0; drawn < maxTokens; ++drawn) {
        if (llama_decode(ctx, batch) != 0) {
            std::fprintf(stderr, "decode failed\n");
            return 1;
        }
        firstLogits.push_back(digest(llama_get_logits_ith(ctx, -1), vocabSize));
        const llama_token t = llama_sampler_sample(chain, ctx, -1); // accepts it too
        if (llama_vocab_is_eog(vocab, t))
            break;
        char piece[256];
        const int n = llama_token_to_piece(vocab, t, piece, sizeof piece, 0, false);
        if (n > 0)
            text.append(piece, size_t(n));
        if (drawn + 1 == maxTokens)
            break; // the last token drawn is not decoded, as in every generator
        fed.push_back(t);
        batchTokens.assign(1, t);
        batch = llama_batch_get_one(batchTokens.data(), 1);
    }
    llama_sampler_free(chain);

    // Second pass: the same prompt, then the same tokens one at a time, timed decode by decode.
    llama_memory_clear(llama_get_memory(ctx), true);
    batchTokens = prompt;
    batch = llama_batch_get_one(batchTokens.data(), int32_t(batchTokens.size()));
    if (llama_decode(ctx, batch) != 0 || digest(llama_get_logits_ith(ctx, -1), vocabSize) != firstLogits[0]) {
        std::fprintf(stderr, "the prompt's decode differed from the first pass\n");
        return 1;
    }
    double seconds = 0;
    int decodes = 0;
    const ThreadSched::Sample before = ThreadSched::take();
    for (size_t i = prompt.size(); i < fed.size(); ++i) {
        batchTokens.assign(1, fed[i]);
        batch = llama_batch_get_one(batchTokens.data(), 1);
        const auto start = Clock::now();
        const int32_t status = llama_decode(ctx, batch);
        llama_synchronize(ctx);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++decodes;
        if (status != 0 || digest(llama_get_logits_ith(ctx, -1), vocabSize) != firstLogits[i - prompt.size() + 1]) {
            std::fprintf(stderr, "decode %d differed from the first pass\n", decodes);
            return 1;
        }
    }
    const ThreadSched::Span span = ThreadSched::between(before, ThreadSched::take());
    if (decodes == 0) {
        std::fprintf(stderr, "nothing was decoded after the prompt\n");
        return 1;
    }
    std::printf("rate %.4f %d %d %.3f %.3f %.3f %.3f %s\n%s", double(decodes) / seconds, decodes, span.busyThreads, span.runMs,
                span.waitMs, span.restMs, span.interruptMs, span.cpus.empty() ? "-" : span.cpus.c_str(), text.c_str());
    llama_free(ctx);
    llama_model_free(model);
    llama_backend_free();
    return 0;
}
