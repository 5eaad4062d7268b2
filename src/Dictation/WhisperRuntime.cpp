#include "Dictation/WhisperRuntime.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "whisper.h"

struct WhisperRuntime::Context {
    whisper_context* ctx = nullptr;
};

namespace {
void quietLog(enum ggml_log_level, const char*, void*) {}

struct CallData {
    const WhisperRuntime::Progress* progress = nullptr;
    double duration = 0;
    bool suppressEot = false;
    std::atomic<bool> stop{false};
};
}

WhisperRuntime::~WhisperRuntime()
{
    if (m_context) {
        if (m_context->ctx)
            whisper_free(m_context->ctx);
        delete m_context;
    }
}

int WhisperRuntime::defaultThreads()
{
    const int n = int(std::thread::hardware_concurrency());
    return std::clamp(n, 1, 4); // as whisper.cpp's own tools: more threads mostly wait on each other
}

std::expected<std::shared_ptr<WhisperRuntime>, QString> WhisperRuntime::load(const QString& modelPath)
{
    whisper_log_set(quietLog, nullptr);
    if (!QFileInfo(modelPath).isFile())
        return std::unexpected(QStringLiteral("model file not found: %1").arg(modelPath));
    whisper_context_params params = whisper_context_default_params();
    params.flash_attn = true; // as whisper.cpp's own tools; faster on the CPU too
    // Every recognition makes its own decoder state, so the context is loaded without one (a
    // state costs as much to set up as the model's weights take to read).
    whisper_context* ctx = whisper_init_from_file_with_params_no_state(modelPath.toLocal8Bit().constData(), params);
    if (!ctx)
        return std::unexpected(QStringLiteral("whisper.cpp could not read the model file %1").arg(QFileInfo(modelPath).fileName()));
    std::shared_ptr<WhisperRuntime> runtime(new WhisperRuntime);
    runtime->m_context = new Context{ctx};
    return runtime;
}

std::expected<WhisperRuntime::Result, QString> WhisperRuntime::transcribe(const std::vector<float>& samples,
                                                                          const Options& options,
                                                                          const Progress& progress) const
{
    whisper_context* ctx = m_context->ctx;
    whisper_state* state = whisper_init_state(ctx);
    if (!state)
        return std::unexpected(QStringLiteral("could not allocate a decoder state"));

    CallData data;
    data.progress = progress ? &progress : nullptr;
    data.duration = double(samples.size()) / double(WHISPER_SAMPLE_RATE);
    data.suppressEot = options.suppressEndOfText;

    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = options.threads > 0 ? options.threads : defaultThreads();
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
    const QByteArray language = options.language.toUtf8();
    p.language = options.language.isEmpty() ? "auto" : language.constData();
    p.detect_language = false;
    if (data.progress) {
        p.progress_callback = [](whisper_context*, whisper_state*, int percent, void* user) {
            auto* d = static_cast<CallData*>(user);
            if (!(*d->progress)(d->duration * double(percent) / 100.0))
                d->stop = true;
        };
        p.progress_callback_user_data = &data;
        p.abort_callback = [](void* user) { return static_cast<CallData*>(user)->stop.load(); };
        p.abort_callback_user_data = &data;
    }
    if (data.suppressEot) {
        p.logits_filter_callback = [](whisper_context* c, whisper_state*, const whisper_token_data*, int,
                                      float* logits, void*) {
            logits[whisper_token_eot(c)] = -std::numeric_limits<float>::infinity();
        };
    }

    const int rc = whisper_full_with_state(ctx, state, p, samples.data(), int(samples.size()));
    if (rc != 0) {
        whisper_free_state(state);
        return std::unexpected(data.stop ? QStringLiteral("recognition stopped")
                                         : QStringLiteral("whisper.cpp failed to decode the audio (code %1)").arg(rc));
    }

    Result result;
    const whisper_token eot = whisper_token_eot(ctx);
    const int nSegments = whisper_full_n_segments_from_state(state);
    QStringList texts;
    for (int s = 0; s < nSegments; ++s) {
        TimedSegment seg;
        seg.text = QString::fromUtf8(whisper_full_get_segment_text_from_state(state, s));
        seg.start = double(whisper_full_get_segment_t0_from_state(state, s)) / 100.0;
        seg.end = double(whisper_full_get_segment_t1_from_state(state, s)) / 100.0;
        texts << seg.text;
        if (options.wordTimestamps) {
            // Tokens that begin with a space start a word; the others continue the previous one.
            const int nTokens = whisper_full_n_tokens_from_state(state, s);
            for (int t = 0; t < nTokens; ++t) {
                const whisper_token_data td = whisper_full_get_token_data_from_state(state, s, t);
                if (td.id >= eot)
                    continue; // special and timestamp tokens
                const QString piece = QString::fromUtf8(whisper_full_get_token_text_from_state(ctx, state, s, t));
                const double t0 = double(td.t0) / 100.0, t1 = double(td.t1) / 100.0;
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
    result.text = texts.join(QString());
    whisper_free_state(state);
    return result;
}
