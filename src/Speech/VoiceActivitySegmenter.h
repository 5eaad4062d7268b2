#pragma once
// Speech spans from per-window speech probabilities of 16 kHz audio (one probability for every
// 512 samples, 32 ms). Two uses: a whole recording split into padded speech spans, and a stream
// fed window by window that reports where speech starts and ends.
//
// Speech starts at a window at or above `threshold` and ends after `minSilence` of windows below
// the speech-off threshold. A span longer than `maxSpeech` is cut at the longest silence of at
// least `minSilenceAtMaxSpeech` inside it (or at the last silence, or where it stands), and spans
// no longer than `minSpeech` are dropped. Padding widens each span, halving gaps narrower than
// twice the padding.

#include <optional>
#include <vector>

struct VoiceActivitySettings {
    float threshold = 0.5f;
    std::optional<float> negativeThreshold; ///< none: threshold − negativeOffset
    double minSpeech = 0.1;
    double minSilence = 0.5;
    double maxSpeech = 30.0;
    double padding = 0.1;
    float negativeOffset = 0.15f;
    double minSilenceAtMaxSpeech = 0.098;
    bool useLongestSilenceAtMaxSpeech = true;

    float offThreshold() const;
};

struct SpeechSpan {
    double start = 0;
    double end = 0;
    bool operator==(const SpeechSpan&) const = default;
};

namespace VoiceActivity {
constexpr int sampleRate = 16000;
constexpr int windowSamples = 512;
constexpr double windowSeconds = double(windowSamples) / sampleRate;

/// The speech spans of a whole recording of `totalSeconds` whose windows have `probabilities`.
std::vector<SpeechSpan> segment(const std::vector<float>& probabilities, const VoiceActivitySettings& settings,
                                double totalSeconds);
}

/// The streaming form: windows fed one at a time; times count from the first window fed.
class VoiceActivityStream {
public:
    enum class EventKind { speechStart, speechEnd };
    struct Event {
        EventKind kind;
        double time = 0; ///< seconds, rounded to milliseconds
    };

    explicit VoiceActivityStream(VoiceActivitySettings settings = {}) : m_settings(settings) {}
    /// Feeds the next window's probability; returns the event it causes, if any.
    std::optional<Event> feed(float probability);
    bool inSpeech() const { return m_triggered; }
    double position() const { return double(m_windows) * VoiceActivity::windowSeconds; }

private:
    VoiceActivitySettings m_settings;
    long long m_windows = 0;
    bool m_triggered = false;
    double m_start = 0;
    std::optional<double> m_tempEnd;
};
