#include "Meetings/DiarizationAudio.h"

#include "Platform/AudioDecoder.h"

#include <cmath>

namespace DiarizationAudio {

std::vector<float> linearResample(const std::vector<float>& samples, double sourceRate, double targetRate)
{
    if (samples.empty() || sourceRate <= 0 || targetRate <= 0)
        return {};
    const double ratio = sourceRate / targetRate;
    const auto count = size_t(double(samples.size()) / ratio);
    std::vector<float> out(count);
    const size_t last = samples.size() - 1;
    for (size_t i = 0; i < count; ++i) {
        const double e = ratio * double(i);
        const auto i0 = std::min(size_t(e), last);
        const size_t i1 = std::min(i0 + 1, last);
        const auto f = float(e - double(i0));
        out[i] = (1 - f) * samples[i0] + samples[i1] * f;
    }
    return out;
}

Normalization normalize(std::vector<float>& samples)
{
    Normalization result;
    if (samples.empty())
        return result;
    float peak = 0;
    for (const float s : samples)
        peak = std::max(peak, std::fabs(s)); // a NaN never wins the comparison
    result.peak = peak;
    if (!(peak > 0.001f))
        return result;
    const float gain = kTargetPeak / peak;
    result.gain = gain;
    if (gain > 0.8f && gain < 1.2f) {
        result.outcome = Normalization::Outcome::levelsGood;
        return result;
    }
    for (float& s : samples)
        s *= gain;
    result.outcome = Normalization::Outcome::scaled;
    return result;
}

std::expected<std::vector<float>, QString> loadFirstChannel(const QString& path)
{
    auto decoded = AudioDecoder::decode(path, kSampleRate, 0);
    if (!decoded)
        return std::unexpected(decoded.error());
    const size_t frames = decoded->frames();
    if (frames == 0)
        return std::unexpected(QStringLiteral("No audio data"));
    const auto channels = size_t(decoded->channels);
    std::vector<float> first(frames);
    for (size_t i = 0; i < frames; ++i)
        first[i] = decoded->samples[channels * i];
    return first;
}
}
