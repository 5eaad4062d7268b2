#include "Platform/AudioRingBuffer.h"

#include "Platform/AudioFile.h"

#include <cmath>

AudioRingBuffer::AudioRingBuffer(double seconds, double sampleRate)
    : m_samples(size_t(std::max(0.0, std::floor(seconds * sampleRate))), 0.0f)
    , m_rate(sampleRate)
{
}

void AudioRingBuffer::write(const float* samples, size_t count, double sourceRate)
{
    if (count == 0 || m_samples.empty())
        return;
    std::vector<float> input(samples, samples + count);
    if (std::fabs(sourceRate - m_rate) >= 1.0)
        input = AudioFile::resample(input, sourceRate, m_rate);
    std::lock_guard lock(m_mutex);
    for (const float s : input) {
        m_samples[m_next] = s;
        m_next = (m_next + 1) % m_samples.size();
    }
    m_written += input.size();
}

std::vector<float> AudioRingBuffer::readLast(int count) const
{
    std::lock_guard lock(m_mutex);
    const size_t n = std::min({size_t(std::max(count, 0)), m_samples.size(), m_written});
    std::vector<float> out(n);
    const size_t start = (m_next + m_samples.size() - n) % std::max<size_t>(m_samples.size(), 1);
    for (size_t i = 0; i < n; ++i)
        out[i] = m_samples[(start + i) % m_samples.size()];
    return out;
}
