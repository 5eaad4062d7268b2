#include "Dictation/WhisperRuntime.h"

#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "whisper.h"
#include "Platform/LazyLibrary.h"
#include "Platform/WorkPool.h"

QUORVEL_LAZY_LIBRARY_DECLARE(quorvel_lazy_whisper);

/// The model and the decoder state made ahead for the next recognition. Setting up a state
/// takes a while, so it is done while nobody waits: at load, and after each recognition on a
/// pool thread (which also frees the used state). A state that only decoded greedily (no
/// temperature, so its random draws were never used) is as good as fresh and is kept for the
/// next call instead, as whisper.cpp's own tool keeps its one state; one that drew at random
/// is not reused, so that every recognition draws as a fresh state does.
struct WhisperRuntime::Context {
    whisper_context* ctx = nullptr;
    std::mutex lock;
    whisper_state* spare = nullptr;

    ~Context()
    {
        if (spare)
            whisper_free_state(spare);
        if (ctx)
            whisper_free(ctx);
    }
    /// The state made ahead, or a new one when there is none (nullptr when it fails).
    whisper_state* take()
    {
        whisper_state* state = nullptr;
        {
            std::lock_guard guard(lock);
            std::swap(state, spare);
        }
        return state ? state : whisper_init_state(ctx);
    }
    /// Makes the next fresh state, unless one is waiting already.
    void makeSpare()
    {
        {
            std::lock_guard guard(lock);
            if (spare)
                return;
        }
        whisper_state* made = whisper_init_state(ctx);
        std::lock_guard guard(lock);
        if (!spare)
            std::swap(spare, made);
        if (made)
            whisper_free_state(made);
    }
    /// After a recognition: keeps a state that drew nothing at random as the next one, else
    /// frees it and makes the next one on a pool thread.
    static void giveBack(const std::shared_ptr<Context>& self, whisper_state* used, bool drewAtRandom)
    {
        if (!drewAtRandom) {
            std::lock_guard guard(self->lock);
            if (!self->spare) {
                self->spare = used;
                return;
            }
        }
        WorkPool::instance()->start([self, used] {
            whisper_free_state(used);
            self->makeSpare();
        });
    }
};

namespace {
void quietLog(enum ggml_log_level, const char*, void*) {}

/// What the runtime's callbacks of one call see: the window heard, from `offset` seconds of the
/// recording for `duration` seconds, and whether the caller asked to stop.
struct CallData {
    const WhisperRuntime::Progress* progress = nullptr;
    double offset = 0;
    double duration = 0;
    std::atomic<bool> stop{false};
};
}

WhisperRuntime::~WhisperRuntime() = default;

int WhisperRuntime::defaultThreads()
{
    const int n = int(std::thread::hardware_concurrency());
    return std::clamp(n, 1, 4); // as whisper.cpp's own tools: more threads mostly wait on each other
}

std::expected<std::shared_ptr<WhisperRuntime>, QString> WhisperRuntime::load(const QString& modelPath)
{
    if (auto loaded = LazyLibrary::load(QUORVEL_LAZY_SONAME(quorvel_lazy_whisper)); !loaded)
        return std::unexpected(loaded.error());
    whisper_log_set(quietLog, nullptr);
    if (!QFileInfo(modelPath).isFile())
        return std::unexpected(QStringLiteral("model file not found: %1").arg(modelPath));
    whisper_context_params params = whisper_context_default_params();
    params.flash_attn = true; // as whisper.cpp's own tools; faster on the CPU too
    // Every recognition has a fresh decoder state of its own (Context), so the context is
    // loaded without one; the first is made here, with the load.
    whisper_context* ctx = whisper_init_from_file_with_params_no_state(modelPath.toLocal8Bit().constData(), params);
    if (!ctx)
        return std::unexpected(QStringLiteral("whisper.cpp could not read the model file %1").arg(QFileInfo(modelPath).fileName()));
    std::shared_ptr<WhisperRuntime> runtime(new WhisperRuntime);
    runtime->m_context = std::make_shared<Context>();
    runtime->m_context->ctx = ctx;
    runtime->m_context->makeSpare();
    return runtime;
}

namespace {
/// The runtime's parameters for `options`; `language` holds the language's text for them.
whisper_full_params paramsFor(const WhisperRuntime::Options& options, CallData& data, const QByteArray& language)
{
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = options.threads > 0 ? options.threads : WhisperRuntime::defaultThreads();
    p.print_progress = false;
    p.print_realtime = false;
    p.print_special = false;
    p.print_timestamps = false;
    p.no_timestamps = !options.timestamps;
    p.token_timestamps = options.wordTimestamps;
    p.temperature = options.temperature;
    p.temperature_inc = options.temperatureIncrement;
    p.entropy_thold = options.compressionRatioThreshold;
    p.logprob_thold = options.logProbThreshold;
    p.no_speech_thold = options.noSpeechThreshold;
    p.suppress_blank = options.suppressBlank;
    p.max_tokens = 0;
    p.audio_ctx = std::max(0, options.audioContext);
    p.language = options.language.isEmpty() ? "auto" : language.constData();
    p.detect_language = false;
    if (data.progress) {
        p.progress_callback = [](whisper_context*, whisper_state*, int percent, void* user) {
            auto* d = static_cast<CallData*>(user);
            if (!(*d->progress)(d->offset + d->duration * double(percent) / 100.0))
                d->stop = true;
        };
        p.progress_callback_user_data = &data;
        p.abort_callback = [](void* user) { return static_cast<CallData*>(user)->stop.load(); };
        p.abort_callback_user_data = &data;
    }
    if (options.suppressEndOfText) {
        p.logits_filter_callback = [](whisper_context* c, whisper_state*, const whisper_token_data*, int,
                                      float* logits, void*) {
            logits[whisper_token_eot(c)] = -std::numeric_limits<float>::infinity();
        };
    }
    return p;
}

QString failure(const CallData& data, int rc)
{
    return data.stop ? QStringLiteral("recognition stopped")
                     : QStringLiteral("whisper.cpp failed to decode the audio (code %1)").arg(rc);
}

/// Appends the segments the state decoded from a window that begins `offset` seconds into the
/// recording, their times (and their words' times, when `words`) counted from its start.
void appendSegments(whisper_context* ctx, whisper_state* state, bool words, double offset, WhisperRuntime::Result& result)
{
    const whisper_token eot = whisper_token_eot(ctx);
    const int nSegments = whisper_full_n_segments_from_state(state);
    for (int s = 0; s < nSegments; ++s) {
        TimedSegment seg;
        seg.text = QString::fromUtf8(whisper_full_get_segment_text_from_state(state, s));
        seg.start = offset + double(whisper_full_get_segment_t0_from_state(state, s)) / 100.0;
        seg.end = offset + double(whisper_full_get_segment_t1_from_state(state, s)) / 100.0;
        result.text += seg.text;
        if (words) {
            // Tokens that begin with a space start a word; the others continue the previous one.
            const int nTokens = whisper_full_n_tokens_from_state(state, s);
            for (int t = 0; t < nTokens; ++t) {
                const whisper_token_data td = whisper_full_get_token_data_from_state(state, s, t);
                if (td.id >= eot)
                    continue; // special and timestamp tokens
                const QString piece = QString::fromUtf8(whisper_full_get_token_text_from_state(ctx, state, s, t));
                const double t0 = offset + double(td.t0) / 100.0, t1 = offset + double(td.t1) / 100.0;
                if (piece.startsWith(u' ') || seg.words.isEmpty()) {
                    const QString w = piece.trimmed();
                    if (w.isEmpty())
                        continue;
                    seg.words.append(TimedWord{w, t0, t1});
                } else {
                    seg.words.last().word += piece;
                    seg.words.last().endTime = std::max(seg.words.last().endTime, t1);
                }
            }
        }
        result.segments.append(seg);
    }
}
}

std::expected<WhisperRuntime::Result, QString> WhisperRuntime::transcribe(const std::vector<float>& samples,
                                                                          const Options& options,
                                                                          const Progress& progress) const
{
    whisper_context* ctx = m_context->ctx;
    whisper_state* state = m_context->take();
    if (!state)
        return std::unexpected(QStringLiteral("could not allocate a decoder state"));

    CallData data;
    data.progress = progress ? &progress : nullptr;
    data.duration = double(samples.size()) / double(WHISPER_SAMPLE_RATE);
    const QByteArray language = options.language.toUtf8();
    const whisper_full_params p = paramsFor(options, data, language);
    const bool drewAtRandom = p.temperature > 0 || p.temperature_inc > 0;

    const auto started = std::chrono::steady_clock::now();
    const int rc = whisper_full_with_state(ctx, state, p, samples.data(), int(samples.size()));
    const double runtimeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (rc != 0) {
        Context::giveBack(m_context, state, drewAtRandom);
        return std::unexpected(failure(data, rc));
    }
    Result result;
    result.runtimeMs = runtimeMs;
    appendSegments(ctx, state, options.wordTimestamps, 0, result);
    Context::giveBack(m_context, state, drewAtRandom);
    return result;
}

std::vector<SpeechWindows::Window> WhisperRuntime::windows(const std::vector<float>& samples)
{
    return SpeechWindows::cut(samples, size_t(maxWindowSeconds * WHISPER_SAMPLE_RATE));
}

std::expected<WhisperRuntime::Result, QString> WhisperRuntime::transcribe(const SpeechWindows::Reader& read, const Options& options,
                                                                          const Progress& progress) const
{
    using Clock = std::chrono::steady_clock;
    const size_t max = size_t(maxWindowSeconds * WHISPER_SAMPLE_RATE);
    whisper_context* ctx = m_context->ctx;
    CallData data;
    data.progress = progress ? &progress : nullptr;
    const QByteArray language = options.language.toUtf8();
    const whisper_full_params p = paramsFor(options, data, language);
    const bool drewAtRandom = p.temperature > 0 || p.temperature_inc > 0;
    whisper_state* state = nullptr;
    Result result;
    const auto fail = [&](const QString& error) -> std::expected<Result, QString> {
        if (state)
            Context::giveBack(m_context, state, drewAtRandom);
        return std::unexpected(error);
    };
    // Every window is heard on the same state, as whisper.cpp's own tool hears the files it is
    // given one after the other.
    std::vector<float> buffer;
    size_t offset = 0;
    bool ended = false;
    while (true) {
        const auto next = SpeechWindows::nextWindow(read, buffer, max, ended);
        if (!next)
            return fail(next.error());
        if (*next == 0)
            break;
        const size_t cut = *next;
        if (!state && !(state = m_context->take()))
            return std::unexpected(QStringLiteral("could not allocate a decoder state"));
        data.offset = double(offset) / WHISPER_SAMPLE_RATE;
        data.duration = double(cut) / WHISPER_SAMPLE_RATE;
        const auto started = Clock::now();
        const int rc = whisper_full_with_state(ctx, state, p, buffer.data(), int(cut));
        result.runtimeMs += std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        if (rc != 0 || data.stop) // a stop asked for at a window's end is not heard by the next one
            return fail(failure(data, rc));
        appendSegments(ctx, state, options.wordTimestamps, data.offset, result);
        buffer.erase(buffer.begin(), buffer.begin() + qsizetype(cut));
        offset += cut;
    }
    if (state)
        Context::giveBack(m_context, state, drewAtRandom);
    return result;
}
