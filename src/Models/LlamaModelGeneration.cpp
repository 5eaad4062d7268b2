// The generation core: prompt truncation, key-value prefix reuse, token healing, the sampler
// chain, stop strings and cancellation. The only place that decodes and samples a context.
#include "Models/LlamaModel.h"
#include "Models/LlamaDecodeThread.h"
#include "Models/LlamaSamplerChain.h"

#include <chrono>
#include <optional>
#include <llama.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

double msBetween(SteadyClock::time_point start, SteadyClock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double msSince(SteadyClock::time_point start)
{
    return msBetween(start, SteadyClock::now());
}

struct Cancelled {};

} // namespace

std::expected<void, LlamaModel::LlamaError>
LlamaModel::runGeneration(const std::vector<Token>& tokens, const RunParams& p, const PieceHandler& onPiece,
                          std::stop_token stop)
{
    if (!m_context)
        return std::unexpected(LlamaError::contextInitFailed());
    std::lock_guard genLock(m_genLock);
    llama_memory_t memory = llama_get_memory(m_context);
    if (tokens.empty())
        return std::unexpected(LlamaError::tokenizationFailed());

    // 4. Truncation: keep room for the answer.
    std::vector<Token> prompt = tokens;
    const int64_t budget = int64_t(m_contextSize) - p.maxTokens;
    if (int64_t(prompt.size()) >= budget) {
        const int64_t keep = std::max<int64_t>(budget - 8, 1);
        prompt.erase(prompt.begin(), prompt.end() - keep);
    }

    // 5. Reuse of the key-value memory. A fresh start forgets the memory's cells and keeps
    // their bytes: a cell is read only once written again, and wiping the whole cache (about
    // 100 MB at 8192 tokens) cost each fresh request milliseconds before its first decode.
    int64_t reused = 0;
    bool cleared = true;
    if (p.reuseCache) {
        size_t m = 0;
        const size_t limit = std::min(m_cachedPromptTokens.size(), prompt.size());
        while (m < limit && m_cachedPromptTokens[m] == prompt[m])
            ++m;
        reused = std::min<int64_t>(int64_t(m), int64_t(prompt.size()) - 1);
        if (reused >= 1 && llama_memory_seq_rm(memory, 0, llama_pos(reused), -1)) {
            cleared = false;
        } else {
            llama_memory_clear(memory, false);
            reused = 0;
            cleared = true;
        }
    } else {
        llama_memory_clear(memory, false);
        m_cachedPromptTokens.clear();
    }
    std::vector<Token> toDecode(prompt.begin() + reused, prompt.end());

    // 6. Statistics of this run.
    const auto totalStart = SteadyClock::now();
    m_pendingStats = GenerationStats{};
    m_pendingStats.startedAt = totalStart;
    m_pendingStats.promptTokens = int64_t(prompt.size());
    m_pendingStats.reusedTokens = reused;
    m_pendingStats.decodedTokens = int64_t(toDecode.size());
    m_pendingStats.cachePosMin = llama_memory_seq_pos_min(memory, 0);
    auto publish = [&] {
        m_pendingStats.endedAt = SteadyClock::now();
        m_pendingStats.totalMs = msBetween(totalStart, m_pendingStats.endedAt);
        std::lock_guard statsLock(m_statsLock);
        m_lastStats = m_pendingStats;
    };

    // 7. Token healing: take back a last token that ends inside a word.
    QString healText;
    std::vector<Token> candidates;
    if (p.tokenHealing) {
        if (toDecode.size() == 1 && !cleared && reused >= 1 && endsInLetterOrDigit(prompt.back())) {
            // 7a. leave one token to decode once the last one is taken back
            llama_memory_seq_rm(memory, 0, llama_pos(reused - 1), -1);
            reused -= 1;
            toDecode.assign(prompt.begin() + reused, prompt.end());
        }
        if (toDecode.size() >= 2 && endsInLetterOrDigit(prompt.back())) {
            const QString text = tokenToPiece(prompt.back());
            candidates = tokenHealingCandidates(text);
            if (!candidates.empty()) {
                healText = text;
                toDecode.pop_back();
                prompt.pop_back();
            }
        }
    }

    m_pendingStats.prefillFrom = reused;
    m_pendingStats.prefillTokens = int64_t(toDecode.size());

    // 8. Seed from the prompt: the same prompt samples the same way.
    uint32_t h = 5381;
    for (Token t : prompt)
        h = h * 31u + uint32_t(t);
    const uint32_t seed = h | 1u;

    int64_t position = reused;
    bool healed = false;
    Token healingToken = 0;
    llama_sampler* chain = nullptr;
    llama_sampler* healChain = nullptr;
    const int32_t nb = int32_t(llama_n_batch(m_context));
    llama_batch batch = llama_batch_init(std::max<int32_t>(1, std::min<int32_t>(int32_t(toDecode.size()), nb)), 0, 1);

    auto checkCancel = [&] {
        if (stop.stop_requested())
            throw Cancelled{};
    };
    auto decodeOne = [&](Token t) -> int32_t {
        batch.token[0] = t;
        batch.pos[0] = llama_pos(position);
        batch.n_seq_id[0] = 1;
        batch.seq_id[0][0] = 0;
        batch.logits[0] = true;
        batch.n_tokens = 1;
        return LlamaDecodeThread::decode(m_context, batch);
    };
    auto freeAll = [&] {
        if (healChain)
            llama_sampler_free(healChain);
        if (chain)
            llama_sampler_free(chain);
        healChain = chain = nullptr;
        llama_batch_free(batch);
    };
    auto fail = [&](LlamaError error) -> std::expected<void, LlamaError> {
        freeAll();
        llama_memory_clear(memory, true);
        m_cachedPromptTokens.clear();
        publish();
        return std::unexpected(error);
    };

    try {
        // 9. Prefill, in chunks of the batch size; logits only for the last prompt token.
        const auto prefillStart = SteadyClock::now();
        for (size_t start = 0; start < toDecode.size(); start += size_t(nb)) {
            checkCancel();
            const size_t count = std::min(size_t(nb), toDecode.size() - start);
            for (size_t j = 0; j < count; ++j) {
                batch.token[j] = toDecode[start + j];
                batch.pos[j] = llama_pos(position + int64_t(j));
                batch.n_seq_id[j] = 1;
                batch.seq_id[j][0] = 0;
                batch.logits[j] = (start + j == toDecode.size() - 1);
            }
            batch.n_tokens = int32_t(count);
            if (const int32_t r = LlamaDecodeThread::decode(m_context, batch); r != 0)
                return fail(LlamaError::decodeFailed(r));
            position += int64_t(count);
            checkCancel();
        }
        m_pendingStats.prefillMs = msSince(prefillStart);

        // 10. The sampler chain.
        chain = LlamaSamplerChain::make(LlamaSamplerChain::settingsOf(p), seed, m_vocab);
        if (!chain)
            return fail(LlamaError::contextInitFailed());

        QString generated;
        qsizetype checkedLength = 0; // of `generated`, looked through for the stop strings
        // 11. Healing: the first token must begin with the taken-back text.
        if (!candidates.empty()) {
            checkCancel();
            std::vector<llama_logit_bias> bias;
            bias.reserve(candidates.size());
            for (Token c : candidates)
                bias.push_back({c, 100.0f});
            healChain = LlamaSamplerChain::make(LlamaSamplerChain::settingsOf(p), seed, m_vocab, &bias);
            if (!healChain)
                return fail(LlamaError::contextInitFailed());
            healingToken = llama_sampler_sample(healChain, m_context, -1);
            llama_sampler_free(healChain);
            healChain = nullptr;
            llama_sampler_accept(chain, healingToken);
            if (const int32_t r = decodeOne(healingToken); r != 0)
                return fail(LlamaError::decodeFailed(r));
            m_pendingStats.generatedDecodes += 1;
            position += 1;
            healed = true;
            checkCancel();
            const QString piece = tokenToPiece(healingToken);
            if (piece.startsWith(healText) && piece.size() > healText.size()) {
                const QString rest = piece.mid(healText.size());
                generated += rest;
                onPiece(rest);
            }
        }

        // 12. Main loop, a token a step on the decoding thread: a token's decode then needs no
        // hand-off to that thread and back (two wake-ups, about 0.15 ms each here when no core
        // is spare), and other callers' decodes and steps take their turns between tokens.
        std::optional<LlamaError> loopError;
        int64_t i = 0;
        LlamaDecodeThread::runSteps([&]() -> bool {
            if (i >= p.maxTokens)
                return false;
            checkCancel();
            // llama_sampler_sample accepts the token into the chain itself (the penalty window);
            // accepting it again would count every token twice and halve the window.
            const auto sampleStart = SteadyClock::now();
            const Token t = LlamaSamplerChain::sample(chain, m_context);
            const auto pieceStart = SteadyClock::now();
            m_pendingStats.sampleMs += msBetween(sampleStart, pieceStart);
            m_pendingStats.sampledTokens += 1;
            if (llama_vocab_is_eog(m_vocab, t))
                return false;
            const QString piece = tokenToPiece(t);
            if (!piece.isEmpty()) {
                generated += piece;
                onPiece(piece);
                // Only a stop string that ends in the text not yet looked at can be new: look
                // from the last `stop length - 1` characters before it on, not through the
                // whole answer again at every token.
                bool stopped = false;
                for (const auto& s : p.stop) {
                    const qsizetype from = std::max<qsizetype>(0, checkedLength - s.size() + 1);
                    if (!s.isEmpty() && generated.indexOf(s, from) >= 0) {
                        stopped = true;
                        break;
                    }
                }
                checkedLength = generated.size();
                if (stopped) {
                    m_pendingStats.pieceMs += msSince(pieceStart);
                    return false;
                }
            }
            const auto decodeStart = SteadyClock::now();
            m_pendingStats.pieceMs += msBetween(pieceStart, decodeStart);
            // The last token allowed is not decoded: nothing would read the logits it makes,
            // and the memory keeps only the prompt.
            if (i + 1 == p.maxTokens)
                return false;
            const int32_t r = decodeOne(t);
            m_pendingStats.decodeMs += msSince(decodeStart);
            if (r != 0) {
                loopError = LlamaError::decodeFailed(r);
                return false;
            }
            m_pendingStats.generatedDecodes += 1;
            checkCancel();
            position += 1;
            ++i;
            return true;
        });
        if (loopError)
            return fail(*loopError);
    } catch (const Cancelled&) {
        // 14. Cancelled: keep what was decoded of the prompt.
        freeAll();
        if (healed)
            prompt.push_back(healingToken);
        if (p.reuseCache && position >= 1) {
            llama_memory_seq_rm(memory, 0, llama_pos(position), -1);
            m_cachedPromptTokens.assign(prompt.begin(), prompt.begin() + std::min<int64_t>(int64_t(prompt.size()), position));
        } else {
            llama_memory_clear(memory, true);
            m_cachedPromptTokens.clear();
        }
        publish();
        return std::unexpected(LlamaError::cancelled());
    }

    // 13. Normal end: the memory keeps the prompt, never the generated tokens.
    freeAll();
    if (healed)
        prompt.push_back(healingToken);
    if (p.reuseCache) {
        llama_memory_seq_rm(memory, 0, llama_pos(prompt.size()), -1);
        m_cachedPromptTokens = prompt;
    } else {
        m_cachedPromptTokens.clear();
    }
    publish();
    return {};
}
