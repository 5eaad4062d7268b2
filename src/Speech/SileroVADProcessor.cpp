#include "Speech/SileroVADProcessor.h"

#include "Models/ModelManager.h"
#include "Platform/SharedRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <mutex>

#include "Speech/OnnxRuntimeSession.h"

namespace {
constexpr int kRate = 16000;
constexpr size_t kWindow = 512;
constexpr size_t kContext = 64;

}

struct SileroVADProcessor::Impl {
    std::unique_ptr<Ort::Session> session;
    std::mutex mutex;
};

SileroVADProcessor::SileroVADProcessor(QString modelPath) : SileroVADProcessor(std::move(modelPath), Settings{}) {}

SileroVADProcessor::SileroVADProcessor(QString modelPath, Settings settings)
    : d(std::make_unique<Impl>()), m_modelPath(modelPath.isEmpty() ? defaultModelPath() : std::move(modelPath)), m_settings(settings)
{
}

SileroVADProcessor::~SileroVADProcessor() = default;

SileroVADProcessor& SileroVADProcessor::shared()
{
    return SharedRegistry::get<SileroVADProcessor>();
}

QString SileroVADProcessor::defaultModelPath()
{
    return ModelManager::speechToolkitModelsRoot() + QStringLiteral("/silero-vad/silero_vad.onnx");
}

std::expected<void, QString> SileroVADProcessor::loadModel()
{
    std::lock_guard lock(d->mutex);
    if (d->session)
        return {};
    if (!QFileInfo(m_modelPath).isFile())
        return std::unexpected(QStringLiteral("The voice-activity model file %1 is missing").arg(m_modelPath));
    if (!OnnxRuntimeSession::init())
        return std::unexpected(QStringLiteral("ONNX Runtime %1 is not available").arg(ORT_API_VERSION));
    try {
        Ort::SessionOptions options;
        options.SetIntraOpNumThreads(1);
        const QByteArray path = QFile::encodeName(m_modelPath);
        d->session = std::make_unique<Ort::Session>(OnnxRuntimeSession::env(), path.constData(), options);
    } catch (const Ort::Exception& e) {
        return std::unexpected(QStringLiteral("The voice-activity model could not be opened: ") + QString::fromUtf8(e.what()));
    }
    return {};
}

std::expected<std::vector<float>, QString> SileroVADProcessor::frameProbabilities(const std::vector<float>& samples)
{
    if (auto loaded = loadModel(); !loaded)
        return std::unexpected(loaded.error());
    std::lock_guard lock(d->mutex);
    std::vector<float> probabilities;
    try {
        const auto mem = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        std::vector<float> state(2 * 128, 0.0f);
        std::vector<float> input(kContext + kWindow, 0.0f);
        int64_t rate = kRate;
        const std::array<int64_t, 2> inputShape{1, int64_t(input.size())};
        const std::array<int64_t, 3> stateShape{2, 1, 128};
        const char* inNames[] = {"input", "state", "sr"};
        const char* outNames[] = {"output", "stateN"};
        for (size_t at = 0; at < samples.size(); at += kWindow) {
            // The previous frame's last 64 samples stay in front of the new 512.
            std::copy(input.end() - std::ptrdiff_t(kContext), input.end(), input.begin());
            const size_t n = std::min(kWindow, samples.size() - at);
            std::fill(input.begin() + std::ptrdiff_t(kContext), input.end(), 0.0f);
            std::copy_n(samples.begin() + std::ptrdiff_t(at), n, input.begin() + std::ptrdiff_t(kContext));
            std::array<Ort::Value, 3> inputs{
                Ort::Value::CreateTensor<float>(mem, input.data(), input.size(), inputShape.data(), inputShape.size()),
                Ort::Value::CreateTensor<float>(mem, state.data(), state.size(), stateShape.data(), stateShape.size()),
                Ort::Value::CreateTensor<int64_t>(mem, &rate, 1, nullptr, 0)};
            auto outputs = d->session->Run(Ort::RunOptions{nullptr}, inNames, inputs.data(), inputs.size(), outNames, 2);
            probabilities.push_back(outputs[0].GetTensorData<float>()[0]);
            const float* next = outputs[1].GetTensorData<float>();
            std::copy_n(next, state.size(), state.begin());
        }
    } catch (const Ort::Exception& e) {
        return std::unexpected(QStringLiteral("Voice-activity detection failed: ") + QString::fromUtf8(e.what()));
    }
    return probabilities;
}

QList<SileroVADProcessor::Region> SileroVADProcessor::regionsFrom(const std::vector<float>& probabilities, size_t sampleCount,
                                                                  const Settings& settings)
{
    struct Span {
        size_t start, end;
    };
    std::vector<Span> spans;
    const auto minSpeech = size_t(settings.minSpeechSeconds * kRate);
    const auto minSilence = size_t(settings.minSilenceSeconds * kRate);
    const auto pad = size_t(settings.speechPadSeconds * kRate);
    bool triggered = false;
    size_t start = 0, silenceStart = 0;
    bool inSilence = false;
    for (size_t i = 0; i < probabilities.size(); ++i) {
        const size_t at = i * kWindow;
        const float p = probabilities[i];
        if (p >= settings.threshold) {
            inSilence = false;
            if (!triggered) {
                triggered = true;
                start = at;
            }
            continue;
        }
        if (triggered && p < settings.negativeThreshold) {
            if (!inSilence) {
                inSilence = true;
                silenceStart = at;
            }
            if (at + kWindow - silenceStart >= minSilence) {
                if (silenceStart - start >= minSpeech)
                    spans.push_back({start, silenceStart});
                triggered = false;
                inSilence = false;
            }
        }
    }
    if (triggered && sampleCount - start >= minSpeech)
        spans.push_back({start, sampleCount});

    QList<Region> regions;
    for (size_t i = 0; i < spans.size(); ++i) {
        size_t a = spans[i].start >= pad ? spans[i].start - pad : 0;
        size_t b = std::min(sampleCount, spans[i].end + pad);
        if (!regions.isEmpty() && double(a) / kRate <= regions.last().end) {
            regions.last().end = double(b) / kRate; // the paddings meet: one region
            continue;
        }
        regions.append({double(a) / kRate, double(b) / kRate});
    }
    return regions;
}

std::expected<QList<SileroVADProcessor::Region>, QString> SileroVADProcessor::segmentAudio(const std::vector<float>& samples)
{
    auto probabilities = frameProbabilities(samples);
    if (!probabilities)
        return std::unexpected(probabilities.error());
    return regionsFrom(*probabilities, samples.size(), m_settings);
}
