#include "Meetings/MeetingAudioPath.h"

#include <algorithm>
#include <cmath>

void AudioSampleQueue::enqueue(const std::vector<std::vector<float>>& arrays, int channelCount)
{
    const size_t k = std::min({m_buffers.size(), size_t(std::max(channelCount, 0)), arrays.size()});
    for (size_t c = 0; c < k; ++c) {
        auto& channel = m_buffers[c];
        channel.insert(channel.end(), arrays[c].begin(), arrays[c].end());
        if (channel.size() > kMaxBufferSize)
            channel.erase(channel.begin(), channel.begin() + std::ptrdiff_t(channel.size() - kMaxBufferSize));
    }
}

std::vector<std::vector<float>> AudioSampleQueue::dequeue(size_t frames, int channelCount)
{
    const size_t k = std::min(m_buffers.size(), size_t(std::max(channelCount, 0)));
    std::vector<std::vector<float>> out(k);
    for (size_t c = 0; c < k; ++c) {
        auto& channel = m_buffers[c];
        const size_t m = std::min(channel.size(), frames);
        if (m == 0)
            continue;
        out[c].assign(channel.begin(), channel.begin() + std::ptrdiff_t(m));
        channel.erase(channel.begin(), channel.begin() + std::ptrdiff_t(m));
    }
    return out;
}

void AudioSampleQueue::clear()
{
    m_buffers = std::vector<std::vector<float>>(2);
}

MeetingStreamOutput::MeetingStreamOutput(LevelCallback level, SampleCallback samples)
    : m_level(std::move(level)), m_samples(std::move(samples))
{
}

void MeetingStreamOutput::handleBlock(const float* interleaved, size_t count, int channels) const
{
    if (channels <= 0 || count == 0 || !interleaved)
        return;
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(interleaved[i]) * interleaved[i];
    const float rms = float(std::sqrt(sum / double(count)));
    if (m_level)
        m_level(std::min(rms * 5.0f, 1.0f));

    std::vector<std::vector<float>> arrays(static_cast<size_t>(channels));
    const size_t frames = count / size_t(channels);
    if (channels == 1) {
        arrays[0].assign(interleaved, interleaved + count);
    } else {
        arrays[0].reserve(frames);
        arrays[1].reserve(frames);
        // Whole frames only: a trailing partial frame is dropped.
        for (size_t i = 0; i + size_t(channels) <= count; i += size_t(channels)) {
            arrays[0].push_back(interleaved[i]);
            arrays[1].push_back(interleaved[i + 1]);
        }
    }
    if (m_samples)
        m_samples(arrays, std::min(channels, 2));
}

namespace MeetingMix {

float microphoneLevel(const float* plane, size_t frames)
{
    if (frames == 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < frames; ++i)
        sum += double(plane[i]) * plane[i];
    return std::min(float(std::sqrt(sum / double(frames))) * 10.0f, 1.0f);
}

void mixInto(std::vector<std::vector<float>>& microphone, const std::vector<std::vector<float>>& system, float gain)
{
    const size_t channels = std::min(microphone.size(), system.size());
    for (size_t c = 0; c < channels; ++c) {
        auto& mic = microphone[c];
        const size_t m = std::min(system[c].size(), mic.size());
        for (size_t i = 0; i < m; ++i)
            mic[i] = std::clamp(mic[i] + gain * system[c][i], -1.0f, 1.0f);
    }
}

std::vector<float> monoMix(const std::vector<std::vector<float>>& planes)
{
    if (planes.empty())
        return {};
    if (planes.size() < 2)
        return planes[0];
    std::vector<float> out(planes[0].size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (planes[0][i] + (i < planes[1].size() ? planes[1][i] : 0.0f)) * 0.5f;
    return out;
}

}
