#pragma once
// A fixed-length store of the newest mono samples at one rate: writes from a capture thread
// append (resampled to the store's rate when the source's differs by 1 Hz or more) and wrap
// around when full; readers take the newest samples in time order. Thread-safe.

#include <mutex>
#include <vector>

class AudioRingBuffer {
public:
    /// Capacity = whole part of `seconds` x `sampleRate` samples.
    AudioRingBuffer(double seconds, double sampleRate);

    int capacity() const { return int(m_samples.size()); }
    double sampleRate() const { return m_rate; }

    void write(const float* samples, size_t count, double sourceRate);
    /// The newest `count` samples, oldest first; clamped to the capacity and to what was written.
    std::vector<float> readLast(int count) const;

private:
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
    double m_rate;
    size_t m_next = 0;
    size_t m_written = 0;
};
