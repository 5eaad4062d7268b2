#pragma once
// The one voice-activity detector: the Silero model on ONNX Runtime with our own segmenter.
// Live subtitles ask it for the speech probability of each chunk (`process`, which also follows
// speech starts and ends across chunks); meeting processing splits whole recordings into speech
// spans (`segmentAudio`). Input is always 16 kHz mono float.
//
// `process` and `segmentAudio` are thread-safe and blocking, so callers run them off the main
// thread; `changed` may be emitted from that thread.

#include "Speech/VoiceActivitySegmenter.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/// A model that gives one speech probability per 512-sample window, with the recurrent state
/// it carries from window to window.
class VoiceActivityModel {
public:
    struct State {
        std::vector<float> recurrent = std::vector<float>(2 * 1 * 128, 0.0f);
        std::vector<float> context = std::vector<float>(64, 0.0f);
        std::vector<float> pending; ///< samples short of a whole window, kept for the next call
    };
    virtual ~VoiceActivityModel() = default;
    /// The probability of one window of 512 samples.
    virtual std::expected<float, QString> window(const float* samples, State& state) = 0;
};

/// Thresholds and durations of the detector (seconds).
struct SileroVADConfig {
    float speechThreshold = 0.5f;
    float silenceThreshold = 0.35f;
    double minSpeechDuration = 0.1;
    double silenceTimeout = 0.5;
    double maxSegmentDuration = 30.0;
    double speechPadding = 0.1;
};

class SileroVADProcessor : public QObject {
    Q_OBJECT
public:
    using Config = SileroVADConfig;

    struct State {
        enum class Kind { maybeSpeech, speech, maybeSilence, silence };
        Kind kind = Kind::silence;
        double start = 0;         ///< speech start (maybeSpeech, speech, maybeSilence)
        double silenceStart = 0;  ///< maybeSilence
        bool operator==(const State&) const = default;
        QString name() const;
    };

    struct VADResult {
        bool isSpeech = false;
        float probability = 0;
        QString state;
        std::optional<double> segmentStartTime;
    };

    enum class Error { processingFailed, speechToolkitNotAvailable, modelNotLoaded };
    static QString description(Error error, const QString& detail = QString());

    using ModelLoader = std::function<std::expected<std::unique_ptr<VoiceActivityModel>, QString>()>;

    /// An unset loader reads the Silero ONNX model that setup fetched.
    explicit SileroVADProcessor(Config config = {}, ModelLoader loader = {}, QObject* parent = nullptr);
    ~SileroVADProcessor() override;
    static SileroVADProcessor& shared();

    /// Loads the model once; later calls only log. The failure's text is kept in `error`.
    std::expected<void, QString> loadModel();
    /// One live chunk at `timestamp` (seconds on the caller's clock).
    VADResult process(const std::vector<float>& samples, double timestamp);
    /// The speech spans (seconds) of a whole recording; loads the model first when needed.
    std::expected<QList<QPair<double, double>>, Error> segmentAudio(const std::vector<float>& samples);
    /// The same of a recording read in order (`read` gives up to `count` next samples, fewer
    /// only at its end), a block at a time: a long recording is never held whole.
    std::expected<QList<QPair<double, double>>, Error> segmentStream(const std::function<size_t(float* out, size_t count)>& read);
    /// Per-window probabilities of a whole recording from a fresh state (for tools and tests).
    std::expected<std::vector<float>, Error> windowProbabilities(const std::vector<float>& samples);

    bool isLoaded() const { return m_isLoaded; }
    bool isProcessing() const { return m_isProcessing; }
    float currentProbability() const { return m_currentProbability; }
    std::optional<QString> error() const;
    State state() const;
    const Config& config() const { return m_config; }
    /// Told of each finished live segment (start, end).
    void setOnSpeechSegment(std::function<void(double, double)> handler);

    /// The bundled Silero model file.
    static QString defaultModelPath();
    /// A loader of the Silero ONNX model at `path` (another copy than the bundled one).
    static ModelLoader loaderFor(const QString& path);

signals:
    void changed();

private:
    VoiceActivitySettings liveSettings() const;
    VoiceActivitySettings recordingSettings() const;
    /// The speech spans of a whole recording's window probabilities.
    QList<QPair<double, double>> spans(const std::vector<float>& probabilities, size_t sampleCount) const;
    void freshStream();

    Config m_config;
    ModelLoader m_loader;
    mutable std::mutex m_mutex;
    std::unique_ptr<VoiceActivityModel> m_model;
    std::unique_ptr<VoiceActivityStream> m_stream;
    State m_state;
    std::optional<QString> m_error;
    std::function<void(double, double)> m_onSpeechSegment;
    std::atomic<bool> m_isLoaded{false};
    std::atomic<bool> m_isProcessing{false};
    std::atomic<float> m_currentProbability{0};
};
