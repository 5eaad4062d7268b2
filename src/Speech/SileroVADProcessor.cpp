#include "Speech/SileroVADProcessor.h"

#include "Base/DebugConsole.h"
#include "Platform/AppResources.h"
#include "Platform/NumberText.h"
#include "Platform/SharedRegistry.h"
#include "Speech/OnnxRuntimeSession.h"

#include <QFileInfo>
#include <algorithm>


namespace {
void vlog(const QString& message, DebugConsole::LogLevel level)
{
    DebugConsole::shared().log(message, level, QStringLiteral("VAD"));
}

QString seconds(double t) { return NumberText::shortest(t); }

/// Silero VAD v5: input [1, 64 + 512] (the previous window's last 64 samples in front),
/// state [2, 1, 128], sr int64; outputs the probability [1, 1] and the next state.
class SileroOnnxModel : public VoiceActivityModel {
public:
    static std::expected<std::unique_ptr<VoiceActivityModel>, QString> load(const QString& path)
    {
        if (!OnnxRuntimeSession::init())
            return std::unexpected(QStringLiteral("ONNX Runtime is not available"));
        if (!QFileInfo(path).isFile())
            return std::unexpected(QStringLiteral("the model file is missing: ") + path);
        try {
            Ort::Env& env = OnnxRuntimeSession::env();
            Ort::SessionOptions options;
            options.SetIntraOpNumThreads(1);
            options.SetInterOpNumThreads(1);
            auto model = std::make_unique<SileroOnnxModel>();
            model->m_session = std::make_unique<Ort::Session>(env, path.toStdString().c_str(), options);
            Ort::AllocatorWithDefaultOptions allocator;
            for (size_t i = 0; i < model->m_session->GetInputCount(); ++i)
                model->m_inputs.push_back(model->m_session->GetInputNameAllocated(i, allocator).get());
            for (size_t i = 0; i < model->m_session->GetOutputCount(); ++i)
                model->m_outputs.push_back(model->m_session->GetOutputNameAllocated(i, allocator).get());
            if (model->m_inputs.size() != 3 || model->m_outputs.size() != 2)
                return std::unexpected(QStringLiteral("the model does not have the expected inputs and outputs"));
            return std::unique_ptr<VoiceActivityModel>(std::move(model));
        } catch (const Ort::Exception& e) {
            return std::unexpected(QString::fromUtf8(e.what()));
        }
    }

    std::expected<float, QString> window(const float* samples, State& state) override
    {
        constexpr size_t contextSize = 64;
        std::vector<float> input(contextSize + VoiceActivity::windowSamples);
        std::copy(state.context.begin(), state.context.end(), input.begin());
        std::copy(samples, samples + VoiceActivity::windowSamples, input.begin() + contextSize);
        int64_t rate = VoiceActivity::sampleRate;
        const int64_t inputShape[] = {1, int64_t(input.size())};
        const int64_t stateShape[] = {2, 1, 128};
        const int64_t rateShape[] = {1};
        try {
            auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
            std::vector<Ort::Value> values;
            std::vector<const char*> names;
            for (const std::string& name : m_inputs) {
                names.push_back(name.c_str());
                if (name == "state" || name == "h")
                    values.push_back(Ort::Value::CreateTensor<float>(memory, state.recurrent.data(), state.recurrent.size(), stateShape, 3));
                else if (name == "sr")
                    values.push_back(Ort::Value::CreateTensor<int64_t>(memory, &rate, 1, rateShape, 1));
                else
                    values.push_back(Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), inputShape, 2));
            }
            std::vector<const char*> outNames;
            for (const std::string& name : m_outputs)
                outNames.push_back(name.c_str());
            auto outputs = m_session->Run(Ort::RunOptions{nullptr}, names.data(), values.data(), values.size(),
                                          outNames.data(), outNames.size());
            const float probability = outputs[0].GetTensorData<float>()[0];
            const float* next = outputs[1].GetTensorData<float>();
            std::copy(next, next + state.recurrent.size(), state.recurrent.begin());
            std::copy(input.end() - contextSize, input.end(), state.context.begin());
            return probability;
        } catch (const Ort::Exception& e) {
            return std::unexpected(QString::fromUtf8(e.what()));
        }
    }

private:
    std::unique_ptr<Ort::Session> m_session;
    std::vector<std::string> m_inputs, m_outputs;
};

/// Runs the windows of `samples` (after any pending samples of the state) through the model.
std::expected<std::vector<float>, QString> runWindows(VoiceActivityModel& model, VoiceActivityModel::State& state,
                                                      const std::vector<float>& samples)
{
    std::vector<float> all = std::move(state.pending);
    state.pending.clear();
    all.insert(all.end(), samples.begin(), samples.end());
    std::vector<float> probabilities;
    size_t offset = 0;
    for (; offset + VoiceActivity::windowSamples <= all.size(); offset += VoiceActivity::windowSamples) {
        auto p = model.window(all.data() + offset, state);
        if (!p)
            return std::unexpected(p.error());
        probabilities.push_back(*p);
    }
    state.pending.assign(all.begin() + long(offset), all.end());
    return probabilities;
}
}

QString SileroVADProcessor::State::name() const
{
    switch (kind) {
    case Kind::maybeSpeech: return QStringLiteral("detecting");
    case Kind::speech: return QStringLiteral("speech");
    case Kind::maybeSilence: return QStringLiteral("ending");
    case Kind::silence: return QStringLiteral("silence");
    }
    return {};
}

QString SileroVADProcessor::description(Error error, const QString& detail)
{
    switch (error) {
    case Error::processingFailed: return QStringLiteral("VAD processing failed: ") + detail;
    case Error::speechToolkitNotAvailable:
        return QStringLiteral("The voice-activity runtime is not available. Add ONNX Runtime and the Silero model to the build.");
    case Error::modelNotLoaded: return QStringLiteral("Silero VAD model not loaded. Call loadModel() first.");
    }
    return {};
}

QString SileroVADProcessor::defaultModelPath()
{
    // Installed: beside the program; built from source: where the setup fetched it.
#ifdef QUORVEL_SILERO_VAD_MODEL
    return AppResources::installedOr(QStringLiteral("silero_vad.onnx"), QStringLiteral(QUORVEL_SILERO_VAD_MODEL));
#else
    return AppResources::installed(QStringLiteral("silero_vad.onnx"));
#endif
}

SileroVADProcessor::ModelLoader SileroVADProcessor::loaderFor(const QString& path)
{
    return [path] { return SileroOnnxModel::load(path); };
}

SileroVADProcessor::SileroVADProcessor(Config config, ModelLoader loader, QObject* parent)
    : QObject(parent), m_config(config), m_loader(std::move(loader))
{
    if (!m_loader)
        m_loader = loaderFor(defaultModelPath());
    freshStream();
    vlog(QStringLiteral("[SileroVAD] Processor initialized"), DebugConsole::LogLevel::info);
}

SileroVADProcessor::~SileroVADProcessor() = default;

SileroVADProcessor& SileroVADProcessor::shared()
{
    return SharedRegistry::get<SileroVADProcessor>();
}

VoiceActivitySettings SileroVADProcessor::liveSettings() const
{
    VoiceActivitySettings s;
    s.threshold = m_config.speechThreshold;
    s.negativeThreshold = m_config.silenceThreshold;
    s.minSpeech = m_config.minSpeechDuration;
    s.minSilence = m_config.silenceTimeout;
    s.maxSpeech = m_config.maxSegmentDuration;
    s.padding = m_config.speechPadding;
    return s;
}

VoiceActivitySettings SileroVADProcessor::recordingSettings() const
{
    VoiceActivitySettings s = liveSettings();
    s.threshold = 0.3f;
    s.negativeThreshold.reset();
    return s;
}

void SileroVADProcessor::freshStream()
{
    m_stream = std::make_unique<VoiceActivityStream>(liveSettings());
}

std::optional<QString> SileroVADProcessor::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

SileroVADProcessor::State SileroVADProcessor::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

void SileroVADProcessor::setOnSpeechSegment(std::function<void(double, double)> handler)
{
    std::lock_guard lock(m_mutex);
    m_onSpeechSegment = std::move(handler);
}

std::expected<void, QString> SileroVADProcessor::loadModel()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_isLoaded) {
            vlog(QStringLiteral("[SileroVAD] Model already loaded"), DebugConsole::LogLevel::info);
            return {};
        }
    }
    vlog(QStringLiteral("[SileroVAD] Loading Silero VAD model..."), DebugConsole::LogLevel::info);
    auto model = m_loader();
    {
        std::lock_guard lock(m_mutex);
        if (!model) {
            m_error = model.error();
        } else if (!m_isLoaded) {
            m_model = std::move(*model);
            freshStream();
            m_isLoaded = true;
        }
    }
    if (!model) {
        vlog(QStringLiteral("[SileroVAD] Failed to load model: ") + model.error(), DebugConsole::LogLevel::error);
        emit changed();
        return std::unexpected(model.error());
    }
    vlog(QStringLiteral("[SileroVAD] Model loaded successfully"), DebugConsole::LogLevel::success);
    emit changed();
    return {};
}

SileroVADProcessor::VADResult SileroVADProcessor::process(const std::vector<float>& samples, double t)
{
    std::unique_lock lock(m_mutex);
    if (!m_isLoaded)
        return {false, 0, QStringLiteral("not_loaded"), std::nullopt};
    if (!m_model)
        return {false, 0, QStringLiteral("not_initialized"), std::nullopt};
    m_isProcessing = true;
    // Each chunk is judged on its own: the model starts from a fresh state for it, so what an
    // earlier (overlapping) chunk held does not colour this one. The speech state across chunks
    // is the segmenter's.
    VoiceActivityModel::State chunkState;
    auto probabilities = runWindows(*m_model, chunkState, samples);
    if (!probabilities) {
        m_isProcessing = false;
        lock.unlock();
        vlog(QStringLiteral("[SileroVAD] Processing error: ") + description(Error::processingFailed, probabilities.error()),
             DebugConsole::LogLevel::error);
        return {false, 0, QStringLiteral("error"), std::nullopt};
    }
    // The chunk's probability is its most speech-like window; the stream sees every window and
    // reports the last start or end among them.
    float p = 0;
    std::optional<VoiceActivityStream::Event> event;
    for (float window : *probabilities) {
        p = std::max(p, window);
        if (auto e = m_stream->feed(window))
            event = e;
    }
    m_currentProbability = p;
    QStringList messages;
    QList<QPair<double, double>> finished;
    if (event && event->kind == VoiceActivityStream::EventKind::speechStart) {
        const double s = event->time;
        messages << QStringLiteral("[SileroVAD] Speech started at %1s").arg(seconds(s));
        m_state = {State::Kind::speech, s, 0};
    } else if (event) {
        const double e = event->time;
        if (m_state.kind == State::Kind::speech) {
            messages << QStringLiteral("[SileroVAD] Speech ended at %1s (duration: %2s)").arg(seconds(e), seconds(e - m_state.start));
            finished.append({m_state.start, e});
        }
        m_state = {};
    }
    if (m_state.kind == State::Kind::speech && t - m_state.start > m_config.maxSegmentDuration) {
        messages << QString();
        finished.append({m_state.start, t});
        m_state = {};
        freshStream();
    }
    VADResult result{p >= m_config.speechThreshold, p, m_state.name(), std::nullopt};
    if (m_state.kind == State::Kind::speech)
        result.segmentStartTime = m_state.start;
    auto handler = m_onSpeechSegment;
    m_isProcessing = false;
    lock.unlock();
    for (const QString& message : messages) {
        if (message.isEmpty())
            vlog(QStringLiteral("[SileroVAD] Max segment duration reached, forcing segment end"), DebugConsole::LogLevel::warning);
        else
            vlog(message, DebugConsole::LogLevel::info);
    }
    if (handler)
        for (const auto& span : finished)
            handler(span.first, span.second);
    emit changed();
    return result;
}

std::expected<std::vector<float>, SileroVADProcessor::Error> SileroVADProcessor::windowProbabilities(const std::vector<float>& samples)
{
    if (!m_isLoaded && !loadModel())
        return std::unexpected(Error::modelNotLoaded);
    std::lock_guard lock(m_mutex);
    if (!m_model)
        return std::unexpected(Error::modelNotLoaded);
    VoiceActivityModel::State fresh;
    auto probabilities = runWindows(*m_model, fresh, samples);
    if (!probabilities)
        return std::unexpected(Error::processingFailed);
    return *probabilities;
}

std::expected<QList<QPair<double, double>>, SileroVADProcessor::Error> SileroVADProcessor::segmentAudio(const std::vector<float>& samples)
{
    if (!m_isLoaded && !loadModel())
        return std::unexpected(Error::modelNotLoaded);
    vlog(QStringLiteral("[SileroVAD] Segmenting audio: %1 samples").arg(samples.size()), DebugConsole::LogLevel::info);
    auto probabilities = windowProbabilities(samples);
    if (!probabilities)
        return std::unexpected(probabilities.error());
    return spans(*probabilities, samples.size());
}

std::expected<QList<QPair<double, double>>, SileroVADProcessor::Error> SileroVADProcessor::segmentStream(
    const std::function<size_t(float* out, size_t count)>& read)
{
    if (!m_isLoaded && !loadModel())
        return std::unexpected(Error::modelNotLoaded);
    std::vector<float> probabilities;
    size_t total = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_model)
            return std::unexpected(Error::modelNotLoaded);
        // One state across the blocks (a block's samples short of a window wait for the next),
        // so the windows are those of the whole recording.
        VoiceActivityModel::State state;
        constexpr size_t block = size_t(VoiceActivity::sampleRate) * 10;
        std::vector<float> samples;
        for (;;) {
            samples.resize(block);
            samples.resize(read(samples.data(), block));
            total += samples.size();
            auto windows = runWindows(*m_model, state, samples);
            if (!windows)
                return std::unexpected(Error::processingFailed);
            probabilities.insert(probabilities.end(), windows->begin(), windows->end());
            if (samples.size() < block)
                break;
        }
    }
    vlog(QStringLiteral("[SileroVAD] Segmented audio in blocks: %1 samples").arg(total), DebugConsole::LogLevel::info);
    return spans(probabilities, total);
}

QList<QPair<double, double>> SileroVADProcessor::spans(const std::vector<float>& probabilities, size_t sampleCount) const
{
    QList<QPair<double, double>> result;
    for (const SpeechSpan& span : VoiceActivity::segment(probabilities, recordingSettings(), double(sampleCount) / VoiceActivity::sampleRate))
        result.append({span.start, span.end});
    vlog(QStringLiteral("[SileroVAD] Found %1 speech segments").arg(result.size()), DebugConsole::LogLevel::success);
    return result;
}

#include "moc_SileroVADProcessor.cpp"
