#include "Meetings/DiarizationEngine.h"

#include "Meetings/DiarizationAudio.h"
#include "Models/ModelManager.h"
#include "Models/ModelMemoryManager.h"
#include "Platform/SharedRegistry.h"
#include "Speech/SileroVADProcessor.h"

#include <QFileInfo>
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

std::expected<QList<SpeechRegion>, QString> SileroVoiceActivity::segmentAudio(const std::vector<float>& samples)
{
    SileroVADProcessor& vad = m_vad ? *m_vad : SileroVADProcessor::shared();
    auto regions = vad.segmentAudio(samples);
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

DiarizationEngine::DiarizationEngine() : DiarizationEngine(Environment{}) {}

DiarizationEngine::DiarizationEngine(Environment env, QObject* parent) : QObject(parent), m_env(std::move(env))
{
    if (!m_env.models)
        m_env.models = onnxModels(modelFolder());
    if (!m_env.voiceActivity) {
        m_silero = std::make_unique<SileroVoiceActivity>();
        m_env.voiceActivity = [vad = m_silero.get()] { return vad; };
    }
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

DiarizationEngine& DiarizationEngine::shared()
{
    return SharedRegistry::get<DiarizationEngine>([] {
        Environment env;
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

QString DiarizationEngine::modelFolder()
{
    return ModelManager::speechToolkitModelsRoot() + QStringLiteral("/speaker-diarization");
}

void DiarizationEngine::log(const QString& message, Level level) const
{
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
    m_offlineModels.reset();
    m_isLoaded = false;
    m_loadingProgress = 0;
    emit stateChanged();
    log(QStringLiteral("Diarization model unloaded"), Level::info);
}

std::expected<SpeakerModels*, QString> DiarizationEngine::offlineModels()
{
    if (!m_offlineModels) {
        auto models = m_env.models();
        if (!models)
            return std::unexpected(models.error());
        m_offlineModels = std::move(*models);
    }
    return m_offlineModels.get();
}

// ---- audio ---------------------------------------------------------------------------------------

void DiarizationEngine::normalizeAudio(std::vector<float>& samples)
{
    const auto n = DiarizationAudio::normalize(samples);
    if (samples.empty())
        return;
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

std::expected<QList<SpeakerSegment>, DiarizationEngine::Failure> DiarizationEngine::run(
    const QString& path, const QString& failurePrefix,
    const std::function<std::expected<std::vector<DiarizerSegment>, QString>(std::vector<float>&)>& body)
{
    setDiarizing(true);
    auto fail = [&](const QString& why) {
        log(failurePrefix + why, Level::error);
        setDiarizing(false);
        return std::unexpected(Failure{DiarizationError::diarizationFailed, why});
    };
    auto samples = loadAudioSamples(path);
    if (!samples)
        return fail(description(samples.error()));
    auto segments = body(*samples);
    if (!segments)
        return fail(segments.error());
    setDiarizing(false);
    return toSpeakerSegments(*segments);
}

std::expected<QList<SpeakerSegment>, DiarizationEngine::Failure> DiarizationEngine::diarize(const QString& path)
{
    log(QStringLiteral("Starting diarization for: ") + QFileInfo(path).fileName(), Level::info);
    markUsed();
    if (!m_isLoaded)
        loadModel();
    if (!m_isLoaded)
        return std::unexpected(Failure{DiarizationError::modelNotLoaded, {}});
    auto result = run(path, QStringLiteral("Diarization failed: "), [this](std::vector<float>& samples) -> std::expected<std::vector<DiarizerSegment>, QString> {
        log(QStringLiteral("Loaded %1 audio samples").arg(samples.size()), Level::debug);
        auto models = offlineModels();
        if (!models)
            return std::unexpected(models.error());
        return OfflineDiarizer(**models, sharedSettings()).process(samples);
    });
    if (result)
        log(QStringLiteral("Diarization complete: %1 segments, %2 speakers").arg(result->size()).arg(distinctSpeakers(*result)), Level::success);
    return result;
}

std::expected<QList<SpeakerSegment>, DiarizationEngine::Failure> DiarizationEngine::diarizeWithExpectedSpeakers(const QString& path, int expected)
{
    log(QStringLiteral("Starting diarization for: %1 with %2 expected speakers").arg(QFileInfo(path).fileName()).arg(expected), Level::info);
    markUsed();
    auto result = run(path, QStringLiteral("Diarization failed: "), [this, expected](std::vector<float>& samples) -> std::expected<std::vector<DiarizerSegment>, QString> {
        log(QStringLiteral("Loaded %1 audio samples").arg(samples.size()), Level::debug);
        // A diarizer of its own for this call; the shared one's state is left alone.
        auto models = m_env.models();
        if (!models)
            return std::unexpected(models.error());
        OfflineDiarizer::Settings settings;
        settings.clustering.threshold = 0.7f;
        settings.clustering.maxClusters = 0;
        settings.clustering.exactCount = std::max(1, expected);
        return OfflineDiarizer(**models, settings).process(samples);
    });
    if (result)
        log(QStringLiteral("Diarization complete (expected %1): %2 segments, %3 speakers").arg(expected).arg(result->size()).arg(distinctSpeakers(*result)),
            Level::success);
    return result;
}

std::expected<QList<SpeakerSegment>, DiarizationEngine::Failure> DiarizationEngine::diarizeWithVAD(const QString& path)
{
    log(QStringLiteral("Starting VAD-assisted diarization for: ") + QFileInfo(path).fileName(), Level::info);
    markUsed();
    if (!m_isLoaded)
        loadModel();
    if (!m_isLoaded)
        return std::unexpected(Failure{DiarizationError::modelNotLoaded, {}});
    bool complete = true;
    auto result = run(path, QStringLiteral("VAD-assisted diarization failed: "),
                      [this, &complete](std::vector<float>& samples) -> std::expected<std::vector<DiarizerSegment>, QString> {
        log(QStringLiteral("Loaded %1 samples for VAD-assisted diarization").arg(samples.size()), Level::debug);
        VoiceActivityDetector* vad = m_env.voiceActivity ? m_env.voiceActivity() : nullptr;
        auto regions = vad ? vad->segmentAudio(samples) : std::unexpected(QStringLiteral("no voice-activity detector"));
        auto models = offlineModels();
        if (!models)
            return std::unexpected(models.error());
        OfflineDiarizer diarizer(**models, sharedSettings());
        if (!regions) {
            // Without the voice-activity model the recording is still diarized, only whole.
            log(QStringLiteral("Voice-activity detection unavailable (") + regions.error() + QStringLiteral("), diarizing the whole recording"),
                Level::warning);
            complete = false;
            return diarizer.process(samples);
        }
        if (regions->isEmpty()) {
            log(QStringLiteral("VAD found no speech regions, falling back to full diarization"), Level::warning);
            complete = false;
            return diarizer.process(samples);
        }
        log(QStringLiteral("VAD found %1 speech regions").arg(regions->size()), Level::info);
        // The regions are diarized together as one speech-only signal, so a voice gets the
        // same id in every region; the map puts the segments back on the recording's time line.
        const SpeechTimeMap map = SpeechTimeMap::fromRegions(*regions, samples.size());
        if (map.pieces().empty())
            return std::vector<DiarizerSegment>{};
        auto joined = diarizer.process(map.gather(samples));
        if (!joined)
            return std::unexpected(joined.error());
        return map.toSource(*joined);
    });
    if (result && complete)
        log(QStringLiteral("VAD-assisted diarization complete: %1 segments").arg(result->size()), Level::success);
    return result;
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
        const double m = (w.start + w.end) * 0.5;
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
            groupStart = w.start;
        }
        groupText << w.word;
        groupEnd = w.end;
    }
    close();
    transcript.speakers = speakers;
    transcript.audioSourcePath = audioSourcePath;
    transcript.durationSeconds = !words.isEmpty() ? words.last().end : (!segments.isEmpty() ? segments.last().endTime : 0);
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
    auto loaded = loadStreamingModelNow();
    if (!done)
        return;
    if (loaded)
        done({});
    else
        done(std::unexpected(description(loaded.error())));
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
