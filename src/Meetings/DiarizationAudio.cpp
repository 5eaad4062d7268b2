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

namespace {
float peakOf(const float* samples, size_t count, float peak)
{
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i])); // a NaN never wins the comparison
    return peak;
}
}

Normalization normalization(float peak)
{
    Normalization result;
    result.peak = peak;
    if (!(peak > 0.001f))
        return result;
    const float gain = kTargetPeak / peak;
    result.gain = gain;
    result.outcome = gain > 0.8f && gain < 1.2f ? Normalization::Outcome::levelsGood : Normalization::Outcome::scaled;
    return result;
}

Normalization normalize(std::vector<float>& samples)
{
    if (samples.empty())
        return {};
    const Normalization result = normalization(peakOf(samples.data(), samples.size(), 0));
    if (result.outcome == Normalization::Outcome::scaled)
        for (float& s : samples)
            s *= result.gain;
    return result;
}

std::expected<Level, QString> measure(const QString& path)
{
    auto file = FileReader::open(path);
    if (!file)
        return std::unexpected(file.error());
    Level level;
    std::vector<float> block(size_t(kSampleRate) * 10);
    while (const size_t n = (*file)->read(block.data(), block.size())) {
        level.peak = peakOf(block.data(), n, level.peak);
        level.samples += n;
    }
    return level;
}

FileReader::~FileReader() = default;

std::expected<std::unique_ptr<FileReader>, QString> FileReader::open(const QString& path, float gain)
{
    auto stream = AudioDecoder::Stream::open(path, kSampleRate, 0);
    if (!stream)
        return std::unexpected(stream.error());
    std::unique_ptr<FileReader> file(new FileReader());
    file->m_stream = std::move(*stream);
    file->m_channels = size_t(std::max(1, file->m_stream->channels()));
    file->m_gain = gain;
    return file;
}

size_t FileReader::read(float* out, size_t count)
{
    size_t n = 0;
    if (m_channels == 1) {
        n = m_stream->read(out, count);
    } else {
        m_frames.resize(std::min<size_t>(count, size_t(kSampleRate)) * m_channels);
        const size_t frames = m_frames.size() / m_channels;
        while (n < count) {
            const size_t want = std::min(frames, count - n);
            const size_t got = m_stream->read(m_frames.data(), want);
            for (size_t i = 0; i < got; ++i)
                out[n + i] = m_frames[m_channels * i];
            n += got;
            if (got < want)
                break;
        }
    }
    if (m_gain != 1.0f)
        for (size_t i = 0; i < n; ++i)
            out[i] *= m_gain;
    return n;
}

SampleReader FileReader::reader()
{
    return [this](float* out, size_t count) { return read(out, count); };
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
