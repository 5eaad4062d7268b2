// The generation sampler chain against llama.cpp's own stages: the repetition-penalty stage that
// only touches the tokens of its window must give exactly the logits of llama.cpp's penalties
// stage, and the whole chain must pick exactly the tokens of the chain built from llama.cpp's
// stages in the same order.

#include "Models/LlamaSamplerChain.h"

#include <gtest/gtest.h>
#include <llama.h>
#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int32_t kVocab = 151936; // the Qwen vocabulary size: the size the stage is built for

std::vector<llama_token_data> randomCandidates(std::mt19937& rng, int32_t n)
{
    std::normal_distribution<float> logit(0.0f, 4.0f);
    std::vector<llama_token_data> cur(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        cur[size_t(i)] = {i, logit(rng), 0.0f};
    return cur;
}

struct Freer {
    void operator()(llama_sampler* s) const { llama_sampler_free(s); }
};
using Sampler = std::unique_ptr<llama_sampler, Freer>;

struct PenaltyCase {
    const char* name;
    int32_t window;
    float penalty;
    std::vector<llama_token> accepted;
    bool shuffled; // candidates not in id order (as after a sorting stage)
};

} // namespace

TEST(LlamaSamplerChain, RepeatPenaltyMatchesLlamasPenaltiesStage)
{
    const std::vector<PenaltyCase> cases = {
        {"nothing accepted yet", 64, 1.1f, {}, false},
        {"a few tokens, one repeated", 64, 1.1f, {5, 17, 5, 151935, 0}, false},
        {"window slides past the oldest", 4, 1.3f, {1, 2, 3, 4, 5, 6, 1}, false},
        {"penalty below one raises", 64, 0.8f, {10, 20, 30}, false},
        {"penalty of one changes nothing", 64, 1.0f, {10, 20, 30}, false},
        {"empty window changes nothing", 0, 1.5f, {10, 20, 30}, false},
        {"candidates out of id order", 64, 1.1f, {7, 8, 9, 7, 100000}, true},
    };
    std::mt19937 rng(42);
    // a long run: more accepted tokens than the window holds, with repeats
    PenaltyCase longRun{"long run", 64, 1.1f, {}, false};
    std::uniform_int_distribution<llama_token> token(0, 300);
    for (int i = 0; i < 500; ++i)
        longRun.accepted.push_back(token(rng));

    auto all = cases;
    all.push_back(longRun);
    for (const PenaltyCase& c : all) {
        SCOPED_TRACE(c.name);
        Sampler ours(LlamaSamplerChain::makeRepeatPenalty(c.window, c.penalty));
        Sampler reference(llama_sampler_init_penalties(kVocab, c.window, c.penalty, 0.0f, 0.0f));
        for (llama_token t : c.accepted) {
            llama_sampler_accept(ours.get(), t);
            llama_sampler_accept(reference.get(), t);
        }
        auto a = randomCandidates(rng, kVocab);
        if (c.shuffled)
            std::shuffle(a.begin(), a.end(), rng);
        auto b = a;
        llama_token_data_array pa{a.data(), a.size(), -1, true};
        llama_token_data_array pb{b.data(), b.size(), -1, true};
        llama_sampler_apply(ours.get(), &pa);
        llama_sampler_apply(reference.get(), &pb);
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].id, b[i].id);
            ASSERT_EQ(a[i].logit, b[i].logit) << "token " << a[i].id;
        }
        // a clone carries the window along
        Sampler copy(llama_sampler_clone(ours.get()));
        auto c1 = randomCandidates(rng, kVocab);
        auto c2 = c1;
        llama_token_data_array p1{c1.data(), c1.size(), -1, false};
        llama_token_data_array p2{c2.data(), c2.size(), -1, false};
        llama_sampler_apply(copy.get(), &p1);
        llama_sampler_apply(reference.get(), &p2);
        for (size_t i = 0; i < c1.size(); ++i)
            ASSERT_EQ(c1[i].logit, c2[i].logit) << "clone, token " << c1[i].id;
    }
}

TEST(LlamaSamplerChain, PicksTheTokensOfLlamasOwnChain)
{
    // The chain of a run against the same stages built from llama.cpp alone, in the same order,
    // over a sequence of draws (each accepted into both, as a run does).
    struct ChainCase {
        const char* name;
        LlamaSamplerChain::Settings settings;
    };
    const std::vector<ChainCase> cases = {
        {"defaults", {}},
        {"no min-p", {.temperature = 0.7f, .topP = 0.9f, .topK = 40, .minP = 0.0f, .repeatPenalty = 1.1f}},
        {"strong penalty, wide top-k", {.temperature = 1.0f, .topP = 0.95f, .topK = 200, .minP = 0.02f, .repeatPenalty = 1.5f}},
        {"no penalty", {.temperature = 0.7f, .topP = 0.9f, .topK = 40, .minP = 0.05f, .repeatPenalty = 1.0f}},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LlamaSamplerChain::Settings& s = c.settings;
        const uint32_t seed = 1234567u;
        // make() needs a vocabulary only for the healing bias stage
        Sampler ours(LlamaSamplerChain::make(s, seed, nullptr));
        ASSERT_TRUE(ours);
        llama_sampler_chain_params params = llama_sampler_chain_default_params();
        params.no_perf = true;
        Sampler reference(llama_sampler_chain_init(params));
        llama_sampler_chain_add(reference.get(), llama_sampler_init_penalties(kVocab, 64, s.repeatPenalty, 0.0f, 0.0f));
        llama_sampler_chain_add(reference.get(), llama_sampler_init_top_k(s.topK));
        llama_sampler_chain_add(reference.get(), llama_sampler_init_top_p(s.topP, 1));
        if (s.minP > 0)
            llama_sampler_chain_add(reference.get(), llama_sampler_init_min_p(s.minP, 1));
        llama_sampler_chain_add(reference.get(), llama_sampler_init_temp(s.temperature));
        llama_sampler_chain_add(reference.get(), llama_sampler_init_dist(seed));
        ASSERT_EQ(llama_sampler_chain_n(ours.get()), llama_sampler_chain_n(reference.get()));

        std::mt19937 rng(7);
        // Logits that favour a small set of tokens, so repeats (and the penalty) come up.
        const auto base = randomCandidates(rng, kVocab);
        for (int step = 0; step < 100; ++step) {
            auto a = base;
            for (llama_token t = 0; t < 50; ++t)
                a[size_t(t)].logit += 12.0f;
            auto b = a;
            llama_token_data_array pa{a.data(), a.size(), -1, false};
            llama_token_data_array pb{b.data(), b.size(), -1, false};
            llama_sampler_apply(ours.get(), &pa);
            llama_sampler_apply(reference.get(), &pb);
            ASSERT_GE(pa.selected, 0);
            ASSERT_GE(pb.selected, 0);
            const llama_token picked = pa.data[pa.selected].id;
            ASSERT_EQ(picked, pb.data[pb.selected].id) << "draw " << step;
            llama_sampler_accept(ours.get(), picked);
            llama_sampler_accept(reference.get(), picked);
        }
    }
}

TEST(LlamaSamplerChain, SampleDrawsWhatLlamasSampleDraws)
{
    // sample() on raw logits against llama.cpp's own chain given the whole vocabulary as
    // llama_sampler_sample gives it, over a sequence of draws: the same token every time, so
    // the same window and generator state after.
    struct SampleCase {
        const char* name;
        LlamaSamplerChain::Settings settings;
        float shift;     // added to every logit
        float favoured;  // added to the logits of tokens 0..49
        bool tiedTop;    // tokens 0..49 share one logit exactly (llama.cpp's sort orders ties)
    };
    const std::vector<SampleCase> cases = {
        {"defaults", {}, 0.0f, 12.0f, false},
        {"flat logits", {}, 0.0f, 0.0f, false},
        {"penalty lifts negative logits into the best", {.temperature = 0.7f, .topP = 0.9f, .topK = 40, .minP = 0.05f, .repeatPenalty = 0.5f}, -30.0f, 6.0f, false},
        {"strong penalty, wide top-k", {.temperature = 1.0f, .topP = 0.95f, .topK = 200, .minP = 0.02f, .repeatPenalty = 1.5f}, 0.0f, 12.0f, false},
        {"top-k of one", {.temperature = 0.7f, .topP = 0.9f, .topK = 1, .minP = 0.05f, .repeatPenalty = 1.1f}, 0.0f, 12.0f, false},
        {"no top-k", {.temperature = 0.7f, .topP = 0.9f, .topK = 0, .minP = 0.05f, .repeatPenalty = 1.1f}, 0.0f, 12.0f, false},
        {"ties among the best", {}, 0.0f, 0.0f, true},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LlamaSamplerChain::Settings& s = c.settings;
        Sampler ours(LlamaSamplerChain::make(s, 99u, nullptr));
        Sampler reference(LlamaSamplerChain::make(s, 99u, nullptr));
        ASSERT_TRUE(ours && reference);
        std::mt19937 rng(11);
        const auto base = randomCandidates(rng, kVocab);
        std::normal_distribution<float> noise(0.0f, 1.0f);
        for (int step = 0; step < 60; ++step) {
            std::vector<float> logits(kVocab);
            for (int32_t i = 0; i < kVocab; ++i)
                logits[size_t(i)] = base[size_t(i)].logit + c.shift + noise(rng) + (i < 50 ? c.favoured : 0.0f);
            if (c.tiedTop)
                std::fill(logits.begin(), logits.begin() + 50, 30.0f);
            std::vector<llama_token_data> all(kVocab);
            for (int32_t i = 0; i < kVocab; ++i)
                all[size_t(i)] = {i, logits[size_t(i)], 0.0f};
            llama_token_data_array whole{all.data(), all.size(), -1, false};
            llama_sampler_apply(reference.get(), &whole);
            ASSERT_GE(whole.selected, 0);
            const llama_token expected = whole.data[whole.selected].id;
            llama_sampler_accept(reference.get(), expected);
            ASSERT_EQ(LlamaSamplerChain::sample(ours.get(), logits.data(), kVocab), expected) << "draw " << step;
        }
    }
}
