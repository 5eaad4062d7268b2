#include "Meetings/DiarizationEngine.h"

#include "Meetings/DiarizationAudio.h"
#include "Meetings/DiarizationModelFiles.h"
#include "Models/ModelManager.h"
#include "Models/ModelMemoryManager.h"
#include "Platform/LogText.h"
#include "Platform/SharedRegistry.h"
#include "Speech/SileroVADProcessor.h"
#include "Platform/WorkPool.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <mutex>
#include <charconv>
#include <set>

using Level = DebugConsole::LogLevel;

namespace {
constexpr double kRate = DiarizationAudio::kSampleRate;

/// The shortest decimal text that reads back as the same 32-bit value.
QString shortest(float value)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(r.ptr - buffer));
}

OfflineDiarizer::Settings sharedSettings()
{
    OfflineDiarizer::Settings s;
    s.clustering.threshold = 0.75f;
    s.clustering.maxClusters = 20;
    return s;
}

int distinctSpeakers(const QList<SpeakerSegment>& segments)
{
    std::set<QString> ids;
    for (const auto& s : segments)
        ids.insert(s.speakerId);
    return int(ids.size());
}
}

std::expected<QList<SpeechRegion>, QString> SileroVoiceActivity::segmentStream(const SampleReader& read)
{
    SileroVADProcessor& vad = m_vad ? *m_vad : SileroVADProcessor::shared();
    auto regions = vad.segmentStream(read);
    if (!regions)
        return std::unexpected(vad.error().value_or(SileroVADProcessor::description(regions.error())));
    QList<SpeechRegion> out;
    for (const auto& r : *regions)
        out.append({r.first, r.second});
    return out;
}

QString DiarizationEngine::description(DiarizationError error, const QString& detail)
{
    switch (error) {
    case DiarizationError::diarizationFailed: return QStringLiteral("Failed to diarize audio: ") + detail;
    case DiarizationError::audioLoadFailed: return QStringLiteral("Failed to load audio: ") + detail;
    case DiarizationError::modelNotLoaded: return QStringLiteral("Diarization model not loaded. Please wait for initialization.");
    case DiarizationError::speechToolkitNotAvailable:
        return QStringLiteral("The on-device speech runtime (ONNX Runtime) is not available; it must be part of the build.");
    case DiarizationError::unsupportedPlatform: return QStringLiteral("Speaker diarization is not supported on this system.");
    }
    return {};
}

// What a run on the thread pool needs, kept alive by the runs themselves: the model loader and
// the offline models, which an unload drops while a run keeps its own reference.
struct DiarizationEngine::Core {
    ModelLoader models;
    std::mutex mutex;
    std::shared_ptr<SpeakerModels> offline;

    std::expected<std::shared_ptr<SpeakerModels>, QString> offlineModels()
    {
        {
            std::lock_guard lock(mutex);
            if (offline)
                return offline;
        }
        auto loaded = models(); // may fetch the files: not under the lock
        if (!loaded)
            return std::unexpected(loaded.error());
        std::lock_guard lock(mutex);
        if (!offline)
            offline = std::shared_ptr<SpeakerModels>(std::move(*loaded));
        return offline;
    }
    void drop()
    {
        std::lock_guard lock(mutex);
        offline.reset();
    }
};

DiarizationEngine::DiarizationEngine() : DiarizationEngine(Dependencies{}) {}

DiarizationEngine::DiarizationEngine(Dependencies env, QObject* parent) : QObject(parent), m_env(std::move(env))
{
    m_fetchesModels = !m_env.models;
    if (!m_env.models)
        m_env.models = fetchingOnnxModels();
    m_defaultVoiceActivity = !m_env.voiceActivity;
    m_core = std::make_shared<Core>();
    m_core->models = m_env.models;
    if (m_env.registerWithMemoryManager) {
        m_memoryManager = &ModelMemoryManager::shared();
        m_memoryManager->registerEngine(ModelMemoryManager::ModelType::diarization, this);
    }
    log(QStringLiteral("DiarizationEngine initialized"), Level::info);
}

DiarizationEngine::~DiarizationEngine()
{
    if (m_memoryManager)
        m_memoryManager->unregisterEngine(ModelMemoryManager::ModelType::diarization, this);
}

bool DiarizationEngine::needsModelDownload() const
{
    return m_fetchesModels && !DiarizationModelFiles::missing(modelFolder()).isEmpty();
}

DiarizationEngine& DiarizationEngine::shared()
{
    return SharedRegistry::get<DiarizationEngine>([] {
        Dependencies env;
        env.registerWithMemoryManager = true;
        return std::make_unique<DiarizationEngine>(std::move(env));
    });
}

DiarizationEngine::ModelLoader DiarizationEngine::onnxModels(const QString& folder)
{
    return [folder]() -> std::expected<std::unique_ptr<SpeakerModels>, QString> {
        auto models = OnnxSpeakerModels::load(folder);
        if (!models)
            return std::unexpected(models.error());
        return std::unique_ptr<SpeakerModels>(std::move(*models));
    };
}

DiarizationEngine::ModelLoader DiarizationEngine::fetchingOnnxModels()
{
    return []() -> std::expected<std::unique_ptr<SpeakerModels>, QString> {
        const QString folder = modelFolder();
        QCoreApplication* app = QCoreApplication::instance();
        const bool onMain = !app || QThread::currentThread() == app->thread();
        if (!onMain && !DiarizationModelFiles::missing(folder).isEmpty()) {
            log(QStringLiteral("Fetching the diarization models..."), Level::info);
            auto fetched = DiarizationModelFiles::fetch();
            if (!fetched)
                return std::unexpected(fetched.error());
        }
        return onnxModels(folder)();
    };
}

QString DiarizationEngine::modelFolder()
{
    return DiarizationModelFiles::folder();
}

void DiarizationEngine::log(const QString& message, Level level)
{
    // Runs log from the thread pool; the console is written on the main thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [message, level] { DebugConsole::shared().log(message, level, QStringLiteral("Diarization")); },
                                  Qt::QueuedConnection);
        return;
    }
    DebugConsole::shared().log(message, level, QStringLiteral("Diarization"));
}

void DiarizationEngine::markUsed()
{
    ModelMemoryManager::shared().markUsed(ModelMemoryManager::ModelType::diarization);
}

void DiarizationEngine::setDiarizing(bool on)
{
    m_isDiarizing = on;
    emit stateChanged();
}

void DiarizationEngine::loadModel()
{
    if (m_isLoaded) {
        log(QStringLiteral("Diarization model already loaded"), Level::info);
        return;
    }
    log(QStringLiteral("Loading diarization model..."), Level::info);
    m_loadingProgress = 0.1;
    emit stateChanged();
    m_loadingProgress = 1.0;
    m_isLoaded = true;
    emit stateChanged();
    log(QStringLiteral("Diarization model loaded (threshold: 0.75)"), Level::success);
}

void DiarizationEngine::unloadModel()
{
    m_core->drop();
    m_isLoaded = false;
    m_loadingProgress = 0;
    emit stateChanged();
    log(QStringLiteral("Diarization model unloaded"), Level::info);
}

// ---- audio ---------------------------------------------------------------------------------------

void DiarizationEngine::normalizeAudio(std::vector<float>& samples)
{
    normalizeSamples(samples);
}

void DiarizationEngine::normalizeSamples(std::vector<float>& samples)
{
    const auto n = DiarizationAudio::normalize(samples);
    if (!samples.empty())
        logNormalization(n);
}

void DiarizationEngine::logNormalization(const DiarizationAudio::Normalization& n)
{
    using Outcome = DiarizationAudio::Normalization::Outcome;
    switch (n.outcome) {
    case Outcome::nearlySilent:
        log(QStringLiteral("Audio is nearly silent (peak: ") + shortest(n.peak) + QStringLiteral("), diarization may be unreliable"), Level::warning);
        break;
    case Outcome::levelsGood:
        log(QStringLiteral("Audio levels good (peak: ") + shortest(n.peak) + QStringLiteral("), skipping normalization"), Level::debug);
        break;
    case Outcome::scaled:
        log(QStringLiteral("Normalizing audio: peak ") + shortest(n.peak) + QStringLiteral(" \u2192 ") + shortest(DiarizationAudio::kTargetPeak)
                + QStringLiteral(" (gain: ") + QString::asprintf("%.2f", double(n.gain)) + QStringLiteral("x)"),
            Level::info);
        break;
    }
}

std::expected<std::vector<float>, DiarizationEngine::Failure> DiarizationEngine::loadAudioSamples(const QString& path)
{
    auto samples = DiarizationAudio::loadFirstChannel(path);
    if (!samples)
        return std::unexpected(Failure{DiarizationError::audioLoadFailed, samples.error()});
    normalizeAudio(*samples);
    return std::move(*samples);
}

QList<SpeakerSegment> DiarizationEngine::toSpeakerSegments(const std::vector<DiarizerSegment>& segments)
{
    QList<SpeakerSegment> out;
    out.reserve(qsizetype(segments.size()));
    for (const DiarizerSegment& s : segments) {
        SpeakerSegment seg;
        seg.speakerId = s.speakerId;
        seg.startTime = double(s.start);
        seg.endTime = double(s.end);
        seg.confidence = double(s.quality);
        out.append(seg);
    }
    return out;
}

// ---- file diarization ----------------------------------------------------------------------------

std::shared_ptr<VoiceActivityDetector> DiarizationEngine::begin(Kind kind, const QString& path, int expected)
{
    const QString name = LogText::path(path);
    switch (kind) {
    case Kind::automatic: log(QStringLiteral("Starting diarization for: ") + name, Level::info); break;
    case Kind::expectedCount:
        log(QStringLiteral("Starting diarization for: %1 with %2 expected speakers").arg(name).arg(expected), Level::info);
        break;
    case Kind::voiceActivity: log(QStringLiteral("Starting VAD-assisted diarization for: ") + name, Level::info); break;
    }
    markUsed();
    if (kind != Kind::expectedCount && !m_isLoaded)
        loadModel();
    ++m_running;
    setDiarizing(true);
    if (kind != Kind::voiceActivity)
        return nullptr;
    // The detector is chosen here, on the main thread, and kept by the run.
    if (m_defaultVoiceActivity)
        return std::make_shared<SileroVoiceActivity>(&SileroVADProcessor::shared());
    VoiceActivityDetector* vad = m_env.voiceActivity();
    return std::shared_ptr<VoiceActivityDetector>(vad, [](VoiceActivityDetector*) {});
}

void DiarizationEngine::end(Kind kind, const Result& result, int expected)
{
    if (result) {
        switch (kind) {
        case Kind::automatic:
            log(QStringLiteral("Diarization complete: %1 segments, %2 speakers").arg(result->size()).arg(distinctSpeakers(*result)), Level::success);
            break;
        case Kind::expectedCount:
            log(QStringLiteral("Diarization complete (expected %1): %2 segments, %3 speakers").arg(expected).arg(result->size()).arg(distinctSpeakers(*result)),
                Level::success);
            break;
        case Kind::voiceActivity: break; // the run has said how it went
        }
    }
    m_running = std::max(0, m_running - 1);
    if (m_running == 0)
        setDiarizing(false);
}

DiarizationEngine::Result DiarizationEngine::compute(const std::shared_ptr<Core>& core, Kind kind, const QString& path, int expected,
                                                     VoiceActivityDetector* vad, const std::stop_token& stop)
{
    const QString prefix = kind == Kind::voiceActivity ? QStringLiteral("VAD-assisted diarization failed: ") : QStringLiteral("Diarization failed: ");
    const auto fail = [&](const QString& why) -> Result {
        log(prefix + why, Level::error);
        return std::unexpected(Failure{DiarizationError::diarizationFailed, why});
    };
    // The file is read three times in blocks (its level; its voice activity; the windows the
    // models hear) instead of being held whole: an hour is 230 MB of samples.
    auto level = DiarizationAudio::measure(path);
    if (level && level->samples == 0)
        level = std::unexpected(QStringLiteral("No audio data"));
    if (!level)
        return fail(description(DiarizationError::audioLoadFailed, level.error()));
    const auto normalization = DiarizationAudio::normalization(level->peak);
    logNormalization(normalization);
    const float gain = DiarizationAudio::gainOf(normalization);
    const auto reopen = [&]() -> std::expected<std::unique_ptr<DiarizationAudio::FileReader>, QString> {
        auto file = DiarizationAudio::FileReader::open(path, gain);
        if (!file)
            return std::unexpected(description(DiarizationError::audioLoadFailed, file.error()));
        return file;
    };
    if (stop.stop_requested())
        return fail(cancelledText());
    log(QString::fromLatin1(kind == Kind::voiceActivity ? "Loaded %1 samples for VAD-assisted diarization" : "Loaded %1 audio samples")
            .arg(level->samples),
        Level::debug);

    OfflineDiarizer::Settings settings = sharedSettings();
    if (kind == Kind::expectedCount) {
        settings.clustering.threshold = 0.7f;
        settings.clustering.maxClusters = 0;
        settings.clustering.exactCount = std::max(1, expected);
    }
    settings.stop = stop;
    // A run for an expected count opens a set of models of its own; the shared set is left alone.
    std::shared_ptr<SpeakerModels> models;
    if (kind == Kind::expectedCount) {
        auto own = core->models();
        if (!own)
            return fail(own.error());
        models = std::shared_ptr<SpeakerModels>(std::move(*own));
    } else {
        auto shared = core->offlineModels();
        if (!shared)
            return fail(shared.error());
        models = *shared;
    }
    if (stop.stop_requested())
        return fail(cancelledText());
    OfflineDiarizer diarizer(*models, settings);

    const auto wholeRecording = [&]() -> std::expected<std::vector<DiarizerSegment>, QString> {
        auto file = reopen();
        if (!file)
            return std::unexpected(file.error());
        return diarizer.process((*file)->reader());
    };
    std::expected<std::vector<DiarizerSegment>, QString> segments;
    bool complete = true;
    if (kind != Kind::voiceActivity) {
        segments = wholeRecording();
    } else {
        auto file = reopen();
        if (!file)
            return fail(file.error());
        // An hour's voice activity takes a while: a stop request ends the reading.
        const SampleReader untilStopped = [&](float* out, size_t count) { return stop.stop_requested() ? 0 : (*file)->read(out, count); };
        auto regions = vad ? vad->segmentStream(untilStopped) : std::unexpected(QStringLiteral("no voice-activity detector"));
        file->reset();
        if (stop.stop_requested())
            return fail(cancelledText());
        if (!regions) {
            // Without the voice-activity model the recording is still diarized, only whole.
            log(QStringLiteral("Voice-activity detection unavailable (") + regions.error() + QStringLiteral("), diarizing the whole recording"),
                Level::warning);
            complete = false;
            segments = wholeRecording();
        } else if (regions->isEmpty()) {
            log(QStringLiteral("VAD found no speech regions, falling back to full diarization"), Level::warning);
            complete = false;
            segments = wholeRecording();
        } else {
            log(QStringLiteral("VAD found %1 speech regions").arg(regions->size()), Level::info);
            // The regions are diarized together as one speech-only signal, so a voice gets the
            // same id in every region; the map puts the segments back on the recording's time line.
            const SpeechTimeMap map = SpeechTimeMap::fromRegions(*regions, level->samples);
            if (map.pieces().empty()) {
                segments = std::vector<DiarizerSegment>{};
            } else if (auto again = reopen(); !again) {
                segments = std::unexpected(again.error());
            } else {
                auto joined = diarizer.process(map.joinedReader((*again)->reader()));
                if (joined)
                    segments = map.toSource(*joined);
                else
                    segments = std::unexpected(joined.error());
            }
        }
    }
    if (!segments)
        return fail(segments.error());
    if (kind == Kind::voiceActivity && complete)
        log(QStringLiteral("VAD-assisted diarization complete: %1 segments").arg(segments->size()), Level::success);
    return toSpeakerSegments(*segments);
}

DiarizationEngine::Result DiarizationEngine::diarize(const QString& path, std::stop_token stop)
{
    auto vad = begin(Kind::automatic, path, 0);
    Result r = compute(m_core, Kind::automatic, path, 0, vad.get(), stop);
    end(Kind::automatic, r, 0);
    return r;
}

DiarizationEngine::Result DiarizationEngine::diarizeWithExpectedSpeakers(const QString& path, int expected, std::stop_token stop)
{
    auto vad = begin(Kind::expectedCount, path, expected);
    Result r = compute(m_core, Kind::expectedCount, path, expected, vad.get(), stop);
    end(Kind::expectedCount, r, expected);
    return r;
}

DiarizationEngine::Result DiarizationEngine::diarizeWithVAD(const QString& path, std::stop_token stop)
{
    auto vad = begin(Kind::voiceActivity, path, 0);
    Result r = compute(m_core, Kind::voiceActivity, path, 0, vad.get(), stop);
    end(Kind::voiceActivity, r, 0);
    return r;
}

void DiarizationEngine::runInBackground(Kind kind, const QString& path, int expected, ResultHandler done, std::stop_token stop)
{
    auto vad = begin(kind, path, expected);
    QPointer<DiarizationEngine> self(this);
    auto core = m_core;
    WorkPool::instance()->start([self, core, kind, path, expected, vad, done = std::move(done), stop]() mutable {
        Result r = compute(core, kind, path, expected, vad.get(), stop);
        QObject* home = QCoreApplication::instance();
        QMetaObject::invokeMethod(home, [self, kind, r = std::move(r), expected, done = std::move(done)] {
            if (self)
                self->end(kind, r, expected);
            if (done)
                done(r);
        }, Qt::QueuedConnection);
    });
}

void DiarizationEngine::diarizeInBackground(const QString& path, ResultHandler done, std::stop_token stop)
{
    runInBackground(Kind::automatic, path, 0, std::move(done), std::move(stop));
}

void DiarizationEngine::diarizeWithExpectedSpeakersInBackground(const QString& path, int expected, ResultHandler done, std::stop_token stop)
{
    runInBackground(Kind::expectedCount, path, expected, std::move(done), std::move(stop));
}

void DiarizationEngine::diarizeWithVADInBackground(const QString& path, ResultHandler done, std::stop_token stop)
{
    runInBackground(Kind::voiceActivity, path, 0, std::move(done), std::move(stop));
}

// ---- transcript ----------------------------------------------------------------------------------

DiarizedTranscript DiarizationEngine::createDiarizedTranscript(const QList<TimedWord>& words, const QList<SpeakerSegment>& segments,
                                                               const std::optional<QString>& audioSourcePath) const
{
    log(QStringLiteral("Merging %1 words with %2 speaker segments").arg(words.size()).arg(segments.size()), Level::info);
    QStringList ids;
    for (const auto& s : segments)
        if (!ids.contains(s.speakerId))
            ids << s.speakerId;
    std::sort(ids.begin(), ids.end());
    QList<Speaker> speakers;
    QHash<QString, Speaker> byId;
    for (int i = 0; i < ids.size(); ++i) {
        speakers << Speaker(ids[i], std::nullopt, i);
        byId.insert(ids[i], speakers.last());
    }
    const auto speakerOf = [&](const QString& id) {
        if (byId.contains(id))
            return byId.value(id);
        return speakers.isEmpty() ? Speaker(QStringLiteral("speaker_0"), std::nullopt, 0) : speakers.first();
    };

    DiarizedTranscript transcript;
    QString groupId;
    QStringList groupText;
    double groupStart = 0, groupEnd = 0;
    const auto close = [&] {
        if (groupText.isEmpty())
            return;
        DiarizedSegment seg;
        seg.speaker = speakerOf(groupId);
        seg.text = groupText.join(QLatin1Char(' '));
        seg.startTime = groupStart;
        seg.endTime = groupEnd;
        seg.confidence = 1.0;
        transcript.segments << seg;
        groupText.clear();
    };
    for (const TimedWord& w : words) {
        const double m = (w.startTime + w.endTime) * 0.5;
        QString id = QStringLiteral("speaker_unknown");
        for (const auto& s : segments)
            if (s.startTime <= m && m <= s.endTime) {
                id = s.speakerId;
                break;
            }
        if (!groupText.isEmpty() && id != groupId)
            close();
        if (groupText.isEmpty()) {
            groupId = id;
            groupStart = w.startTime;
        }
        groupText << w.word;
        groupEnd = w.endTime;
    }
    close();
    transcript.speakers = speakers;
    transcript.audioSourcePath = audioSourcePath;
    transcript.durationSeconds = !words.isEmpty() ? words.last().endTime : (!segments.isEmpty() ? segments.last().endTime : 0);
    log(QStringLiteral("Created diarized transcript with %1 segments").arg(transcript.segments.size()), Level::success);
    return transcript;
}

// ---- streaming -----------------------------------------------------------------------------------

std::expected<void, DiarizationEngine::Failure> DiarizationEngine::loadStreamingModelNow()
{
    if (m_streaming) {
        log(QStringLiteral("Streaming diarization model already loaded"), Level::info);
        return {};
    }
    log(QStringLiteral("Loading streaming diarization model..."), Level::info);
    auto models = m_env.models();
    if (!models) {
        log(QStringLiteral("Failed to load streaming diarization model: ") + models.error(), Level::error);
        return std::unexpected(Failure{DiarizationError::diarizationFailed, QStringLiteral("Streaming model load failed: ") + models.error()});
    }
    m_streamingModels = std::move(*models);
    m_streaming = std::make_unique<StreamingSpeakerDiarizer>(*m_streamingModels, StreamingSpeakerDiarizer::Settings{});
    emit stateChanged();
    log(QStringLiteral("Streaming diarization model loaded"), Level::success);
    return {};
}

void DiarizationEngine::loadStreamingModel(std::function<void(std::expected<void, QString>)> done)
{
    if (m_streaming) {
        if (done)
            done({});
        return;
    }
    if (done)
        m_streamingWaiters << std::move(done);
    if (m_streamingLoading)
        return;
    m_streamingLoading = true;
    log(QStringLiteral("Loading streaming diarization model..."), Level::info);
    // Fetching and opening the models take a while: on the thread pool, the outcome back here.
    QPointer<DiarizationEngine> self(this);
    ModelLoader loader = m_env.models;
    WorkPool::instance()->start([self, loader] {
        auto loaded = std::make_shared<std::expected<std::unique_ptr<SpeakerModels>, QString>>(loader());
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, loaded] {
            if (!self)
                return;
            self->m_streamingLoading = false;
            std::expected<void, QString> outcome;
            if (!*loaded) {
                log(QStringLiteral("Failed to load streaming diarization model: ") + loaded->error(), Level::error);
                outcome = std::unexpected(description(DiarizationError::diarizationFailed, QStringLiteral("Streaming model load failed: ") + loaded->error()));
            } else if (!self->m_streaming) {
                self->m_streamingModels = std::move(**loaded);
                self->m_streaming = std::make_unique<StreamingSpeakerDiarizer>(*self->m_streamingModels, StreamingSpeakerDiarizer::Settings{});
                emit self->stateChanged();
                log(QStringLiteral("Streaming diarization model loaded"), Level::success);
            }
            const auto waiters = std::exchange(self->m_streamingWaiters, {});
            for (const auto& w : waiters)
                w(outcome);
        }, Qt::QueuedConnection);
    });
}

void DiarizationEngine::initializeStreamingWithKnownSpeakers(const QList<KnownSpeaker>& speakers)
{
    if (!m_streaming)
        return;
    // Every known voice gets an id of its own, even when two stored voices sound alike.
    auto& registry = m_streaming->registry();
    for (const KnownSpeaker& k : speakers)
        registry.add(k.embedding, 10.0, k.name);
    QStringList ids = registry.ids();
    std::sort(ids.begin(), ids.end());
    for (const QString& id : ids)
        registry.markPermanent(id);
    log(QStringLiteral("Initialized streaming diarizer with %1 known speakers").arg(speakers.size()), Level::info);
}

void DiarizationEngine::resetStreamingState()
{
    if (m_streaming)
        m_streaming->registry().reset(true);
    log(QStringLiteral("Streaming diarization state reset"), Level::info);
}

std::expected<QList<SpeakerSegment>, QString> DiarizationEngine::processStreamingChunk(const std::vector<float>& samples, double startTime)
{
    if (!m_streaming)
        return std::unexpected(description(DiarizationError::modelNotLoaded));
    markUsed();
    std::vector<float> chunk = samples;
    normalizeAudio(chunk);
    auto segments = m_streaming->process(chunk, startTime);
    if (!segments)
        return std::unexpected(segments.error());
    return toSpeakerSegments(*segments);
}

QList<DiarizationEngine::KnownSpeaker> DiarizationEngine::streamingSpeakers() const
{
    QList<KnownSpeaker> out;
    if (!m_streaming)
        return out;
    for (const auto& e : m_streaming->registry().speakers())
        out << KnownSpeaker{e.id, e.name, e.embedding};
    return out;
}

#include "moc_DiarizationEngine.cpp"
