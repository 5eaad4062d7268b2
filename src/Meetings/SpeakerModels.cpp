#include "Meetings/SpeakerModels.h"

#include <QFileInfo>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>

#include "Speech/Fft.h"
#include "Speech/OnnxRuntimeSession.h"

namespace {

constexpr int kFrameLength = 400; // 25 ms at 16 kHz
constexpr int kFrameShift = 160;  // 10 ms
constexpr int kFftSize = 512;

double mel(double hz) { return 1127.0 * std::log(1.0 + hz / 700.0); }

std::string firstName(Ort::Session& session, bool input)
{
    Ort::AllocatorWithDefaultOptions allocator;
    return input ? session.GetInputNameAllocated(0, allocator).get() : session.GetOutputNameAllocated(0, allocator).get();
}

std::vector<int64_t> shapeOf(Ort::Session& session, bool input)
{
    auto info = input ? session.GetInputTypeInfo(0) : session.GetOutputTypeInfo(0);
    return info.GetTensorTypeAndShapeInfo().GetShape();
}

std::optional<double> metadataNumber(Ort::Session& session, const char* key)
{
    Ort::AllocatorWithDefaultOptions allocator;
    auto value = session.GetModelMetadata().LookupCustomMetadataMapAllocated(key, allocator);
    if (!value)
        return std::nullopt;
    bool ok = false;
    const double v = QString::fromUtf8(value.get()).toDouble(&ok);
    return ok ? std::optional(v) : std::nullopt;
}
}

std::vector<float> logMelFilterbank(const std::vector<float>& input, int bins, int* frameCount)
{
    std::vector<float> samples = input;
    if (samples.size() < size_t(kFrameLength))
        samples.resize(kFrameLength, 0.0f);
    const int frames = 1 + int((samples.size() - kFrameLength) / kFrameShift);
    if (frameCount)
        *frameCount = frames;

    static std::vector<float> window = [] {
        std::vector<float> w(kFrameLength);
        for (int n = 0; n < kFrameLength; ++n)
            w[size_t(n)] = float(std::pow(0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / (kFrameLength - 1)), 0.85));
        return w;
    }();
    // Triangular filters, equally spaced on the mel scale.
    const double low = mel(20), high = mel(8000), step = (high - low) / (bins + 1);
    const int spectrum = kFftSize / 2;
    std::vector<float> filters(size_t(bins) * spectrum, 0.0f);
    for (int b = 0; b < bins; ++b) {
        const double left = low + b * step, centre = left + step, right = centre + step;
        for (int k = 0; k < spectrum; ++k) {
            const double m = mel(k * 16000.0 / kFftSize);
            if (m > left && m < right)
                filters[size_t(b) * spectrum + k] = float(m <= centre ? (m - left) / (centre - left) : (right - m) / (right - centre));
        }
    }

    std::vector<float> out(size_t(frames) * size_t(bins));
    std::vector<std::complex<float>> buffer(kFftSize);
    std::vector<float> frame(kFrameLength);
    for (int f = 0; f < frames; ++f) {
        const float* src = samples.data() + size_t(f) * kFrameShift;
        double mean = 0;
        for (int n = 0; n < kFrameLength; ++n) {
            frame[size_t(n)] = src[n] * 32768.0f;
            mean += frame[size_t(n)];
        }
        mean /= kFrameLength;
        for (float& s : frame)
            s -= float(mean);
        for (int n = kFrameLength - 1; n > 0; --n)
            frame[size_t(n)] -= 0.97f * frame[size_t(n - 1)];
        frame[0] -= 0.97f * frame[0];
        std::fill(buffer.begin(), buffer.end(), std::complex<float>(0));
        for (int n = 0; n < kFrameLength; ++n)
            buffer[size_t(n)] = frame[size_t(n)] * window[size_t(n)];
        Fft::transform(buffer);
        for (int b = 0; b < bins; ++b) {
            double energy = 0;
            const float* filter = filters.data() + size_t(b) * spectrum;
            for (int k = 0; k < spectrum; ++k)
                if (filter[k] > 0)
                    energy += double(filter[k]) * std::norm(buffer[size_t(k)]);
            out[size_t(f) * bins + b] = float(std::log(std::max(energy, 1.1920929e-07)));
        }
    }
    for (int b = 0; b < bins; ++b) {
        double mean = 0;
        for (int f = 0; f < frames; ++f)
            mean += out[size_t(f) * bins + b];
        mean /= frames;
        for (int f = 0; f < frames; ++f)
            out[size_t(f) * bins + b] -= float(mean);
    }
    return out;
}

struct OnnxSpeakerModels::Impl {
    std::unique_ptr<Ort::Session> segmentation, embedding;
    std::string segIn, segOut, embIn, embOut;
    size_t segRank = 3;
    int window = 160000;
    std::optional<double> frameStep;
    int bins = 80;
    int width = 256;
    std::mutex mutex; // one run of each model at a time
};

OnnxSpeakerModels::OnnxSpeakerModels() : d(std::make_unique<Impl>()) {}
OnnxSpeakerModels::~OnnxSpeakerModels() = default;

std::expected<std::unique_ptr<OnnxSpeakerModels>, QString> OnnxSpeakerModels::load(const QString& folder)
{
    for (const char* file : {segmentationFile, embeddingFile}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(file);
        if (!QFileInfo(path).isFile())
            return std::unexpected(QStringLiteral("The diarization model file %1 is missing from %2").arg(QLatin1String(file), folder));
    }
    if (!OnnxRuntimeSession::init())
        return std::unexpected(QStringLiteral("ONNX Runtime %1 is not available").arg(ORT_API_VERSION));
    std::unique_ptr<OnnxSpeakerModels> models(new OnnxSpeakerModels);
    auto& d = *models->d;
    try {
        Ort::SessionOptions options;
        options.SetIntraOpNumThreads(2);
        const QByteArray seg = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(segmentationFile));
        const QByteArray emb = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(embeddingFile));
        d.segmentation = std::make_unique<Ort::Session>(OnnxRuntimeSession::env(), seg.constData(), options);
        d.embedding = std::make_unique<Ort::Session>(OnnxRuntimeSession::env(), emb.constData(), options);
        d.segIn = firstName(*d.segmentation, true);
        d.segOut = firstName(*d.segmentation, false);
        d.embIn = firstName(*d.embedding, true);
        d.embOut = firstName(*d.embedding, false);
        d.segRank = shapeOf(*d.segmentation, true).size();
        if (d.segRank != 2 && d.segRank != 3)
            return std::unexpected(QStringLiteral("The segmentation model takes a waveform of %1 dimensions").arg(d.segRank));
        // The layout the model states, within sane bounds (1 s to 60 s windows, frames of at
        // most a second); anything else keeps the defaults.
        if (const auto w = metadataNumber(*d.segmentation, "window_samples"); w && *w >= 16000 && *w <= 16000 * 60)
            d.window = int(*w);
        if (const auto step = metadataNumber(*d.segmentation, "frame_step_seconds"); step && *step > 0 && *step <= 1)
            d.frameStep = step;
        const auto embShape = shapeOf(*d.embedding, true);
        if (embShape.size() != 3)
            return std::unexpected(QStringLiteral("The embedding model does not take filterbank frames [1, T, bins]"));
        if (embShape[2] > 0)
            d.bins = int(embShape[2]);
        const auto outShape = shapeOf(*d.embedding, false);
        if (!outShape.empty() && outShape.back() > 0)
            d.width = int(outShape.back());
    } catch (const Ort::Exception& e) {
        return std::unexpected(QStringLiteral("The diarization models could not be opened: ") + QString::fromUtf8(e.what()));
    }
    return models;
}

int OnnxSpeakerModels::windowSamples() const { return d->window; }
int OnnxSpeakerModels::embeddingSize() const { return d->width; }

std::expected<SegmentationFrames, QString> OnnxSpeakerModels::segment(const std::vector<float>& window)
{
    std::lock_guard lock(d->mutex);
    try {
        std::vector<float> input = window;
        if (input.empty())
            input.resize(1, 0.0f);
        const auto mem = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        std::vector<int64_t> shape = d->segRank == 3 ? std::vector<int64_t>{1, 1, int64_t(input.size())} : std::vector<int64_t>{1, int64_t(input.size())};
        auto tensor = Ort::Value::CreateTensor<float>(mem, input.data(), input.size(), shape.data(), shape.size());
        const char* in = d->segIn.c_str();
        const char* out = d->segOut.c_str();
        auto outputs = d->segmentation->Run(Ort::RunOptions{nullptr}, &in, &tensor, 1, &out, 1);
        const auto outShape = outputs[0].GetTensorTypeAndShapeInfo().GetShape();
        if (outShape.size() != 3 || outShape[1] <= 0 || outShape[2] <= 0)
            return std::unexpected(QStringLiteral("The segmentation model returned an unexpected shape"));
        const int frames = int(outShape[1]);
        const int classes = int(outShape[2]);
        const float* logits = outputs[0].GetTensorData<float>();
        SegmentationFrames result;
        result.frames = frames;
        result.frameStep = d->frameStep.value_or(double(window.size()) / frames / 16000.0);
        result.confidence.resize(size_t(frames));
        if (classes == 7) {
            // Powerset: nobody, {0}, {1}, {2}, {0,1}, {0,2}, {1,2}.
            static const int members[7][2] = {{-1, -1}, {0, -1}, {1, -1}, {2, -1}, {0, 1}, {0, 2}, {1, 2}};
            result.speakers = 3;
            result.activity.assign(size_t(frames) * 3, 0.0f);
            for (int f = 0; f < frames; ++f) {
                const float* row = logits + size_t(f) * 7;
                int best = 0;
                for (int c = 1; c < 7; ++c)
                    if (row[c] > row[best])
                        best = c;
                double sum = 0;
                for (int c = 0; c < 7; ++c)
                    sum += std::exp(double(row[c] - row[best]));
                result.confidence[size_t(f)] = float(1.0 / sum);
                for (const int s : members[best])
                    if (s >= 0)
                        result.activity[size_t(f) * 3 + size_t(s)] = 1.0f;
            }
        } else {
            result.speakers = classes;
            result.activity.assign(size_t(frames) * size_t(classes), 0.0f);
            for (int f = 0; f < frames; ++f) {
                float conf = 1;
                for (int c = 0; c < classes; ++c) {
                    const float p = 1.0f / (1.0f + std::exp(-logits[size_t(f) * classes + c]));
                    result.activity[size_t(f) * classes + c] = p > 0.5f ? 1.0f : 0.0f;
                    conf = std::min(conf, std::max(p, 1 - p));
                }
                result.confidence[size_t(f)] = conf;
            }
        }
        return result;
    } catch (const Ort::Exception& e) {
        return std::unexpected(QStringLiteral("Segmentation failed: ") + QString::fromUtf8(e.what()));
    }
}

std::expected<std::vector<float>, QString> OnnxSpeakerModels::embed(const std::vector<float>& samples)
{
    int frames = 0;
    std::vector<float> feats = logMelFilterbank(samples, d->bins, &frames);
    std::lock_guard lock(d->mutex);
    try {
        const auto mem = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        const std::array<int64_t, 3> shape{1, frames, d->bins};
        auto tensor = Ort::Value::CreateTensor<float>(mem, feats.data(), feats.size(), shape.data(), shape.size());
        const char* in = d->embIn.c_str();
        const char* out = d->embOut.c_str();
        auto outputs = d->embedding->Run(Ort::RunOptions{nullptr}, &in, &tensor, 1, &out, 1);
        const size_t count = outputs[0].GetTensorTypeAndShapeInfo().GetElementCount();
        const float* data = outputs[0].GetTensorData<float>();
        if (count == 0)
            return std::unexpected(QStringLiteral("The embedding model returned nothing"));
        return std::vector<float>(data, data + count);
    } catch (const Ort::Exception& e) {
        return std::unexpected(QStringLiteral("Speaker embedding failed: ") + QString::fromUtf8(e.what()));
    }
}
