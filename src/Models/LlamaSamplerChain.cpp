#include "Models/LlamaSamplerChain.h"

#include <algorithm>
#include <deque>
#include <llama.h>
#include <unordered_map>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct RepeatPenalty {
    int32_t window = 0;
    float penalty = 1.0f;
    int32_t topK = 0;                              // the top-k stage that follows it in a run's chain (0: none)
    std::deque<llama_token> recent;                // the last `window` accepted tokens, oldest first
    std::unordered_map<llama_token, int> counts;   // how often each of them occurs there
    std::vector<llama_token_data> best;            // sample(): the candidates kept, reused between tokens

    bool disabled() const { return window <= 0 || penalty == 1.0f; }

    void accept(llama_token token)
    {
        if (window <= 0)
            return;
        ++counts[token];
        if (recent.size() >= size_t(window)) {
            const llama_token old = recent.front();
            recent.pop_front();
            if (--counts[old] == 0)
                counts.erase(old);
        }
        recent.push_back(token);
    }

    float penalised(float logit) const { return logit <= 0 ? logit * penalty : logit / penalty; }
    void penalise(llama_token_data& d) const { d.logit = penalised(d.logit); }
    bool inWindow(llama_token token) const { return !disabled() && counts.count(token) != 0; }

    /// The `count` best candidates of the whole vocabulary after the penalty, best first, as
    /// llama.cpp's top-k stage leaves them, into `best`; false when two of the best `count + 1`
    /// have the same logit (llama.cpp's order among equals is its sort's own, so the caller
    /// takes llama.cpp's path then).
    bool selectBest(const float* logits, int32_t vocab, int32_t count)
    {
        // A min-heap of the best `count + 1` seen so far; one compare per token for the rest.
        const auto worse = [](const llama_token_data& a, const llama_token_data& b) { return a.logit > b.logit; };
        const size_t keep = size_t(count) + 1;
        best.clear();
        best.reserve(keep + counts.size());
        llama_token id = 0;
        for (; id < vocab && best.size() < keep; ++id) {
            if (!inWindow(id))
                best.push_back({id, logits[id], 0.0f});
        }
        std::make_heap(best.begin(), best.end(), worse);
        float threshold = best.empty() ? 0.0f : best.front().logit;
        const auto consider = [&](llama_token token) {
            const float v = logits[token];
            if (!(v > threshold) || inWindow(token))
                return;
            std::pop_heap(best.begin(), best.end(), worse);
            best.back() = {token, v, 0.0f};
            std::push_heap(best.begin(), best.end(), worse);
            threshold = best.front().logit;
        };
#if defined(__SSE2__)
        // Sixteen logits at a time: nearly every block holds none above the threshold.
        for (; id + 16 <= vocab; id += 16) {
            const __m128 t = _mm_set1_ps(threshold);
            const float* x = logits + id;
            const __m128 above = _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(_mm_loadu_ps(x), t), _mm_cmpgt_ps(_mm_loadu_ps(x + 4), t)),
                                           _mm_or_ps(_mm_cmpgt_ps(_mm_loadu_ps(x + 8), t), _mm_cmpgt_ps(_mm_loadu_ps(x + 12), t)));
            if (_mm_movemask_ps(above) == 0)
                continue;
            for (llama_token j = 0; j < 16; ++j)
                consider(id + j);
        }
#endif
        for (; id < vocab; ++id)
            consider(id);
        // The window's tokens with their penalised logits.
        if (!disabled()) {
            for (const auto& entry : counts) {
                if (entry.first < 0 || entry.first >= vocab)
                    continue;
                const float v = penalised(logits[entry.first]);
                if (best.size() < keep) {
                    best.push_back({entry.first, v, 0.0f});
                    std::push_heap(best.begin(), best.end(), worse);
                } else if (v > best.front().logit) {
                    std::pop_heap(best.begin(), best.end(), worse);
                    best.back() = {entry.first, v, 0.0f};
                    std::push_heap(best.begin(), best.end(), worse);
                }
            }
        }
        if (best.size() < keep)
            return false;
        std::sort_heap(best.begin(), best.end(), worse);
        for (size_t i = 1; i < best.size(); ++i) {
            if (!(best[i - 1].logit > best[i].logit))
                return false; // a tie (or NaN): not one order
        }
        best.pop_back();
        return true;
    }

    void apply(llama_token_data_array* cur) const
    {
        if (disabled())
            return;
        // The whole vocabulary in id order (a chain's first stage): go straight to each token.
        bool direct = true;
        for (const auto& [token, count] : counts) {
            if (token < 0 || size_t(token) >= cur->size || cur->data[token].id != token) {
                direct = false;
                break;
            }
        }
        if (direct) {
            for (const auto& entry : counts)
                penalise(cur->data[entry.first]);
        } else {
            for (size_t i = 0; i < cur->size; ++i) {
                if (counts.count(cur->data[i].id))
                    penalise(cur->data[i]);
            }
        }
        cur->sorted = false;
    }
};

RepeatPenalty* state(const llama_sampler* s) { return static_cast<RepeatPenalty*>(s->ctx); }

llama_sampler* makeStage(RepeatPenalty* ctx);

llama_sampler_i repeatPenaltyInterface()
{
    llama_sampler_i i{};
    i.name = [](const llama_sampler*) { return "repeat-penalty"; };
    i.accept = [](llama_sampler* s, llama_token token) { state(s)->accept(token); };
    i.apply = [](llama_sampler* s, llama_token_data_array* cur) { state(s)->apply(cur); };
    i.reset = [](llama_sampler* s) {
        state(s)->recent.clear();
        state(s)->counts.clear();
    };
    i.clone = [](const llama_sampler* s) { return makeStage(new RepeatPenalty(*state(s))); };
    i.free = [](llama_sampler* s) { delete state(s); };
    return i;
}

const llama_sampler_i* repeatPenaltyStage()
{
    static const llama_sampler_i iface = repeatPenaltyInterface();
    return &iface;
}

llama_sampler* makeStage(RepeatPenalty* ctx)
{
    return llama_sampler_init(const_cast<llama_sampler_i*>(repeatPenaltyStage()), ctx);
}

} // namespace

LlamaSamplerChain::Settings LlamaSamplerChain::settingsOf(const LlamaModel::RunParams& p)
{
    Settings s;
    s.temperature = p.temperature;
    s.topP = p.topP;
    s.topK = p.topK;
    s.minP = p.minP;
    s.repeatPenalty = p.repeatPenalty;
    return s;
}

llama_sampler* LlamaSamplerChain::makeRepeatPenalty(int32_t window, float penalty)
{
    auto* ctx = new RepeatPenalty;
    ctx->window = std::max(window, 0);
    ctx->penalty = penalty;
    return makeStage(ctx);
}

llama_sampler* LlamaSamplerChain::make(const Settings& s, uint32_t seed, const llama_vocab* vocab,
                                       const std::vector<llama_logit_bias>* bias)
{
    llama_sampler* penalty = makeRepeatPenalty(kPenaltyWindow, s.repeatPenalty);
    state(penalty)->topK = s.topK;
    llama_sampler_chain_params params = llama_sampler_chain_default_params();
    params.no_perf = true;
    llama_sampler* chain = llama_sampler_chain_init(params);
    if (!chain) {
        llama_sampler_free(penalty);
        return nullptr;
    }
    // Only the candidates are biased; the stage needs the vocabulary size to check their ids.
    if (bias)
        llama_sampler_chain_add(chain, llama_sampler_init_logit_bias(llama_vocab_n_tokens(vocab),
                                                                     int32_t(bias->size()), bias->data()));
    llama_sampler_chain_add(chain, penalty);
    llama_sampler_chain_add(chain, llama_sampler_init_top_k(s.topK));
    llama_sampler_chain_add(chain, llama_sampler_init_top_p(s.topP, 1));
    if (s.minP > 0)
        llama_sampler_chain_add(chain, llama_sampler_init_min_p(s.minP, 1));
    llama_sampler_chain_add(chain, llama_sampler_init_temp(s.temperature));
    llama_sampler_chain_add(chain, llama_sampler_init_dist(seed));
    return chain;
}

llama_token LlamaSamplerChain::sample(llama_sampler* chain, const float* logits, int32_t vocab)
{
    // The fast path needs the chain make() builds without a bias: the penalty stage first, the
    // top-k stage right after it.
    llama_sampler* first = llama_sampler_chain_n(chain) >= 2 ? llama_sampler_chain_get(chain, 0) : nullptr;
    RepeatPenalty* penalty = first && first->iface == repeatPenaltyStage() ? state(first) : nullptr;
    std::vector<llama_token_data> whole;
    llama_token_data_array cur{};
    if (penalty && penalty->topK > 0 && penalty->topK < vocab && penalty->selectBest(logits, vocab, penalty->topK)) {
        // What the penalty and top-k stages leave (the best candidates, best first, sorted),
        // through the rest of the chain (top-k finds them sorted and keeps them).
        cur = {penalty->best.data(), penalty->best.size(), -1, true};
        const int32_t stages = llama_sampler_chain_n(chain);
        for (int32_t i = 1; i < stages; ++i)
            llama_sampler_apply(llama_sampler_chain_get(chain, i), &cur);
    } else {
        // llama_sampler_sample's own way: the whole vocabulary through the whole chain.
        whole.resize(size_t(std::max(vocab, 0)));
        for (llama_token id = 0; id < vocab; ++id)
            whole[size_t(id)] = {id, logits[id], 0.0f};
        cur = {whole.data(), whole.size(), -1, false};
        llama_sampler_apply(chain, &cur);
    }
    // The chain ends in a draw, which always selects; were it not to, the first one counts.
    const size_t selected = cur.selected >= 0 && size_t(cur.selected) < cur.size ? size_t(cur.selected) : 0;
    const llama_token token = cur.size > 0 ? cur.data[selected].id : 0;
    llama_sampler_accept(chain, token);
    return token;
}

llama_token LlamaSamplerChain::sample(llama_sampler* chain, llama_context* context)
{
    return sample(chain, llama_get_logits_ith(context, -1), llama_vocab_n_tokens(llama_model_get_vocab(llama_get_model(context))));
}
