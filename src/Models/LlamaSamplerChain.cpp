#include "Models/LlamaSamplerChain.h"

#include <algorithm>
#include <deque>
#include <llama.h>
#include <unordered_map>

namespace {

struct RepeatPenalty {
    int32_t window = 0;
    float penalty = 1.0f;
    std::deque<llama_token> recent;                // the last `window` accepted tokens, oldest first
    std::unordered_map<llama_token, int> counts;   // how often each of them occurs there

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

    void penalise(llama_token_data& d) const
    {
        if (d.logit <= 0)
            d.logit *= penalty;
        else
            d.logit /= penalty;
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

llama_sampler* makeStage(RepeatPenalty* ctx)
{
    static llama_sampler_i iface = repeatPenaltyInterface();
    return llama_sampler_init(&iface, ctx);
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
    llama_sampler_chain_params params = llama_sampler_chain_default_params();
    params.no_perf = true;
    llama_sampler* chain = llama_sampler_chain_init(params);
    if (!chain)
        return nullptr;
    // Only the candidates are biased; the stage needs the vocabulary size to check their ids.
    if (bias)
        llama_sampler_chain_add(chain, llama_sampler_init_logit_bias(llama_vocab_n_tokens(vocab),
                                                                     int32_t(bias->size()), bias->data()));
    llama_sampler_chain_add(chain, makeRepeatPenalty(kPenaltyWindow, s.repeatPenalty));
    llama_sampler_chain_add(chain, llama_sampler_init_top_k(s.topK));
    llama_sampler_chain_add(chain, llama_sampler_init_top_p(s.topP, 1));
    if (s.minP > 0)
        llama_sampler_chain_add(chain, llama_sampler_init_min_p(s.minP, 1));
    llama_sampler_chain_add(chain, llama_sampler_init_temp(s.temperature));
    llama_sampler_chain_add(chain, llama_sampler_init_dist(seed));
    return chain;
}
