#pragma once
// The audio maths of a meeting capture. System audio (the sink monitor) arrives in interleaved
// blocks on its capture thread: `MeetingStreamOutput` meters each block and splits it into at
// most two channels for `AudioSampleQueue`, which holds up to 2 s per channel until the
// microphone thread takes it out and mixes it in at 0.7 gain, clipped to [-1, 1].
// None of these lock: the recorder holds its system-audio lock around every queue call.

#include <functional>
#include <vector>

class AudioSampleQueue {
public:
    static constexpr size_t kMaxBufferSize = 96000;

    /// Appends channel c of `arrays` to channel c, for c below min(2, channelCount); keeps the
    /// newest 96000 samples per channel.
    void enqueue(const std::vector<std::vector<float>>& arrays, int channelCount);
    /// Takes up to `frames` samples from the front of each of the first min(2, channelCount)
    /// channels; channels may return fewer (or none).
    std::vector<std::vector<float>> dequeue(size_t frames, int channelCount);
    void clear();
    const std::vector<std::vector<float>>& buffers() const { return m_buffers; }

private:
    std::vector<std::vector<float>> m_buffers = std::vector<std::vector<float>>(2);
};

class MeetingStreamOutput {
public:
    using LevelCallback = std::function<void(float level)>;
    using SampleCallback = std::function<void(const std::vector<std::vector<float>>& arrays, int channelCount)>;

    MeetingStreamOutput(LevelCallback level, SampleCallback samples);
    /// One block of `sampleCount` interleaved samples with `channels` per frame. Reports the
    /// level min(rms * 5, 1) over all samples, then the first two channels.
    void handleBlock(const float* interleaved, size_t sampleCount, int channels) const;

private:
    LevelCallback m_level;
    SampleCallback m_samples;
};

namespace MeetingMix {
inline constexpr float kSystemGain = 0.7f;
/// min(rms * 10, 1) of the first `frames` samples of a plane.
float microphoneLevel(const float* plane, size_t frames);
/// Adds `gain` times system channel c into microphone plane c (for c below the smaller channel
/// count, over the first min(system length, frames) frames) and clips the touched samples.
void mixInto(std::vector<std::vector<float>>& microphone, const std::vector<std::vector<float>>& system, float gain = kSystemGain);
/// (left + right) / 2 for two or more planes, else a copy of the first.
std::vector<float> monoMix(const std::vector<std::vector<float>>& planes);
}
