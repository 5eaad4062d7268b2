#include "Dictation/ParakeetRuntime.h"

#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <mutex>

#include "Dictation/WhisperRuntime.h"
#include "Platform/LazyLibrary.h"
#include "Platform/WorkPool.h"
#include "parakeet.h"

QUORVEL_LAZY_LIBRARY_DECLARE(quorvel_lazy_whisper);

/// The model and the decoding state made ahead for the next recognition. Setting up a state
/// (its compute buffers and their graphs) takes a while, so it is done while nobody waits: at
/// load, as whisper.cpp's own tool does, and after a recognition on a pool thread. Parakeet
/// decodes greedily and a recognition starts by clearing what the last one decoded, so a used
/// state is as good as fresh and is kept for the next call, unless its audio was longer than
/// the model's window: its encoder's buffer then grew to that length, and the memory goes back.
struct ParakeetRuntime::Context {
    parakeet_context* ctx = nullptr;
    std::mutex lock;
    parakeet_state* spare = nullptr;

    ~Context()
    {
        if (spare)
            parakeet_free_state(spare);
        if (ctx)
            parakeet_free(ctx);
    }
    /// The state made ahead, or a new one when there is none (nullptr when it fails).
    parakeet_state* take()
    {
        parakeet_state* state = nullptr;
        {
            std::lock_guard guard(lock);
            std::swap(state, spare);
        }
        return state ? state : parakeet_init_state(ctx);
    }
    /// Makes the next state, unless one is waiting already.
    void makeSpare()
    {
        {
            std::lock_guard guard(lock);
            if (spare)
                return;
        }
        parakeet_state* made = parakeet_init_state(ctx);
        std::lock_guard guard(lock);
        if (!spare)
            std::swap(spare, made);
        if (made)
            parakeet_free_state(made);
    }
    /// After a recognition: keeps the state as the next one when none waits and it kept its
    /// size, else frees it (and makes the next one) on a pool thread.
    static void giveBack(const std::shared_ptr<Context>& self, parakeet_state* used, bool grown)
    {
        if (!grown) {
            std::lock_guard guard(self->lock);
            if (!self->spare) {
                self->spare = used;
                return;
            }
        }
        WorkPool::instance()->start([self, used] {
            parakeet_free_state(used);
            self->makeSpare();
        });
    }
};

namespace {
void quietLog(enum ggml_log_level, const char*, void*) {}
}

ParakeetRuntime::~ParakeetRuntime() = default;

std::expected<std::shared_ptr<ParakeetRuntime>, QString> ParakeetRuntime::load(const QString& modelPath)
{
    if (auto loaded = LazyLibrary::load(QUORVEL_LAZY_SONAME(quorvel_lazy_whisper)); !loaded)
        return std::unexpected(loaded.error());
    parakeet_log_set(quietLog, nullptr);
    if (!QFileInfo(modelPath).isFile())
        return std::unexpected(QStringLiteral("model file not found: %1").arg(modelPath));
    parakeet_context_params params = parakeet_context_default_params();
    params.use_gpu = false;
    parakeet_context* ctx = parakeet_init_from_file_with_params_no_state(modelPath.toLocal8Bit().constData(), params);
    if (!ctx)
        return std::unexpected(QStringLiteral("whisper.cpp could not read the Parakeet model file %1").arg(QFileInfo(modelPath).fileName()));
    std::shared_ptr<ParakeetRuntime> runtime(new ParakeetRuntime);
    runtime->m_context = std::make_shared<Context>();
    runtime->m_context->ctx = ctx;
    runtime->m_context->makeSpare();
    return runtime;
}

std::vector<SpeechWindows::Window> ParakeetRuntime::windows(const std::vector<float>& samples)
{
    return SpeechWindows::cut(samples, size_t(maxWindowSeconds * PARAKEET_SAMPLE_RATE));
}

std::expected<ParakeetRuntime::Result, QString> ParakeetRuntime::transcribe(const std::vector<float>& samples, int threads) const
{
    size_t at = 0;
    return transcribe([&](std::vector<float>& into, size_t count) -> std::expected<size_t, QString> {
        const size_t n = std::min(count, samples.size() - at);
        into.insert(into.end(), samples.begin() + qsizetype(at), samples.begin() + qsizetype(at + n));
        at += n;
        return n;
    }, threads);
}

std::expected<ParakeetRuntime::Result, QString> ParakeetRuntime::transcribe(const SpeechWindows::Reader& read, int threads) const
{
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const size_t max = size_t(maxWindowSeconds * PARAKEET_SAMPLE_RATE);
    parakeet_context* ctx = m_context->ctx;
    Result result;
    parakeet_state* state = nullptr;
    bool grown = false;
    const auto fail = [&](const QString& error) -> std::expected<Result, QString> {
        if (state)
            Context::giveBack(m_context, state, true); // whatever it holds now is not kept
        return std::unexpected(error);
    };
    const auto started = Clock::now();
    parakeet_full_params p = parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
    p.n_threads = threads > 0 ? threads : WhisperRuntime::defaultThreads();
    // The samples come a window and a bit at a time.
    const SpeechWindows::Reader timedRead = [&](std::vector<float>& into, size_t count) {
        const auto reading = Clock::now();
        auto got = read(into, count);
        result.readMs += ms(Clock::now() - reading);
        return got;
    };
    std::vector<float> buffer;
    size_t offset = 0;
    bool ended = false;
    while (true) {
        const auto next = SpeechWindows::nextWindow(timedRead, buffer, max, ended);
        if (!next)
            return fail(next.error());
        if (*next == 0)
            break;
        const size_t cut = *next;
        if (!state) {
            const auto taking = Clock::now();
            state = m_context->take();
            if (!state)
                return std::unexpected(QStringLiteral("could not allocate a decoding state"));
            result.stateMs = ms(Clock::now() - taking);
        }
        // One window after the other on the same state: each is decoded from a clear start, so
        // a window hears what it would alone, and the state keeps the size of one window.
        const int rc = parakeet_full_with_state(ctx, state, p, buffer.data(), int(cut));
        // Audio beyond the model's window is encoded in one graph of its own length.
        grown = grown || parakeet_n_len_from_state(state) > parakeet_model_n_audio_ctx(ctx);
        if (rc != 0)
            return fail(QStringLiteral("Parakeet failed to decode the audio (code %1)").arg(rc));
        appendWindow(state, double(offset) / PARAKEET_SAMPLE_RATE, double(cut) / PARAKEET_SAMPLE_RATE, result);
        buffer.erase(buffer.begin(), buffer.begin() + qsizetype(cut));
        offset += cut;
    }
    result.duration = double(offset) / double(PARAKEET_SAMPLE_RATE);
    result.runtimeMs = ms(Clock::now() - started) - result.readMs - result.stateMs;
    if (state)
        Context::giveBack(m_context, state, grown);
    return result;
}

void ParakeetRuntime::appendWindow(parakeet_state* state, double offset, double duration, Result& result) const
{
    parakeet_context* ctx = m_context->ctx;
    const bool later = !result.text.isEmpty() || !result.tokenTimings.isEmpty();
    QString text;
    const int nSegments = parakeet_full_n_segments_from_state(state);
    bool first = true;
    for (int s = 0; s < nSegments; ++s) {
        text += QString::fromUtf8(parakeet_full_get_segment_text_from_state(state, s));
        const int nTokens = parakeet_full_n_tokens_from_state(state, s);
        for (int t = 0; t < nTokens; ++t) {
            const parakeet_token_data td = parakeet_full_get_token_data_from_state(state, s, t);
            const char* piece = parakeet_token_to_str(ctx, td.id);
            char tokenText[256] = {};
            if (piece)
                parakeet_token_to_text(piece, first && !later, tokenText, sizeof tokenText);
            TokenTiming timing;
            timing.token = QString::fromUtf8(tokenText);
            // A window begins after a pause: its first piece begins a word.
            if (first && later && !timing.token.isEmpty() && !timing.token.front().isSpace())
                timing.token.prepend(QLatin1Char(' '));
            first = false;
            timing.tokenId = td.id;
            // Token times count mel frames of 10 ms from the window's start.
            timing.start = double(td.t0) * PARAKEET_HOP_LENGTH / PARAKEET_SAMPLE_RATE;
            timing.end = double(td.t1) * PARAKEET_HOP_LENGTH / PARAKEET_SAMPLE_RATE;
            timing.confidence = td.p;
            // The last token's duration can reach past the end of the audio: keep times
            // inside the window and in order, then place them in the whole recording.
            const double floor = result.tokenTimings.isEmpty() ? 0.0 : std::max(result.tokenTimings.last().start - offset, 0.0);
            timing.start = std::clamp(timing.start, floor, duration) + offset;
            timing.end = std::clamp(timing.end + offset, timing.start, offset + duration);
            result.tokenTimings.append(timing);
        }
    }
    if (!text.isEmpty() && later && !result.text.isEmpty() && !text.front().isSpace())
        result.text += QLatin1Char(' ');
    result.text += text;
}
