#include "Meetings/DiarizationAudio.h"

#include "Platform/AudioDecoder.h"
#include "Platform/AudioFile.h"

#include <cmath>

namespace DiarizationAudio {

std::vector<float> linearResample(const std::vector<float>& samples, double sourceRate, double targetRate)
{
    if (samples.empty() || sourceRate <= 0 || targetRate <= 0)
        return {};
    return AudioFile::resample(samples, sourceRate, targetRate);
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
    if (channels == 1)
        return std::move(decoded->samples); // a mono recording is its first channel: no copy
    std::vector<float> first(frames);
    for (size_t i = 0; i < frames; ++i)
        first[i] = decoded->samples[channels * i];
    return first;
}
}
