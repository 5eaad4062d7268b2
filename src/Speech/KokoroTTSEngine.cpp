#include "Speech/KokoroTTSEngine.h"

#include "Base/DebugConsole.h"
#include "Base/ExceptionGuard.h"
#include "Platform/LogText.h"
#include "Platform/AppPaths.h"
#include "Platform/BackgroundWork.h"
#include "Platform/Clock.h"
#include "Platform/SharedRegistry.h"
#include "Platform/TextUnits.h"
#include "Speech/AudioPlaybackHelper.h"
#include "Speech/SafetensorsValidator.h"
#include "Speech/SpeechModelCompletion.h"

#include <QCoreApplication>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThreadPool>
#include <QtEndian>
#include <algorithm>

namespace {
QString kokoroCategory() { return QStringLiteral("Kokoro"); }
}

QString KokoroTTSEngine::KokoroError::description() const
{
    switch (kind) {
    case Kind::modelLoadFailed: return QStringLiteral("Failed to load Kokoro model: ") + detail;
    case Kind::generationFailed: return QStringLiteral("Failed to generate speech: ") + detail;
    case Kind::voiceNotFound: return QStringLiteral("Voice '%1' not found").arg(detail);
    case Kind::audioPlaybackFailed: return QStringLiteral("Audio playback failed: ") + detail;
    case Kind::modelNotDownloaded: return QStringLiteral("Kokoro model not downloaded. Please download it from Models.");
    case Kind::kokoroNotAvailable: return QStringLiteral("Kokoro TTS not available on this system.");
    }
    return {};
}

struct KokoroTTSEngine::Run {
    qint64 session = 0;
    QStringList chunks;
    int failures = 0;
    std::vector<float> voice;
    KokoroRuntime::Language language = KokoroRuntime::Language::americanEnglish;
    std::shared_ptr<KokoroRuntime> runtime;
    std::function<void(int, int)> progress;
    std::function<void(std::optional<KokoroError>)> done;
    bool audioReady = false;
    bool queuedUnwaited = false;
};

KokoroTTSEngine::KokoroTTSEngine()
    : KokoroTTSEngine([] {
          Options shared;
          shared.memory = &ModelMemoryManager::shared();
          return shared;
      }())
{
}

KokoroTTSEngine::KokoroTTSEngine(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_clock(m_options.clock ? *m_options.clock : Clock::shared())
    , m_output(m_options.output ? *m_options.output : AudioOutput::shared())
    , debug(DebugConsole::shared())
{
    if (m_options.modelFolder.isEmpty())
        m_options.modelFolder = AppPaths::dataSubfolder(QStringLiteral("Models/kokoro-mlx"));
    if (!m_options.makeRuntime)
        m_options.makeRuntime = [](const QString& model, const QString& tokenizer) -> std::expected<std::shared_ptr<KokoroRuntime>, QString> {
            auto runtime = OnnxKokoroRuntime::load(model, tokenizer);
            if (!runtime)
                return std::unexpected(runtime.error());
            return std::shared_ptr<KokoroRuntime>(std::move(*runtime));
        };
    m_memory = m_options.memory;
    if (m_memory)
        m_memory->registerEngine(ModelMemoryManager::ModelType::kokoro, this);
    // The output reports a move on the sound server's thread, under its lock; the destructor
    // removes the handler under the same lock, and a queued call dies with the engine.
    m_outputChangedHandler = m_output.addOutputChangedHandler([this](AudioOutput::StreamId) {
        QMetaObject::invokeMethod(this, [this] { handleAudioConfigurationChange(); }, Qt::QueuedConnection);
    });
    debug.log(QStringLiteral("KokoroTTSEngine initialized"), DebugConsole::LogLevel::info, kokoroCategory());
}

void KokoroTTSEngine::markUsed()
{
    if (m_memory)
        m_memory->markUsed(ModelMemoryManager::ModelType::kokoro);
}

void KokoroTTSEngine::handleAudioConfigurationChange()
{
    if (!m_generating && !m_stream)
        return;
    debug.log(QStringLiteral("Audio output changed during playback; stopping"), DebugConsole::LogLevel::warning, kokoroCategory());
    stop();
}

KokoroTTSEngine::~KokoroTTSEngine()
{
    m_output.removeOutputChangedHandler(m_outputChangedHandler);
    if (m_memory)
        m_memory->unregisterEngine(ModelMemoryManager::ModelType::kokoro, this);
    if (m_waitTimer)
        m_clock.cancel(m_waitTimer);
    if (m_stream)
        m_output.stop(*m_stream);
}

KokoroTTSEngine& KokoroTTSEngine::shared() { return SharedRegistry::get<KokoroTTSEngine>(); }

KokoroRuntime::Language KokoroTTSEngine::languageOf(const QString& voiceId)
{
    return voiceId.startsWith(QLatin1Char('a')) ? KokoroRuntime::Language::americanEnglish : KokoroRuntime::Language::britishEnglish;
}

QStringList KokoroTTSEngine::loadedVoiceIds() const
{
    QStringList ids = m_voices.keys();
    ids.sort();
    return ids;
}

void KokoroTTSEngine::setGenerating(bool value)
{
    if (m_generating == value)
        return;
    m_generating = value;
    emit isGeneratingChanged();
}

// ---- speaking ---------------------------------------------------------------------------------

void KokoroTTSEngine::speak(const QString& text, const QString& voiceId, bool streaming, std::function<void(int, int)> progress,
                            SpeechModels::Completion done)
{
    speak(text, voiceId, streaming, std::move(progress), [done = std::move(done)](std::optional<KokoroError> failure) {
        if (done)
            done(failure ? std::optional<QString>(failure->description()) : std::nullopt);
    });
}

void KokoroTTSEngine::speak(const QString& text, const QString& voiceId, bool streaming, std::function<void(int, int)> progress,
                            std::function<void(std::optional<KokoroError>)> done)
{
    auto completeLater = [this, done](std::optional<KokoroError> failure) {
        QMetaObject::invokeMethod(this, [done, failure] { if (done) done(failure); }, Qt::QueuedConnection);
    };
    if (!m_runtime)
        return completeLater(KokoroError{KokoroError::Kind::modelLoadFailed, QStringLiteral("Engine not initialized")});
    markUsed();
    m_playbackStopped = false;
    auto run = std::make_shared<Run>();
    run->session = ++m_speakSession;
    const QString cleaned = cleanTextForSpeech(text);
    if (cleaned.trimmed().isEmpty()) {
        debug.log(QStringLiteral("Nothing to speak after cleanup"), DebugConsole::LogLevel::info, kokoroCategory());
        return completeLater(std::nullopt);
    }
    debug.log(QStringLiteral("Generating speech with Kokoro voice: %1 for %2 chars (streaming: %3)")
                  .arg(voiceId)
                  .arg(TextUnits::graphemeCount(cleaned))
                  .arg(streaming ? QStringLiteral("true") : QStringLiteral("false")),
              DebugConsole::LogLevel::info, kokoroCategory());
    setGenerating(true);
    run->done = std::move(done);
    run->progress = std::move(progress);
    run->runtime = m_runtime;
    const auto voice = voiceEmbedding(voiceId);
    if (!voice) {
        QStringList quoted;
        for (const QString& id : loadedVoiceIds())
            quoted << QLatin1Char('"') + id + QLatin1Char('"');
        debug.log(QStringLiteral("Voice not found: %1. Available: [%2]").arg(voiceId, quoted.join(QStringLiteral(", "))),
                  DebugConsole::LogLevel::error, kokoroCategory());
        return finishRun(run, KokoroError{KokoroError::Kind::voiceNotFound, voiceId});
    }
    run->voice = *voice;
    run->chunks = splitIntoChunks(cleaned);
    m_totalChunks = int(run->chunks.size());
    m_currentChunk = 0;
    debug.log(QStringLiteral("Split text into %1 chunks (max %2 chars each)").arg(run->chunks.size()).arg(maxChunkLength),
              DebugConsole::LogLevel::info, kokoroCategory());
    run->language = languageOf(voiceId);
    if (streaming)
        return streamNext(run);

    // Whole text: the chunks are made first, then played as one buffer. A text longer than the
    // distance speech is made ahead of playback is made that far, played, and the rest made as
    // the playback nears its end, as a streamed reading is: memory stays flat in its length.
    struct Made {
        std::vector<float> samples;
        int failures = 0;
        int next = 0; ///< the chunks made (or failed) so far
    };
    BackgroundWork::run<Made>(this, [run] {
        Made made;
        const int n = int(run->chunks.size());
        for (; made.next < n && qint64(made.samples.size()) < aheadFrames; ++made.next) {
            const int i = made.next;
            auto audio = run->runtime->generate(run->voice, run->language, run->chunks[i], 1.0f);
            if (!audio) {
                ++made.failures;
                continue;
            }
            made.samples.insert(made.samples.end(), audio->begin(), audio->end());
            if (i < n - 1)
                made.samples.insert(made.samples.end(), size_t(speakGapSamples), 0.0f);
        }
        return made;
    }, [this, run](Made made) {
        const int n = int(run->chunks.size());
        run->failures = made.failures;
        if (made.next < n && !m_playbackStopped && m_speakSession == run->session) {
            debug.log(QStringLiteral("Chunks 1-%1 of %2 generated (%3 samples); the rest is made as playback goes").arg(made.next).arg(n).arg(made.samples.size()),
                      DebugConsole::LogLevel::info, kokoroCategory());
            m_currentChunk = made.next;
            if (!made.samples.empty()) {
                if (auto problem = scheduleBuffer(run, made.samples))
                    return finishRun(run, KokoroError{KokoroError::Kind::audioPlaybackFailed, *problem});
                run->queuedUnwaited = true;
            }
            return streamWhenPlaybackNear(run);
        }
        if (made.failures > 0)
            debug.log(QStringLiteral("%1/%2 chunks failed during generation").arg(made.failures).arg(n), DebugConsole::LogLevel::warning, kokoroCategory());
        const bool current = !m_playbackStopped && m_speakSession == run->session;
        if (made.samples.empty() || !current) {
            // Nothing was heard because nothing could be made: that is a failure, so the caller
            // can use another voice. A stopped reading simply ends.
            if (current && n > 0 && made.failures == n)
                return finishRun(run, KokoroError{KokoroError::Kind::generationFailed, QStringLiteral("All %1 chunks failed").arg(n)});
            return finishRun(run, std::nullopt);
        }
        debug.log(QStringLiteral("All chunks generated (%1 total samples). Starting playback.").arg(made.samples.size()),
                  DebugConsole::LogLevel::info, kokoroCategory());
        scheduleBufferAndWait(run, made.samples, [this, run](std::optional<QString> failure) {
            finishRun(run, failure ? std::optional<KokoroError>(KokoroError{KokoroError::Kind::audioPlaybackFailed, *failure}) : std::nullopt);
        });
    });
}

void KokoroTTSEngine::streamNext(const std::shared_ptr<Run>& run)
{
    const int n = int(run->chunks.size());
    const int i = m_currentChunk + 1;
    if (i > n) {
        // Every chunk is through. Audio still queued behind a failed last chunk is waited for,
        // so the reading does not end while it plays.
        if (run->queuedUnwaited && !m_playbackStopped && m_speakSession == run->session)
            return scheduleBufferAndWait(run, {}, [this, run](std::optional<QString>) { finishRun(run, std::nullopt); });
        return finishRun(run, std::nullopt);
    }
    if (m_playbackStopped || m_speakSession != run->session) {
        debug.log(QStringLiteral("Playback stopped — aborting remaining %1 chunks").arg(n - i + 1), DebugConsole::LogLevel::info, kokoroCategory());
        return finishRun(run, std::nullopt);
    }
    m_currentChunk = i;
    const QString chunk = run->chunks[i - 1];
    debug.log(QStringLiteral("Chunk %1/%2 (%3 chars)").arg(i).arg(n).arg(TextUnits::graphemeCount(chunk)), DebugConsole::LogLevel::info, kokoroCategory());
    BackgroundWork::run<std::expected<std::vector<float>, QString>>(this, [run, chunk, i, n]() -> std::expected<std::vector<float>, QString> {
        auto audio = run->runtime->generate(run->voice, run->language, chunk, 1.0f);
        if (audio && i < n)
            audio->insert(audio->end(), size_t(speakGapSamples), 0.0f);
        return audio;
    }, [this, run, i](std::expected<std::vector<float>, QString> audio) { chunkMade(run, i, std::move(audio)); });
}

void KokoroTTSEngine::streamWhenPlaybackNear(const std::shared_ptr<Run>& run)
{
    // The next chunk is made only once playback is near the end of what is queued: memory stays
    // flat in the length of the text, and a pause holds the making too.
    const bool current = !m_playbackStopped && m_speakSession == run->session;
    if (current && m_stream && m_output.queuedFrames() - m_output.playedFrames() > aheadFrames) {
        QTimer::singleShot(std::chrono::milliseconds(100), this, [this, run] { streamWhenPlaybackNear(run); });
        return;
    }
    streamNext(run);
}

void KokoroTTSEngine::chunkMade(const std::shared_ptr<Run>& run, int i, std::expected<std::vector<float>, QString> audio)
{
    const int n = int(run->chunks.size());
    auto failed = [this, run, i](const QString& description) {
        ++run->failures;
        debug.log(QStringLiteral("Chunk %1 failed: %2 — skipping to next chunk").arg(i).arg(description), DebugConsole::LogLevel::error, kokoroCategory());
        streamNext(run);
    };
    if (!audio)
        return failed(KokoroError{KokoroError::Kind::generationFailed, audio.error()}.description());
    debug.log(QStringLiteral("Generated %1 audio samples").arg(audio->size()), DebugConsole::LogLevel::info, kokoroCategory());
    if (m_playbackStopped || m_speakSession != run->session)
        return finishRun(run, std::nullopt);
    if (i < n) {
        if (auto problem = scheduleBuffer(run, *audio))
            return failed(KokoroError{KokoroError::Kind::audioPlaybackFailed, *problem}.description());
        run->queuedUnwaited = true;
        if (run->progress)
            run->progress(i, n);
        return streamWhenPlaybackNear(run);
    }
    scheduleBufferAndWait(run, *audio, [this, run, i, n, failed](std::optional<QString> problem) {
        if (problem)
            return failed(KokoroError{KokoroError::Kind::audioPlaybackFailed, *problem}.description());
        run->queuedUnwaited = false;
        if (run->progress)
            run->progress(i, n);
        streamNext(run);
    });
}

void KokoroTTSEngine::finishRun(const std::shared_ptr<Run>& run, std::optional<KokoroError> failure)
{
    const int n = int(run->chunks.size());
    if (run->failures > 0 && m_currentChunk > 0)
        debug.log(QStringLiteral("%1/%2 chunks failed during generation").arg(run->failures).arg(n), DebugConsole::LogLevel::warning, kokoroCategory());
    if (!failure && m_currentChunk > 0 && n > 0 && run->failures == n && !m_playbackStopped && m_speakSession == run->session) {
        failure = KokoroError{KokoroError::Kind::generationFailed, QStringLiteral("All %1 chunks failed").arg(n)};
        m_error = failure;
    }
    // The generation is over for this call (a newer speak resets the counters itself).
    if (m_speakSession == run->session || m_playbackStopped) {
        setGenerating(false);
        m_totalChunks = 0;
        m_currentChunk = 0;
    }
    if (run->done)
        run->done(failure);
}

// ---- audio output -----------------------------------------------------------------------------

std::optional<QString> KokoroTTSEngine::scheduleBuffer(const std::shared_ptr<Run>& run, const std::vector<float>& samples)
{
    if (!run->audioReady) {
        // Each speak starts its own stream at its first buffer, under the exception guard: a
        // throw from the sound system's set-up is this speak's failure, not the app's end. The
        // start only hands the stream to the output's opener; a server that refuses it or does
        // not answer is reported back here later.
        std::optional<QString> failure;
        ExceptionGuard::Error caught;
        QPointer<KokoroTTSEngine> self(this);
        AudioOutput::FailureHandler failed = [self, run](AudioOutput::StreamId stream, AudioOutput::Error error) {
            // From the output's opener thread: the engine is checked on the main thread, which may
            // destroy it between any look at it from there and a post to it.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, run, stream, error] {
                if (self)
                    self->audioFailed(run, stream, AudioOutput::description(error));
            }, Qt::QueuedConnection);
        };
        const bool returned = ExceptionGuard::run([&] {
            const auto stream = m_options.startAudio ? m_options.startAudio(sampleRate, failed) : m_output.start(sampleRate, QString(), failed);
            if (!stream) {
                failure = AudioOutput::description(stream.error());
                return;
            }
            m_stream = *stream;
            m_paused = false;
            run->audioReady = true;
        }, &caught);
        if (!returned)
            failure = caught.localizedDescription;
        if (failure) {
            run->audioReady = false;
            m_output.stop();
            logAudioStartFailure(*failure);
            return failure;
        }
    }
    if (!samples.empty())
        m_output.enqueue(*m_stream, samples.data(), samples.size());
    return std::nullopt;
}

void KokoroTTSEngine::logAudioStartFailure(const QString& problem)
{
    debug.log(QStringLiteral("Audio engine start failed: %1 (output %2 Hz)").arg(problem).arg(sampleRate), DebugConsole::LogLevel::error, kokoroCategory());
}

void KokoroTTSEngine::audioFailed(const std::shared_ptr<Run>& run, AudioOutput::StreamId stream, const QString& problem)
{
    if (!m_stream || *m_stream != stream)
        return; // stopped or replaced meanwhile
    logAudioStartFailure(problem);
    m_stream.reset();
    m_paused = false;
    run->audioReady = false; // the next buffer of this reading tries a new stream
    if (m_pendingWait)
        return releasePendingWait(problem);
    // Buffers queued without a wait were lost with the stream: each counts as a failed chunk.
    if (run->queuedUnwaited) {
        run->queuedUnwaited = false;
        ++run->failures;
    }
}

void KokoroTTSEngine::releasePendingWait(std::optional<QString> problem)
{
    if (m_waitTimer) {
        m_clock.cancel(m_waitTimer);
        m_waitTimer = 0;
    }
    if (auto wait = std::exchange(m_pendingWait, nullptr))
        wait(problem);
}

void KokoroTTSEngine::scheduleBufferAndWait(const std::shared_ptr<Run>& run, const std::vector<float>& samples,
                                            std::function<void(std::optional<QString>)> played)
{
    if (auto problem = scheduleBuffer(run, samples)) {
        QMetaObject::invokeMethod(this, [played, problem] { played(problem); }, Qt::QueuedConnection);
        return;
    }
    // A newer wait releases an older one.
    releasePendingWait();
    const AudioOutput::StreamId stream = *m_stream;
    m_pendingWait = std::move(played);
    QPointer<KokoroTTSEngine> self(this);
    m_output.finish(stream, [self, stream] {
        // As with a failure: posted to the application, the engine checked on its own thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, stream] {
            if (self && self->m_stream == stream)
                self->releasePendingWait();
        }, Qt::QueuedConnection);
    });
    // Should the end of playback never be reported, the wait ends by itself after the queued
    // audio's length plus 3 seconds; a pause holds this timer (see pause/resume).
    const qint64 queued = std::max<qint64>(0, m_output.queuedFrames() - m_output.playedFrames());
    m_waitRemaining = std::chrono::milliseconds(queued * 1000 / sampleRate + 3000);
    m_waitStartedAt = m_clock.monotonic();
    if (!m_paused)
        m_waitTimer = m_clock.singleShot(m_waitRemaining, [this] {
            m_waitTimer = 0;
            releasePendingWait();
        });
}

void KokoroTTSEngine::pause()
{
    if (!m_stream || m_paused)
        return;
    m_paused = true;
    m_output.pause();
    debug.log(QStringLiteral("Playback paused"), DebugConsole::LogLevel::debug, kokoroCategory());
    if (m_waitTimer) {
        m_clock.cancel(m_waitTimer);
        m_waitTimer = 0;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.monotonic() - m_waitStartedAt);
        m_waitRemaining = std::max(std::chrono::milliseconds(0), m_waitRemaining - elapsed);
    }
}

void KokoroTTSEngine::resume()
{
    if (!m_stream || !m_paused)
        return;
    m_paused = false;
    m_output.resume();
    debug.log(QStringLiteral("Playback resumed"), DebugConsole::LogLevel::debug, kokoroCategory());
    if (m_pendingWait && !m_waitTimer) {
        m_waitStartedAt = m_clock.monotonic();
        m_waitTimer = m_clock.singleShot(m_waitRemaining, [this] {
            m_waitTimer = 0;
            releasePendingWait();
        });
    }
}

void KokoroTTSEngine::stop()
{
    m_playbackStopped = true;
    ++m_speakSession;
    if (m_stream) {
        m_output.stop(*m_stream);
        m_stream.reset();
    }
    m_paused = false;
    releasePendingWait();
}

// ---- export -----------------------------------------------------------------------------------

void KokoroTTSEngine::exportAudio(const QString& text, const QString& voiceId, std::function<void(std::expected<QString, KokoroError>)> done)
{
    const QString cleaned = cleanTextForSpeech(text);
    debug.log(QStringLiteral("Generating to file with Kokoro voice: %1 for %2 chars (original: %3)")
                  .arg(voiceId)
                  .arg(TextUnits::graphemeCount(cleaned))
                  .arg(TextUnits::graphemeCount(text)),
              DebugConsole::LogLevel::info, kokoroCategory());
    auto render = [this, cleaned, voiceId, done] {
        if (!m_runtime)
            return done(std::unexpected(KokoroError{KokoroError::Kind::modelLoadFailed, QStringLiteral("Engine not initialized")}));
        const auto voice = voiceEmbedding(voiceId);
        if (!voice)
            return done(std::unexpected(KokoroError{KokoroError::Kind::voiceNotFound, voiceId}));
        setGenerating(true);
        const QStringList chunks = splitIntoChunks(cleaned);
        debug.log(QStringLiteral("Split text into %1 chunks for export (max %2 chars each)").arg(chunks.size()).arg(maxChunkLength),
                  DebugConsole::LogLevel::info, kokoroCategory());
        auto runtime = m_runtime;
        const auto language = languageOf(voiceId);
        const std::vector<float> embedding = *voice;
        struct Rendered {
            std::vector<float> samples;
            QStringList lines; // log lines, written on the main thread
        };
        BackgroundWork::run<Rendered>(this, [runtime, language, embedding, chunks] {
            Rendered r;
            const int n = int(chunks.size());
            for (int i = 0; i < n; ++i) {
                r.lines << QStringLiteral("Export chunk %1/%2 (%3 chars)").arg(i + 1).arg(n).arg(TextUnits::graphemeCount(chunks[i]));
                auto audio = runtime->generate(embedding, language, chunks[i], 1.0f);
                if (audio)
                    r.samples.insert(r.samples.end(), audio->begin(), audio->end());
                else
                    r.lines << QStringLiteral("!Export chunk %1 failed: %2 — skipping")
                                   .arg(i + 1)
                                   .arg(KokoroError{KokoroError::Kind::generationFailed, audio.error()}.description());
                if (i < n - 1)
                    r.samples.insert(r.samples.end(), size_t(exportGapSamples), 0.0f);
            }
            return r;
        }, [this, done](Rendered r) {
            for (const QString& line : std::as_const(r.lines)) {
                const bool failure = line.startsWith(QLatin1Char('!'));
                debug.log(failure ? line.mid(1) : line, failure ? DebugConsole::LogLevel::error : DebugConsole::LogLevel::info, kokoroCategory());
            }
            debug.log(QStringLiteral("Generated %1 total audio samples for export").arg(r.samples.size()), DebugConsole::LogLevel::info, kokoroCategory());
            const QString path = AudioPlaybackHelper::temporaryWAVURL(QStringLiteral("kokoro"));
            const auto written = AudioPlaybackHelper::writeWAV(r.samples, sampleRate, path);
            setGenerating(false);
            if (!written) {
                debug.log(QStringLiteral("Export generation failed: ") + written.error().description(), DebugConsole::LogLevel::error, kokoroCategory());
                return done(std::unexpected(KokoroError{KokoroError::Kind::generationFailed, written.error().description()}));
            }
            debug.log(QStringLiteral("Audio exported to: ") + LogText::path(path), DebugConsole::LogLevel::success, kokoroCategory());
            done(path);
        });
    };
    if (m_loaded)
        return render();
    loadModel([render, done](std::optional<KokoroError> failure) {
        if (failure)
            return done(std::unexpected(*failure));
        render();
    });
}

const QList<KokoroTTSEngine::KokoroVoiceInfo>& KokoroTTSEngine::voiceTable()
{
    static const QList<KokoroVoiceInfo> table = {
        {"af_heart", "Heart (US)", "Warm American female voice", "en-US"},
        {"af_bella", "Bella (US)", "Clear American female voice", "en-US"},
        {"af_nicole", "Nicole (US)", "Professional American female voice", "en-US"},
        {"af_sarah", "Sarah (US)", "Friendly American female voice", "en-US"},
        {"af_sky", "Sky (US)", "Youthful American female voice", "en-US"},
        {"am_adam", "Adam (US)", "Deep American male voice", "en-US"},
        {"am_michael", "Michael (US)", "Natural American male voice", "en-US"},
        {"bf_emma", "Emma (UK)", "British female voice", "en-GB"},
        {"bf_isabella", "Isabella (UK)", "Elegant British female voice", "en-GB"},
        {"bm_george", "George (UK)", "British male voice", "en-GB"},
        {"bm_lewis", "Lewis (UK)", "Clear British male voice", "en-GB"},
    };
    return table;
}

std::optional<KokoroTTSEngine::KokoroVoiceInfo> KokoroTTSEngine::voiceInfo(const QString& voiceId)
{
    for (const auto& v : voiceTable())
        if (v.id == voiceId)
            return v;
    return std::nullopt;
}

#include "moc_KokoroTTSEngine.cpp"
