#include "Platform/AudioRingBuffer.h"

#include <algorithm>
#include <cmath>

AudioRingBuffer::AudioRingBuffer(double durationSeconds, double sampleRate)
    : m_data(size_t(std::max(0.0, durationSeconds * sampleRate)), 0.0f), m_rate(sampleRate)
{
}

void AudioRingBuffer::append(float sample)
{
    if (m_data.empty())
        return;
    m_data[m_next] = sample;
    m_next = (m_next + 1) % m_data.size();
    ++m_written;
}

const std::vector<float>& AudioRingBuffer::antiAlias(const float* samples, size_t count, double sourceRate)
{
    constexpr int kTaps = 63;
    if (m_filterRate != sourceRate) {
        // Windowed sinc (Blackman) with its cut-off at 90 % of the new Nyquist frequency.
        m_filterRate = sourceRate;
        const double cutoff = 0.45 * m_rate / sourceRate; // cycles per source sample
        const double middle = (kTaps - 1) / 2.0;
        m_taps.assign(kTaps, 0.0f);
        double sum = 0;
        for (int n = 0; n < kTaps; ++n) {
            const double x = n - middle;
            const double sinc = x == 0 ? 2 * cutoff : std::sin(2 * M_PI * cutoff * x) / (M_PI * x);
            const double window = 0.42 - 0.5 * std::cos(2 * M_PI * n / (kTaps - 1)) + 0.08 * std::cos(4 * M_PI * n / (kTaps - 1));
            m_taps[size_t(n)] = float(sinc * window);
            sum += sinc * window;
        }
        for (float& t : m_taps)
            t = float(t / sum);
        m_history.assign(kTaps - 1, 0.0f);
    }
    m_extended.assign(m_history.begin(), m_history.end());
    m_extended.insert(m_extended.end(), samples, samples + count);
    m_filtered.resize(count);
    for (size_t i = 0; i < count; ++i) {
        float y = 0;
        for (size_t k = 0; k < m_taps.size(); ++k)
            y += m_taps[k] * m_extended[i + k];
        m_filtered[i] = y;
    }
    m_history.assign(m_extended.end() - std::ptrdiff_t(m_history.size()), m_extended.end());
    return m_filtered;
}

void AudioRingBuffer::write(const float* samples, size_t count, double sourceRate)
{
    if (count == 0)
        return;
    std::lock_guard lock(m_mutex);
    if (std::abs(sourceRate - m_rate) < 1.0 || !(sourceRate > 0)) {
        for (size_t i = 0; i < count; ++i)
            append(samples[i]);
        return;
    }
    const double step = sourceRate / m_rate;
    if (sourceRate > m_rate)
        samples = antiAlias(samples, count, sourceRate).data();
    if (!m_haveLast) {
        m_last = samples[0];
        m_haveLast = true;
    }
    double pos = m_phase;
    const double lastIndex = double(count - 1);
    while (pos <= lastIndex) {
        const double whole = std::floor(pos);
        const double frac = pos - whole;
        const long i = long(whole);
        const float a = i < 0 ? m_last : samples[i];
        const float b = (i + 1 <= long(count - 1)) ? samples[i + 1] : a;
        append(float(a + (b - a) * frac));
        pos += step;
    }
    m_phase = pos - double(count);
    m_last = samples[count - 1];
}

std::vector<float> AudioRingBuffer::readLast(size_t count) const
{
    unsigned long long total = 0;
    return readLast(count, total);
}

std::vector<float> AudioRingBuffer::readLast(size_t count, unsigned long long& totalAtRead) const
{
    std::lock_guard lock(m_mutex);
    totalAtRead = m_written;
    const size_t available = size_t(std::min<unsigned long long>(m_written, m_data.size()));
    count = std::min(count, available);
    std::vector<float> out(count);
    const size_t start = (m_next + m_data.size() - count) % std::max<size_t>(m_data.size(), 1);
    for (size_t i = 0; i < count; ++i)
        out[i] = m_data[(start + i) % m_data.size()];
    return out;
}

unsigned long long AudioRingBuffer::totalWritten() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

size_t AudioRingBuffer::availableSamples() const
{
    std::lock_guard lock(m_mutex);
    return size_t(std::min<unsigned long long>(m_written, m_data.size()));
}

double AudioRingBuffer::availableDuration() const
{
    return m_rate > 0 ? double(availableSamples()) / m_rate : 0.0;
}

void AudioRingBuffer::clear()
{
    std::lock_guard lock(m_mutex);
    std::fill(m_data.begin(), m_data.end(), 0.0f);
    m_next = 0;
    m_written = 0;
    m_phase = 0;
    m_last = 0;
    m_haveLast = false;
    std::fill(m_history.begin(), m_history.end(), 0.0f);
}

std::vector<float> AudioRingBuffer::mixToMono(const float* interleaved, size_t floats, int channels)
{
    if (channels < 2)
        return std::vector<float>(interleaved, interleaved + floats);
    const size_t frames = floats / size_t(channels);
    std::vector<float> mono(frames);
    for (size_t i = 0; i < frames; ++i)
        mono[i] = (interleaved[i * size_t(channels)] + interleaved[i * size_t(channels) + 1]) * 0.5f;
    return mono;
}
