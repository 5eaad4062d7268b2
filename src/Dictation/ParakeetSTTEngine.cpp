#include "Dictation/ParakeetSTTEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

#include "Base/DebugConsole.h"
#include "Dictation/SpeechAudio.h"
#include "Dictation/SpeechModelUsage.h"
#include "Dictation/SpeechToolkitModels.h"
#include "Dictation/SpeechWork.h"
#include "Platform/LogText.h"
#include "Platform/SharedRegistry.h"

using Level = DebugConsole::LogLevel;

namespace {
void plog(const QString& message, Level level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("Parakeet"));
}

ParakeetSTTEngine::ParakeetError makeError(ParakeetSTTEngine::ParakeetError::Kind kind, const QString& message = {})
{
    return {kind, message};
}

QString trimmedText(const QString& s) { return s.trimmed(); }

using Raw = std::expected<ParakeetRuntime::Result, QString>;

// The runtime's result of a recognition, or the engine's error; a runtime failure is logged
// with `failureLine` in front when one is given.
ParakeetSTTEngine::Result<ParakeetRuntime::Result> outcome(ParakeetSTTEngine::Result<Raw> r, const char* failureLine)
{
    if (!r)
        return std::unexpected(r.error());
    if (!*r) {
        if (failureLine)
            plog(QLatin1String(failureLine) + r->error(), Level::error);
        return std::unexpected(makeError(ParakeetSTTEngine::ParakeetError::Kind::transcriptionFailed, r->error()));
    }
    return std::move(**r);
}

// The completion of the plain-text recognitions (file and samples): the trimmed text, logged.
std::function<void(ParakeetSTTEngine::Result<Raw>)> textCompletion(std::function<void(ParakeetSTTEngine::Result<QString>)> completion)
{
    return [completion](ParakeetSTTEngine::Result<Raw> r) {
        auto result = outcome(std::move(r), "Parakeet transcription failed: ");
        if (!result) {
            completion(std::unexpected(result.error()));
            return;
        }
        const QString text = trimmedText(result->text);
        plog(QStringLiteral("Parakeet transcription: %1 characters").arg(text.size()), Level::success);
        completion(text);
    };
}

std::expected<std::shared_ptr<ParakeetRuntime>, ParakeetSTTEngine::ParakeetError>
parakeetDefaultFactory(ParakeetSTTEngine::ParakeetModelVersion version, const ParakeetSTTEngine::Progress& progress)
{
    using Kind = ParakeetSTTEngine::ParakeetError::Kind;
    const QString id = ParakeetSTTEngine::rawValue(version);
    QString path = ParakeetSTTEngine::modelFilePath(version);
    if (path.isEmpty()) {
        // The download's own words (the hub not found or refusing, no network) say what to do.
        auto folder = SpeechToolkitModels::fetch(id, progress);
        if (!folder)
            return std::unexpected(makeError(Kind::downloadFailed, folder.error()));
        path = ParakeetSTTEngine::modelFilePath(version);
        if (path.isEmpty())
            return std::unexpected(makeError(Kind::downloadFailed, QStringLiteral("The download of %1 holds no Parakeet model file").arg(id)));
    }
    auto runtime = ParakeetRuntime::load(path);
    if (!runtime)
        return std::unexpected(makeError(Kind::initializationFailed, runtime.error()));
    return *runtime;
}
}

QString ParakeetSTTEngine::rawValue(ParakeetModelVersion v)
{
    return v == ParakeetModelVersion::v3 ? QStringLiteral("parakeet-tdt-v3") : QStringLiteral("parakeet-tdt-v2");
}

std::optional<ParakeetSTTEngine::ParakeetModelVersion> ParakeetSTTEngine::versionFromRawValue(const QString& raw)
{
    if (raw == u"parakeet-tdt-v3")
        return ParakeetModelVersion::v3;
    if (raw == u"parakeet-tdt-v2")
        return ParakeetModelVersion::v2;
    return std::nullopt;
}

QString ParakeetSTTEngine::modelFilePath(ParakeetModelVersion version)
{
    const QString folder = SpeechToolkitModels::existingFolder(rawValue(version));
    if (folder.isEmpty())
        return {};
    const QStringList bins = QDir(folder).entryList({QStringLiteral("*.bin"), QStringLiteral("*.gguf")}, QDir::Files, QDir::Name);
    return bins.isEmpty() ? QString() : QDir(folder).filePath(bins.first());
}

ParakeetSTTEngine::ParakeetSTTEngine(QObject* parent) : PublishedSpeechEngine(parent), m_factory(parakeetDefaultFactory)
{
    plog(QStringLiteral("ParakeetSTTEngine initialized"), Level::info);
}

ParakeetSTTEngine::~ParakeetSTTEngine() = default;

ParakeetSTTEngine& ParakeetSTTEngine::shared()
{
    return SharedRegistry::get<ParakeetSTTEngine>(
        [] { return SpeechModelUsage::makeRegistered<ParakeetSTTEngine>(ModelMemoryManager::ModelType::parakeet); });
}

void ParakeetSTTEngine::loadModel(ParakeetModelVersion version, Progress progress, LoadCompletion completion)
{
    if (isLoaded()) {
        if (m_loadedModelVersion == version) {
            plog(QStringLiteral("Parakeet model already loaded"), Level::info);
            if (progress)
                progress(1.0);
            if (completion)
                completion({});
            return;
        }
        // Another version is loaded: swap it rather than keep serving the old one.
        plog(QStringLiteral("Parakeet version changed (%1 → %2); swapping")
                 .arg(rawValue(*m_loadedModelVersion), rawValue(version)), Level::info);
        unloadModel();
    }
    if (m_inflight) {
        if (m_inflight->version == version) {
            m_inflight->waiters.append(completion);
            return;
        }
        // A load of the other version is running: wait for it, then swap.
        QPointer<ParakeetSTTEngine> self(this);
        m_inflight->waiters.append([self, version, progress, completion](Result<void>) {
            if (self)
                self->loadModel(version, progress, completion);
        });
        return;
    }
    m_inflight = std::make_unique<Inflight>(Inflight{version, {completion}});
    performLoad(version, std::move(progress));
}

void ParakeetSTTEngine::performLoad(ParakeetModelVersion version, Progress progress)
{
    m_currentModelVersion = version;
    setProgress(0.1);
    setStatus(QStringLiteral("Initializing speech model..."));
    plog(QStringLiteral("Loading Parakeet model (%1)...").arg(rawValue(version)), Level::info);
    setProgress(0.2);
    setStatus(QStringLiteral("Loading speech model..."));

    Progress forward;
    if (progress) {
        QPointer<ParakeetSTTEngine> self(this);
        forward = [self, progress](double fraction) {
            SpeechWork::post(self.data(), [progress, fraction] { progress(fraction); });
        };
    }
    using Loaded = std::expected<std::shared_ptr<ParakeetRuntime>, ParakeetError>;
    SpeechWork::run<Loaded>(this, [factory = m_factory, version, forward] { return factory(version, forward); },
        [this, version](Loaded loaded) {
            setProgress(0.6);
            setStatus(QStringLiteral("Compiling for Neural Engine..."));
            if (!loaded) {
                setProgress(0);
                setStatus(QString());
                m_error = loaded.error();
                emit errorChanged();
                plog(QStringLiteral("Failed to load Parakeet model: ") + loaded.error().message, Level::error);
                finishLoad(std::unexpected(*m_error));
                return;
            }
            m_asrManager = *loaded;
            m_loadedModelVersion = version;
            setProgress(1.0);
            setStatus(QStringLiteral("Speech model ready"));
            setLoaded(true);
            setStatus(QString());
            plog(QStringLiteral("Parakeet model loaded successfully"), Level::success);
            finishLoad({});
        });
}

void ParakeetSTTEngine::finishLoad(Result<void> result)
{
    const auto waiters = m_inflight ? m_inflight->waiters : QList<LoadCompletion>{};
    m_inflight.reset();
    for (const auto& w : waiters)
        if (w)
            w(result);
}

void ParakeetSTTEngine::unloadModel()
{
    // The runtime is freed when the last recognition that holds it ends.
    m_asrManager.reset();
    m_loadedModelVersion.reset();
    setLoaded(false);
    setProgress(0);
    setStatus(QString());
    plog(QStringLiteral("Parakeet model unloaded"), Level::info);
}

void ParakeetSTTEngine::recognize(std::shared_ptr<std::vector<float>> samples, QString path, bool,
                                  std::function<void(Result<RawOutcome>)> done)
{
    auto run = [this, samples, path, done] {
        if (!m_asrManager || !m_loadedModelVersion) {
            done(std::unexpected(makeError(ParakeetError::Kind::modelNotLoaded)));
            return;
        }
        setTranscribing(true);
        SpeechWork::run<Timed>(this,
            [runtime = m_asrManager, samples, path, threads = m_threads]() -> Timed {
                QElapsedTimer work;
                work.start();
                Timed timed;
                auto heard = [&](RawOutcome outcome) {
                    timed.outcome = std::move(outcome);
                    if (timed.outcome) {
                        timed.times.readMs += timed.outcome->readMs;
                        timed.times.stateMs = timed.outcome->stateMs;
                        timed.times.runtimeMs = timed.outcome->runtimeMs;
                    }
                };
                if (path.isEmpty()) {
                    heard(runtime->transcribe(*samples, threads));
                } else if (auto stream = SpeechAudio::openMono(path)) {
                    // A 16 kHz mono file (a recording) is read as it is heard, a window at a
                    // time, so a long one is never held whole.
                    timed.times.readMs = double(work.nsecsElapsed()) / 1e6;
                    heard(runtime->transcribe(*stream, threads));
                } else {
                    auto decoded = SpeechAudio::readFile(path);
                    timed.times.readMs = double(work.nsecsElapsed()) / 1e6;
                    if (!decoded)
                        timed.outcome = std::unexpected(decoded.error());
                    else
                        heard(runtime->transcribe(decoded->samples, threads));
                }
                timed.times.workMs = double(work.nsecsElapsed()) / 1e6;
                return timed;
            },
            [this, done](Timed timed) {
                setTranscribing(false);
                m_lastRecognitionTimes = timed.times;
                done(std::move(timed.outcome));
            });
    };
    if (!isLoaded()) {
        loadModel(m_currentModelVersion, {}, [run, done](Result<void> loaded) {
            if (!loaded)
                done(std::unexpected(loaded.error()));
            else
                run();
        });
        return;
    }
    run();
}

void ParakeetSTTEngine::transcribe(const QString& audioPath, std::function<void(Result<QString>)> completion)
{
    plog(QStringLiteral("Transcribing with Parakeet: ") + LogText::path(audioPath), Level::info);
    SpeechModelUsage::record(ModelMemoryManager::ModelType::parakeet);
    if (!isLoaded())
        plog(QStringLiteral("Model not loaded, loading now..."), Level::info);
    recognize(nullptr, audioPath, true, textCompletion(std::move(completion)));
}

void ParakeetSTTEngine::transcribeSamples(std::vector<float> samples, int sampleRate, AudioSourceType source,
                                          std::function<void(Result<QString>)> completion)
{
    plog(QStringLiteral("Transcribing %1 samples with Parakeet (source: %2)")
             .arg(samples.size()).arg(source == AudioSourceType::microphone ? "microphone" : "system"), Level::info);
    SpeechModelUsage::record(ModelMemoryManager::ModelType::parakeet);
    auto shared = std::make_shared<std::vector<float>>(sampleRate == SpeechAudio::sampleRate
                                                           ? std::move(samples)
                                                           : SpeechAudio::resampleLinear(samples, sampleRate));
    recognize(shared, QString(), true, textCompletion(std::move(completion)));
}

QList<TimedSegment> ParakeetSTTEngine::segmentsFromTokens(const QList<ParakeetRuntime::TokenTiming>& tokens)
{
    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\t'; };
    QList<TimedSegment> segments;
    QString accumulator;
    QList<TimedWord> words;
    bool opensWord = true; // the next token begins a word
    double start = 0.0;
    for (int i = 0; i < tokens.size(); ++i) {
        const auto& t = tokens[i];
        if (accumulator.isEmpty())
            start = t.start;
        accumulator += t.token;
        // Whole words: a token that begins with a space (or follows one) opens a word, the
        // others continue the word before ("Hel" + "lo", "world" + ".").
        QString piece = t.token;
        const bool spaceBefore = !piece.isEmpty() && isSpace(piece.front());
        const bool spaceAfter = !piece.isEmpty() && isSpace(piece.back());
        while (!piece.isEmpty() && isSpace(piece.front()))
            piece.remove(0, 1);
        while (!piece.isEmpty() && isSpace(piece.back()))
            piece.chop(1);
        if (!piece.isEmpty()) {
            if (opensWord || spaceBefore || words.isEmpty()) {
                words.append(TimedWord{piece, t.start, t.end});
            } else {
                words.last().word += piece;
                words.last().endTime = std::max(words.last().endTime, t.end);
            }
        }
        if (!t.token.isEmpty())
            opensWord = piece.isEmpty() || spaceAfter;
        const bool ends = t.token.contains(u'.') || t.token.contains(u'!') || t.token.contains(u'?') || i == tokens.size() - 1;
        if (ends) {
            const QString trimmed = accumulator.trimmed();
            if (!trimmed.isEmpty()) {
                segments.append(TimedSegment{trimmed, start, t.end, words});
                accumulator.clear();
                words.clear();
                opensWord = true;
            }
        }
    }
    return segments;
}

QList<TimedWord> ParakeetSTTEngine::wordsFromTokens(const QList<ParakeetRuntime::TokenTiming>& tokens)
{
    QList<TimedWord> words;
    for (const auto& t : tokens) {
        QString w = t.token;
        while (!w.isEmpty() && (w.front() == u' ' || w.front() == u'\t'))
            w.remove(0, 1);
        while (!w.isEmpty() && (w.back() == u' ' || w.back() == u'\t'))
            w.chop(1);
        if (!w.isEmpty())
            words.append(TimedWord{w, t.start, t.end});
    }
    return words;
}

void ParakeetSTTEngine::transcribeWithSegments(const QString& audioPath,
                                               std::function<void(Result<QList<TimedSegment>>)> completion)
{
    plog(QStringLiteral("Transcribing with segments: ") + LogText::path(audioPath), Level::info);
    recognize(nullptr, audioPath, false, [completion](Result<RawOutcome> r) {
        auto recognised = outcome(std::move(r), "Parakeet segment transcription failed: ");
        if (!recognised) {
            completion(std::unexpected(recognised.error()));
            return;
        }
        const auto& result = *recognised;
        if (!result.tokenTimings.isEmpty()) {
            // Each segment carries its whole words with their times (speaker labels go by them).
            const QList<TimedSegment> segments = segmentsFromTokens(result.tokenTimings);
            plog(QStringLiteral("Parakeet transcription: %1 segments extracted").arg(segments.size()), Level::success);
            completion(segments);
            return;
        }
        const QString text = result.text.trimmed();
        plog(QStringLiteral("Parakeet transcription: using fallback single segment"), Level::info);
        if (text.isEmpty())
            completion(QList<TimedSegment>{});
        else
            completion(QList<TimedSegment>{TimedSegment{text, 0.0, result.duration, {}}});
    });
}

void ParakeetSTTEngine::transcribeWithWordTimings(const QString& audioPath, std::function<void(Result<WordTimings>)> completion)
{
    recognize(nullptr, audioPath, false, [completion](Result<RawOutcome> r) {
        auto recognised = outcome(std::move(r), nullptr); // not logged here
        if (!recognised) {
            completion(std::unexpected(recognised.error()));
            return;
        }
        WordTimings out;
        out.text = recognised->text.trimmed();
        if (!recognised->tokenTimings.isEmpty()) {
            out.words = wordsFromTokens(recognised->tokenTimings);
            plog(QStringLiteral("Parakeet word timings: %1 words extracted").arg(out.words.size()), Level::success);
        }
        completion(out);
    });
}

#include "moc_ParakeetSTTEngine.cpp"
