#pragma once
// whisper.cpp behind a small interface of our own. Only WhisperRuntime.cpp includes whisper.h
// (never beside llama.h): the runtime lives in libquorvel-whisper.so with its own ggml.

#include <QString>
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include "Dictation/SpeechWindows.h"
#include "Dictation/TimedSegment.h"

class WhisperRuntime {
public:
    struct Options {
        int threads = 0;                 ///< 0: what the machine has, at most 8
        bool timestamps = true;
        bool wordTimestamps = false;
        float temperature = 0.0f;
        float temperatureIncrement = 0.2f; ///< up to 1.0: at most five fallbacks
        float compressionRatioThreshold = 2.4f;
        float logProbThreshold = -1.0f;
        float noSpeechThreshold = 0.6f;
        int sampleLength = 224;          ///< tokens per window
        bool suppressBlank = false;
        QString language;                ///< empty: detect
        bool suppressEndOfText = false;  ///< random test models: force tokens out of the decoder
        int audioContext = 0;            ///< encoder positions of the 30 s window (0: all 1500)
    };
    struct Result {
        QString text;
        QList<TimedSegment> segments;
        double runtimeMs = 0; ///< wall time of whisper.cpp's own recognition call (whisper_full)
    };
    /// Seconds of audio processed so far; return false to stop.
    using Progress = std::function<bool(double seconds)>;

    ~WhisperRuntime();
    WhisperRuntime(const WhisperRuntime&) = delete;
    WhisperRuntime& operator=(const WhisperRuntime&) = delete;

    /// Loads a whisper.cpp ggml model file. The error text is the runtime's.
    static std::expected<std::shared_ptr<WhisperRuntime>, QString> load(const QString& modelPath);

    /// Recognises 16 kHz mono samples in one call of the runtime, which hears them in windows
    /// of its own. Thread-safe: each call has a decoder state of its own, made ahead (at load,
    /// then after each call, off the caller's path), so a recognition does not wait for its
    /// state to be set up.
    std::expected<Result, QString> transcribe(const std::vector<float>& samples, const Options& options,
                                              const Progress& progress = {}) const;

    /// The longest window a long recording is heard in: the model's own window of 30 s.
    static constexpr double maxWindowSeconds = 30.0;
    /// The windows `transcribe(read, ...)` hears these samples in, one after the other (one when
    /// they fit in a window): cut in pauses, covering the samples exactly.
    static std::vector<SpeechWindows::Window> windows(const std::vector<float>& samples);
    /// A long recording, read as it is heard: each window (`windows`) recognised on its own, one
    /// after the other on the same decoder state, its segments' and words' times counted from the
    /// start of the recording. At most two windows' samples and one window's spectrogram are
    /// held at a time, so the memory and the cost of a minute do not grow with the length.
    std::expected<Result, QString> transcribe(const SpeechWindows::Reader& read, const Options& options,
                                              const Progress& progress = {}) const;

    static int defaultThreads();

private:
    WhisperRuntime() = default;
    struct Context;
    std::shared_ptr<Context> m_context;
};
