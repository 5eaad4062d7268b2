#include "Dictation/WhisperSTTEngine.h"

#include "Platform/Clock.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <cmath>

#include "Base/DebugConsole.h"
#include "Dictation/SpeechAudio.h"
#include "Dictation/SpeechModelUsage.h"
#include "Dictation/SpeechToolkitModels.h"
#include "Dictation/SpeechWork.h"
#include "Models/ModelManager.h"
#include "Platform/LogText.h"
#include "Platform/AppPaths.h"
#include "Platform/IcuRegex.h"
#include "Platform/SharedRegistry.h"

using Level = DebugConsole::LogLevel;

namespace {
const QString kCategory = QStringLiteral("Whisper");

const QList<WhisperSTTEngine::WhisperModelInfo>& catalogue()
{
    static const QList<WhisperSTTEngine::WhisperModelInfo> models = {
        {"whisper-large-v3-turbo", "Large V3 Turbo", "openai_whisper-large-v3_turbo",
         "Best balance of speed and accuracy (recommended)", "ggml-large-v3-turbo.bin"},
        {"whisper-large-v3-mlx", "Large V3", "openai_whisper-large-v3", "Highest accuracy, slower", "ggml-large-v3.bin"},
        {"whisper-small-mlx", "Small", "openai_whisper-small", "Fastest, good for quick notes", "ggml-small.bin"},
    };
    return models;
}

// The model's file: in the engine's own folder for the variant (under the catalogue's file name,
// or any ggml file there), else where the model downloads keep it, the model store's folder of
// the id. Empty when neither holds it.
QString findModelFile(const WhisperSTTEngine::WhisperModelInfo& info)
{
    const QDir own(QDir(WhisperSTTEngine::modelStorageURL()).filePath(info.variant));
    if (QFileInfo(own.filePath(info.fileName)).isFile())
        return own.filePath(info.fileName);
    const QStringList bins = own.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    if (!bins.isEmpty())
        return own.filePath(bins.first());
    const QString stored = QDir(ModelManager::defaultModelsDirectory()).filePath(info.id + QLatin1Char('/') + info.fileName);
    return QFileInfo(stored).isFile() ? stored : QString();
}

// Runs on a worker: a missing model is fetched through the model downloads first.
std::expected<std::shared_ptr<WhisperRuntime>, QString> defaultFactory(const WhisperSTTEngine::WhisperModelInfo& info)
{
    QString path = findModelFile(info);
    if (path.isEmpty()) {
        auto fetched = SpeechToolkitModels::fetch(info.id, {});
        if (!fetched)
            return std::unexpected(fetched.error());
        path = findModelFile(info);
        if (path.isEmpty())
            return std::unexpected(QStringLiteral("The download of %1 holds no Whisper model file (%2)").arg(info.id, info.fileName));
    }
    return WhisperRuntime::load(path);
}
}

QString WhisperSTTEngine::WhisperError::description() const
{
    switch (kind) {
    case Kind::modelLoadFailed: return QStringLiteral("Failed to load Whisper model: ") + message;
    case Kind::transcriptionFailed: return QStringLiteral("Failed to transcribe audio: ") + message;
    case Kind::recordingFailed: return QStringLiteral("Failed to record audio: ") + message;
    case Kind::modelNotDownloaded: return QStringLiteral("Whisper model not downloaded. Please download it from Models.");
    case Kind::microphonePermissionDenied:
        return QStringLiteral("Microphone permission denied. Please allow microphone access in your desktop's sound settings.");
    case Kind::pipelineNotAvailable:
        return QStringLiteral("The Whisper runtime is not available. Rebuild the app with whisper.cpp included.");
    }
    return message;
}

WhisperSTTEngine::WhisperSTTEngine(Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_factory(defaultFactory),
      m_random([] { return QRandomGenerator::global()->generateDouble(); })
{
    log(QStringLiteral("WhisperSTTEngine initialized"), int(Level::info));
}

WhisperSTTEngine::~WhisperSTTEngine()
{
    if (m_progressTask)
        m_clock.cancel(m_progressTask);
}

WhisperSTTEngine& WhisperSTTEngine::shared()
{
    return SharedRegistry::get<WhisperSTTEngine>(
        [] { return SpeechModelUsage::makeRegistered<WhisperSTTEngine>(ModelMemoryManager::ModelType::whisper); });
}

void WhisperSTTEngine::log(const QString& message, int level) const
{
    DebugConsole::shared().log(message, Level(level), kCategory);
}

std::optional<WhisperSTTEngine::WhisperModelInfo> WhisperSTTEngine::modelInfo(const QString& id)
{
    for (const auto& m : catalogue())
        if (m.id == id)
            return m;
    return std::nullopt;
}

QList<WhisperSTTEngine::WhisperModelInfo> WhisperSTTEngine::allModels() { return catalogue(); }

QString WhisperSTTEngine::modelStorageURL() { return AppPaths::dataSubfolder(QStringLiteral("WhisperModels")); }

bool WhisperSTTEngine::modelFolderExists(const QString& id)
{
    const auto info = modelInfo(id);
    return info && (QFileInfo(QDir(modelStorageURL()).filePath(info->variant)).isDir() || !findModelFile(*info).isEmpty());
}

QString WhisperSTTEngine::modelFilePath(const QString& id)
{
    const auto info = modelInfo(id);
    return info ? findModelFile(*info) : QString();
}

QString WhisperSTTEngine::formatTime(double seconds)
{
    const int whole = int(seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// ---- published state ----------------------------------------------------------------------
void WhisperSTTEngine::setLoaded(bool v) { m_isLoaded = v; emit isLoadedChanged(); }
void WhisperSTTEngine::setTranscribing(bool v) { m_isTranscribing = v; emit isTranscribingChanged(); }
void WhisperSTTEngine::setDownloading(bool v) { m_isDownloading = v; emit isDownloadingChanged(); }
void WhisperSTTEngine::setProgress(double v) { m_loadingProgress = v; emit loadingProgressChanged(); }
void WhisperSTTEngine::setStatus(const QString& v) { m_loadingStatus = v; emit loadingStatusChanged(); }
void WhisperSTTEngine::setTranscriptionProgress(double v) { m_transcriptionProgress = v; emit transcriptionProgressChanged(); }
void WhisperSTTEngine::setTranscriptionStatus(const QString& v) { m_transcriptionStatus = v; emit transcriptionStatusChanged(); }

// ---- normalisation ------------------------------------------------------------------------
QString WhisperSTTEngine::normalizeCapitalization(const QString& input) const
{
    static const QSet<QString> acronyms = {
        "AI", "ML", "API", "URL", "HTTP", "HTTPS", "JSON", "XML", "HTML", "CSS", "JS", "CPU", "GPU",
        "RAM", "SSD", "USB", "PDF", "PNG", "JPEG", "GIF", "MP3", "MP4", "SDK", "CLI", "UI", "UX", "ID",
        "OK", "LLM", "MLX", "NLP", "GPT", "AWS", "GCP", "SQL", "NASA", "USA", "UK"};
    static const IcuRegex special = IcuRegex::must(QStringLiteral("<\\|[^|]*\\|>"));

    QString text = special.replaceAll(input, QString());
    text.replace(QStringLiteral(" - "), QStringLiteral(" "));
    text.remove(QStringLiteral("- "));
    text = text.trimmed();
    if (text.isEmpty())
        return text;

    log(QStringLiteral("Raw transcription before normalization: %1 characters").arg(text.size()), int(Level::info));

    int letters = 0, upper = 0;
    for (const char32_t cp : text.toUcs4()) {
        if (QChar::isLetter(cp)) {
            ++letters;
            if (QChar::isUpper(cp))
                ++upper;
        }
    }
    if (letters == 0)
        return text;
    const double ratio = double(upper) / double(letters);
    log(QStringLiteral("Uppercase ratio: %1/%2 = %3%").arg(upper).arg(letters).arg(ratio * 100.0, 0, 'f', 1), int(Level::info));
    if (ratio < 0.5) {
        log(QStringLiteral("Uppercase ratio below 50%, keeping original text"), int(Level::info));
        return text;
    }
    log(QStringLiteral("Normalizing capitalization (uppercase ratio too high)..."), int(Level::info));

    // Words at horizontal white space; newlines stay inside words, runs of spaces give empty words.
    QStringList words;
    QString current;
    for (const QChar c : text) {
        if (c == u'\t' || c.category() == QChar::Separator_Space) {
            words << current;
            current.clear();
        } else {
            current += c;
        }
    }
    words << current;

    bool capitalizeNext = true;
    QStringList out;
    for (const QString& word : words) {
        int cut = word.size();
        while (cut > 0 && word.at(cut - 1).isPunct())
            --cut;
        if (cut == 0) {
            out << word;
            continue;
        }
        const QString core = word.left(cut);
        const QString trailing = word.mid(cut);
        QString written;
        if (acronyms.contains(core.toUpper()))
            written = core.toUpper();
        else if (capitalizeNext)
            written = core.left(1).toUpper() + core.mid(1).toLower();
        else
            written = core.toLower();
        out << written + trailing;
        capitalizeNext = word.endsWith(u'.') || word.endsWith(u'!') || word.endsWith(u'?');
    }
    const QString result = out.join(u' ');
    log(QStringLiteral("Normalized transcription: %1 characters").arg(result.size()), int(Level::info));
    return result;
}

// ---- loading ------------------------------------------------------------------------------
void WhisperSTTEngine::loadModel(const QString& modelId, LoadCompletion completion)
{
    auto finish = [completion](Result<void> r) { if (completion) completion(std::move(r)); };
    if (m_ready && m_currentModelId == modelId) {
        log(QStringLiteral("Whisper model %1 already loaded, skipping").arg(modelId), int(Level::info));
        finish({});
        return;
    }
    log(QStringLiteral("Loading Whisper model (%1)...").arg(modelId), int(Level::info));
    const auto info = modelInfo(modelId);
    if (!info) {
        finish(std::unexpected(WhisperError::modelLoadFailed(QStringLiteral("Unknown model: ") + modelId)));
        return;
    }
    m_currentModelId = modelId;
    const quint64 generation = ++m_loadGeneration;
    setProgress(0.1);
    setStatus(QStringLiteral("Preparing model..."));

    const QString storage = modelStorageURL();
    if (auto made = AppPaths::ensureFolder(storage))
        log(QStringLiteral("Whisper model folder: %1").arg(*made), int(Level::debug));
    else
        log(QStringLiteral("Could not create the Whisper model folder: %1").arg(made.error()), int(Level::error));
    cleanupIncompleteDownloads();

    setDownloading(true);
    setStatus(QStringLiteral("Loading Whisper model..."));
    setProgress(0.15);
    log(QStringLiteral("A missing %1 is fetched through the model downloads").arg(info->variant), int(Level::info));
    log(QStringLiteral("Initializing whisper.cpp with %1").arg(info->variant), int(Level::info));

    const bool cached = modelFolderExists(modelId);
    setProgress(cached ? 0.5 : 0.1);
    stopProgressTask();
    m_shouldStopProgress = false;
    m_loadingInitializationPhase = cached;
    log(cached ? QStringLiteral("Loading existing model...") : QStringLiteral("Starting model download..."), int(Level::info));
    setStatus(cached ? QStringLiteral("Loading model...") : QStringLiteral("Downloading model..."));
    startProgressTask();
    log(QStringLiteral("Model %1 from the folder %2").arg(info->variant, storage), int(Level::info));
    log(QStringLiteral("Starting whisper.cpp initialization"), int(Level::info));

    // The time-out and the creation race; whichever ends first settles this load.
    struct LoadRun {
        bool settled = false;
        Clock::TimerId timeout = 0;
    };
    auto run = std::make_shared<LoadRun>();

    auto fail = [this, finish](const WhisperError& error, bool timedOut) {
        if (timedOut)
            log(QStringLiteral("whisper.cpp initialization timed out after 2 minutes"), int(Level::error));
        m_shouldStopProgress = true;
        stopProgressTask();
        log(QStringLiteral("Failed to load Whisper: ") + error.description(), int(Level::error));
        m_ready = false;
        setLoaded(false);
        setDownloading(false);
        setProgress(0);
        setStatus(QString());
        finish(std::unexpected(error));
    };

    run->timeout = m_clock.singleShot(std::chrono::seconds(loadTimeoutSeconds), [run, fail] {
        if (run->settled)
            return;
        run->settled = true;
        fail(WhisperError::modelLoadFailed(QStringLiteral("Model loading timed out - please try again")), true);
    });

    using Loaded = std::expected<std::shared_ptr<WhisperRuntime>, QString>;
    SpeechWork::run<Loaded>(this, [factory = m_factory, info = *info] { return factory(info); },
        [this, run, fail, finish, generation](Loaded loaded) {
            if (run->settled)
                return; // timed out: this late result is dropped (and freed)
            run->settled = true;
            m_clock.cancel(run->timeout);
            if (!loaded) {
                fail(WhisperError::modelLoadFailed(loaded.error()), false);
                return;
            }
            m_pipeline = *loaded;
            m_ready = true;
            m_shouldStopProgress = true;
            stopProgressTask();
            log(QStringLiteral("Progress task cancelled after successful load"), int(Level::debug));
            setDownloading(false);
            setProgress(1.0);
            setStatus(QStringLiteral("Ready!"));
            // "Ready!" stays up for 0.3 s before the status clears and isLoaded is published,
            // but nobody waits for that: whoever awaited this load (a dictation, a recognition
            // that loads on demand) goes on now with the stored pipeline. A newer load owns the
            // published state by the end of the pause; an unload in it leaves isLoaded false.
            QPointer<WhisperSTTEngine> self(this);
            m_clock.singleShot(std::chrono::milliseconds(readyPauseMs), [self, generation] {
                if (!self || self->m_loadGeneration != generation)
                    return;
                self->setStatus(QString());
                if (!self->m_ready)
                    return;
                self->setLoaded(true);
                self->log(QStringLiteral("Whisper model loaded successfully"), int(Level::success));
            });
            finish({});
        });
}

void WhisperSTTEngine::startProgressTask()
{
    QPointer<WhisperSTTEngine> self(this);
    m_progressTask = m_clock.repeating(std::chrono::milliseconds(500), [self] {
        if (self)
            self->progressStep();
    });
}

void WhisperSTTEngine::stopProgressTask()
{
    if (m_progressTask) {
        m_clock.cancel(m_progressTask);
        m_progressTask = 0;
    }
}

void WhisperSTTEngine::progressStep()
{
    if (m_shouldStopProgress) {
        log(QStringLiteral("Progress task stopped"), int(Level::debug));
        stopProgressTask();
        return;
    }
    double p = m_loadingProgress;
    if (!m_loadingInitializationPhase) {
        if (p < 0.7) {
            p = std::min(p + 0.02 + 0.03 * m_random(), 0.7);
            setProgress(p);
            const int percent = int(p * 100.0);
            setStatus(QStringLiteral("Downloading model... %1%").arg(percent));
            log(QStringLiteral("Loading progress: %1%").arg(percent), int(Level::debug));
        }
        if (p < 0.7)
            return;
        m_loadingInitializationPhase = true;
        log(QStringLiteral("Download likely complete, entering initialization phase"), int(Level::info));
    }
    p = std::min(p + (1.0 - p) * 0.03 + 0.005 * m_random(), 0.999);
    setProgress(p);
    QString status;
    if (p < 0.78) status = QStringLiteral("Loading model into memory...");
    else if (p < 0.85) status = QStringLiteral("Preparing audio encoder...");
    else if (p < 0.92) status = QStringLiteral("Initializing decoder...");
    else if (p < 0.97) status = QStringLiteral("Finalizing...");
    else status = QStringLiteral("Almost ready...");
    setStatus(status);
    log(QStringLiteral("Initialization progress: %1% - %2").arg(int(p * 100.0)).arg(status), int(Level::debug));
}

void WhisperSTTEngine::cleanupIncompleteDownloads()
{
    // Downloads in flight live in the app's cache folder; the model folder may hold leftovers too.
    removeIncompleteDownloads(AppPaths::cacheFolder());
    removeIncompleteDownloads(modelStorageURL());
}

void WhisperSTTEngine::removeIncompleteDownloads(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return;
    // Hidden items are skipped, and so is everything below a hidden folder.
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeFirst());
        for (const QFileInfo& item : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
            if (item.fileName().contains(QStringLiteral(".incomplete"))) {
                log(QStringLiteral("Removing incomplete download: ") + item.fileName(), int(Level::warning));
                if (item.isDir())
                    QDir(item.filePath()).removeRecursively();
                else
                    QFile::remove(item.filePath());
            } else if (item.isDir()) {
                pending << item.filePath();
            }
        }
    }
}

void WhisperSTTEngine::unloadModel()
{
    m_pipeline.reset();
    m_ready = false;
    setLoaded(false);
    setProgress(0);
    log(QStringLiteral("Whisper model unloaded"), int(Level::info));
}

// ---- recognition --------------------------------------------------------------------------
void WhisperSTTEngine::ensureLoaded(std::function<void(Result<void>)> next, bool)
{
    SpeechModelUsage::record(ModelMemoryManager::ModelType::whisper);
    auto afterLoad = [this, next](Result<void> loaded) {
        if (!loaded) {
            next(loaded);
            return;
        }
        if (!m_pipeline) {
            next(std::unexpected(WhisperError::modelLoadFailed(QStringLiteral("whisper.cpp pipeline is not initialized"))));
            return;
        }
        next({});
    };
    if (!m_ready) {
        log(QStringLiteral("Model not loaded, attempting to load..."), int(Level::warning));
        loadModel(m_currentModelId, afterLoad);
        return;
    }
    afterLoad({});
}

void WhisperSTTEngine::transcribe(const QString& audioPath, TextCompletion completion)
{
    log(QStringLiteral("Transcribing audio from: ") + LogText::path(audioPath), int(Level::info));
    ensureLoaded([this, audioPath, completion](Result<void> ready) {
        if (!ready) {
            completion(std::unexpected(ready.error()));
            return;
        }
        runRecognition({}, true, audioPath, completion);
    }, true);
}

void WhisperSTTEngine::transcribeSamples(std::vector<float> samples, int sampleRate, TextCompletion completion)
{
    log(QStringLiteral("Transcribing %1 samples at %2Hz").arg(samples.size()).arg(sampleRate), int(Level::info));
    auto shared = std::make_shared<std::vector<float>>(std::move(samples));
    ensureLoaded([this, shared, completion](Result<void> ready) {
        if (!ready) {
            completion(std::unexpected(ready.error()));
            return;
        }
        runRecognition(std::move(*shared), false, QString(), completion);
    }, true);
}

void WhisperSTTEngine::runRecognition(std::vector<float> samples, bool fromFile, QString path, TextCompletion completion)
{
    setTranscribing(true);
    struct Heard {
        QString text;
        RecognitionTimes times;
    };
    using Outcome = std::expected<Heard, QString>;
    SpeechWork::run<Outcome>(this,
        [pipeline = m_pipeline, options = m_baseOptions, samples = std::move(samples), fromFile, path]() mutable -> Outcome {
            QElapsedTimer work;
            work.start();
            Heard heard;
            if (fromFile) {
                auto decoded = SpeechAudio::readFile(path);
                if (!decoded)
                    return std::unexpected(decoded.error());
                samples = std::move(decoded->samples);
                heard.times.readMs = double(work.nsecsElapsed()) / 1e6;
            }
            auto result = pipeline->transcribe(samples, options);
            if (!result)
                return std::unexpected(result.error());
            heard.text = std::move(result->text);
            heard.times.runtimeMs = result->runtimeMs;
            heard.times.workMs = double(work.nsecsElapsed()) / 1e6;
            return heard;
        },
        [this, completion](Outcome outcome) {
            setTranscribing(false);
            if (!outcome) {
                log(QStringLiteral("Transcription failed: ") + outcome.error(), int(Level::error));
                completion(std::unexpected(WhisperError::transcriptionFailed(outcome.error())));
                return;
            }
            m_lastRecognitionTimes = outcome->times;
            const QString text = normalizeCapitalization(outcome->text.trimmed());
            m_transcription = text;
            emit transcriptionChanged();
            log(QStringLiteral("Transcription completed: %1 characters in %2 ms (whisper.cpp %3 ms)")
                    .arg(text.size())
                    .arg(outcome->times.workMs, 0, 'f', 1)
                    .arg(outcome->times.runtimeMs, 0, 'f', 1),
                int(Level::success));
            completion(text);
        });
}

QList<TimedWord> WhisperSTTEngine::wordsOfText(QList<TimedWord> words, const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList written = text.split(space, Qt::SkipEmptyParts);
    if (written.size() == words.size())
        for (int i = 0; i < words.size(); ++i)
            words[i].word = written[i];
    return words;
}

void WhisperSTTEngine::transcribeWithSegments(const QString& audioPath, SegmentsCompletion completion)
{
    log(QStringLiteral("Transcribing with segments from: ") + LogText::path(audioPath), int(Level::info));
    ensureLoaded([this, audioPath, completion](Result<void> ready) {
        if (!ready) {
            completion(std::unexpected(ready.error()));
            return;
        }
        setTranscribing(true);
        auto reset = [this] {
            setTranscribing(false);
            setTranscriptionProgress(1.0);
            setTranscriptionStatus(QString());
        };
        setTranscriptionProgress(0);
        setTranscriptionStatus(QStringLiteral("Starting transcription..."));
        const auto duration = SpeechAudio::duration(audioPath);
        if (!duration) {
            reset();
            completion(std::unexpected(WhisperError::transcriptionFailed(duration.error())));
            return;
        }
        log(QStringLiteral("Audio duration: %1s").arg(*duration, 0, 'f', 1), int(Level::info));

        WhisperRuntime::Options options = m_baseOptions;
        options.temperature = 0.0f;
        options.temperatureIncrement = 0.2f;
        options.sampleLength = 224;
        options.timestamps = true;
        options.wordTimestamps = true;
        options.compressionRatioThreshold = 2.4f;
        options.logProbThreshold = -1.0f;
        options.noSpeechThreshold = 0.6f;
        // A window's first token is never a blank or the end of the text, as in whisper.cpp's
        // defaults: at a fallback's temperature their share of the draw otherwise moves which
        // token a draw picks, so a window after a pause could be heard differently.
        options.suppressBlank = true;
        const double total = *duration;
        QPointer<WhisperSTTEngine> self(this);
        WhisperRuntime::Progress progress = [self, total](double t) {
            SpeechWork::post(self.data(), [self, t, total] {
                self->m_currentDecodingTime = t;
                emit self->currentDecodingTimeChanged();
                if (total > 0)
                    self->setTranscriptionProgress(std::min(t / total, 1.0));
                self->setTranscriptionStatus(QStringLiteral("Transcribing %1 - %2")
                                                 .arg(formatTime(std::max(t - 30.0, 0.0)), formatTime(t)));
            });
            return true;
        };
        using Outcome = std::expected<WhisperRuntime::Result, QString>;
        SpeechWork::run<Outcome>(this,
            [pipeline = m_pipeline, options, audioPath, progress]() -> Outcome {
                // A long file is heard in windows of the model's 30 s cut in pauses, each on its
                // own: a 16 kHz mono file (a recording) is read as it is heard, any other one
                // decoded first.
                if (auto stream = SpeechAudio::openMono(audioPath))
                    return pipeline->transcribe(*stream, options, progress);
                auto decoded = SpeechAudio::readFile(audioPath);
                if (!decoded)
                    return std::unexpected(decoded.error());
                size_t at = 0;
                const std::vector<float>& samples = decoded->samples;
                return pipeline->transcribe([&](std::vector<float>& into, size_t count) -> std::expected<size_t, QString> {
                    const size_t n = std::min(count, samples.size() - at);
                    into.insert(into.end(), samples.begin() + qsizetype(at), samples.begin() + qsizetype(at + n));
                    at += n;
                    return n;
                }, options, progress);
            },
            [this, completion, reset, total](Outcome outcome) {
                if (!outcome) {
                    log(QStringLiteral("Transcription with segments failed: ") + outcome.error(), int(Level::error));
                    reset();
                    completion(std::unexpected(WhisperError::transcriptionFailed(outcome.error())));
                    return;
                }
                QList<TimedSegment> segments;
                for (TimedSegment seg : outcome->segments) {
                    const QString trimmed = seg.text.trimmed();
                    if (trimmed.isEmpty())
                        continue;
                    seg.text = normalizeCapitalization(trimmed);
                    seg.words = wordsOfText(std::move(seg.words), seg.text);
                    // Word times from the runtime can step back or pass the end of the audio
                    // at window edges: keep them ordered and inside the recording.
                    double floor = seg.start;
                    for (TimedWord& w : seg.words) {
                        w.startTime = std::clamp(w.startTime, floor, total);
                        w.endTime = std::clamp(w.endTime, w.startTime, total);
                        floor = w.endTime;
                    }
                    seg.end = std::min(seg.end, total);
                    segments.append(seg);
                }
                log(QStringLiteral("Transcription with segments completed: %1 segments").arg(segments.size()), int(Level::success));
                reset();
                completion(segments);
            });
    }, true);
}

#include "moc_WhisperSTTEngine.cpp"
