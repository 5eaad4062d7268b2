#include "Dictation/ParakeetRuntime.h"

#include <QFileInfo>
#include <algorithm>

#include "Dictation/WhisperRuntime.h"
#include "parakeet.h"

struct ParakeetRuntime::Context {
    parakeet_context* ctx = nullptr;
};

namespace {
void quietLog(enum ggml_log_level, const char*, void*) {}
}

ParakeetRuntime::~ParakeetRuntime()
{
    if (m_context) {
        if (m_context->ctx)
            parakeet_free(m_context->ctx);
        delete m_context;
    }
}

std::expected<std::shared_ptr<ParakeetRuntime>, QString> ParakeetRuntime::load(const QString& modelPath)
{
    parakeet_log_set(quietLog, nullptr);
    if (!QFileInfo(modelPath).isFile())
        return std::unexpected(QStringLiteral("model file not found: %1").arg(modelPath));
    parakeet_context_params params = parakeet_context_default_params();
    params.use_gpu = false;
    parakeet_context* ctx = parakeet_init_from_file_with_params_no_state(modelPath.toLocal8Bit().constData(), params);
    if (!ctx)
        return std::unexpected(QStringLiteral("whisper.cpp could not read the Parakeet model file %1").arg(QFileInfo(modelPath).fileName()));
    std::shared_ptr<ParakeetRuntime> runtime(new ParakeetRuntime);
    runtime->m_context = new Context{ctx};
    return runtime;
}

std::expected<ParakeetRuntime::Result, QString> ParakeetRuntime::transcribe(const std::vector<float>& samples, int threads) const
{
    parakeet_context* ctx = m_context->ctx;
    Result result;
    result.duration = double(samples.size()) / double(PARAKEET_SAMPLE_RATE);
    if (samples.empty())
        return result;
    parakeet_state* state = parakeet_init_state(ctx);
    if (!state)
        return std::unexpected(QStringLiteral("could not allocate a decoding state"));
    parakeet_full_params p = parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
    p.n_threads = threads > 0 ? threads : WhisperRuntime::defaultThreads();
    const int rc = parakeet_full_with_state(ctx, state, p, samples.data(), int(samples.size()));
    if (rc != 0) {
        parakeet_free_state(state);
        return std::unexpected(QStringLiteral("Parakeet failed to decode the audio (code %1)").arg(rc));
    }
    const int nSegments = parakeet_full_n_segments_from_state(state);
    bool first = true;
    for (int s = 0; s < nSegments; ++s) {
        result.text += QString::fromUtf8(parakeet_full_get_segment_text_from_state(state, s));
        const int nTokens = parakeet_full_n_tokens_from_state(state, s);
        for (int t = 0; t < nTokens; ++t) {
            const parakeet_token_data td = parakeet_full_get_token_data_from_state(state, s, t);
            const char* piece = parakeet_token_to_str(ctx, td.id);
            char text[256] = {};
            if (piece)
                parakeet_token_to_text(piece, first, text, sizeof text);
            first = false;
            TokenTiming timing;
            timing.token = QString::fromUtf8(text);
            timing.tokenId = td.id;
            // Token times count mel frames of 10 ms.
            timing.start = double(td.t0) * PARAKEET_HOP_LENGTH / PARAKEET_SAMPLE_RATE;
            timing.end = double(td.t1) * PARAKEET_HOP_LENGTH / PARAKEET_SAMPLE_RATE;
            timing.confidence = td.p;
            // The last token's duration can reach past the end of the audio: keep times
            // inside the recording and in order.
            const double floor = result.tokenTimings.isEmpty() ? 0.0 : result.tokenTimings.last().start;
            timing.start = std::clamp(timing.start, floor, result.duration);
            timing.end = std::clamp(timing.end, timing.start, result.duration);
            result.tokenTimings.append(timing);
        }
    }
    parakeet_free_state(state);
    return result;
}
