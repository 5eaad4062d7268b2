#pragma once
// The newest stretch of mono float audio at a fixed rate, guarded by its own lock. Writes at
// another rate are resampled (linear interpolation, continuous across writes; a higher rate is
// low-pass filtered first so nothing above the new band folds back into it); once full, the
// oldest samples are overwritten. `totalWritten` counts every sample ever stored, so a reader
// can place what `readLast` returns on the recording's time line.

#include <mutex>
#include <vector>

class AudioRingBuffer {
public:
    AudioRingBuffer(double durationSeconds, double sampleRate);

    size_t capacity() const { return m_data.size(); }
    double sampleRate() const { return m_rate; }
    /// Appends `count` samples recorded at `sourceRate` Hz.
    void write(const float* samples, size_t count, double sourceRate);
    /// The newest `count` samples, oldest first (fewer when less was written).
    std::vector<float> readLast(size_t count) const;
    /// As readLast, also giving `totalWritten` as it was at that read.
    std::vector<float> readLast(size_t count, unsigned long long& totalAtRead) const;
    /// Samples stored since creation (at the buffer's rate), overwritten ones included.
    unsigned long long totalWritten() const;
    /// Samples that `readLast` can return: min(capacity, totalWritten).
    size_t availableSamples() const;
    double availableDuration() const;
    /// Empties the buffer: it then behaves as a new one (the resampler starts afresh too).
    void clear();

    /// Interleaved float frames of `channels` mixed to mono: the first two channels averaged
    /// ((L + R) * 0.5, further channels ignored), or the samples as they are for one channel.
    /// `floats` is the number of floats in `interleaved`; a partial last frame is dropped.
    static std::vector<float> mixToMono(const float* interleaved, size_t floats, int channels);

private:
    void append(float sample);
    /// Low-pass filters a block recorded at `sourceRate` for downsampling (state kept across blocks).
    const std::vector<float>& antiAlias(const float* samples, size_t count, double sourceRate);

    mutable std::mutex m_mutex;
    std::vector<float> m_data;
    double m_rate;
    size_t m_next = 0;
    unsigned long long m_written = 0;
    double m_phase = 0;   // next output position in source samples, relative to the current block
    float m_last = 0;     // last source sample of the previous block
    bool m_haveLast = false;
    double m_filterRate = 0;
    std::vector<float> m_taps;
    std::vector<float> m_history;   // the last taps-1 source samples
    std::vector<float> m_extended;  // history followed by the block
    std::vector<float> m_filtered;
};
