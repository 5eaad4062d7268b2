#pragma once
// What the computer plays, captured from the default sound output's monitor (PulseAudio or
// PipeWire's pulse server) as float32, 48 kHz, stereo, in blocks on a capture thread, and the
// stream output that mixes each block to mono, measures it and writes it into the live ring
// buffer. The monitor includes this app's own sound: blocks taken while our read-aloud plays are
// dropped.

#include "Platform/AudioInput.h"
#include "Platform/AudioRingBuffer.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>

class SystemAudioCapture {
public:
    /// noAccess: the sound server refused or the monitor did not open; noMonitor: there is no
    /// output whose sound could be captured.
    enum class Failure { noAccess, noMonitor };
    using FrameHandler = AudioInput::FrameHandler;
    static constexpr double captureSampleRate = 48000;
    static constexpr int captureChannels = 2;

    using Started = std::function<void(std::expected<void, Failure>)>;

    virtual ~SystemAudioCapture() = default;
    /// Starts delivering interleaved frames. `started` runs on the caller's thread once the
    /// stream records or could not be opened: at once, or later (the monitor asks the sound
    /// server away from the caller's thread). It never runs after `stop`.
    virtual void start(FrameHandler handler, Started started) = 0;
    virtual void stop() = 0;

    /// The default output's monitor ("@DEFAULT_MONITOR@" unless `source` names another).
    static std::unique_ptr<SystemAudioCapture> monitor(const QString& source = QString());
};

class LiveSubtitleStreamOutput {
public:
    using LevelHandler = std::function<void(float)>;
    /// `ownPlayback` true while the app's own read-aloud plays (read on the capture thread).
    LiveSubtitleStreamOutput(AudioRingBuffer& ringBuffer, double captureSampleRate, LevelHandler onLevel,
                             const std::atomic<bool>* ownPlayback = nullptr);

    /// One block of `frames` interleaved frames of `channels` float samples.
    void handleFrames(const float* interleaved, size_t frames, int channels);

    long long audioCallbackCount() const { return m_audioCallbacks; }
    long long droppedWhileOwnPlayback() const { return m_dropped; }

private:
    void report(double elapsed);

    AudioRingBuffer& m_ring;
    double m_rate;
    LevelHandler m_onLevel;
    const std::atomic<bool>* m_ownPlayback;
    long long m_levelCounter = 0;
    long long m_audioCallbacks = 0;
    long long m_samples = 0;
    long long m_bytes = 0;
    long long m_empty = 0;
    long long m_dropped = 0;
    float m_maxRms = 0;
    bool m_first = false;
    std::chrono::steady_clock::time_point m_lastLog;
};
