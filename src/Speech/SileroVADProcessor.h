#pragma once
// Finds the speech in a recording with the Silero voice-activity model on ONNX Runtime: 16 kHz
// mono audio in frames of 512 new samples with the previous 64 in front, the model's state
// carried from frame to frame. Speech starts where the probability reaches the threshold and
// ends after enough frames below the lower threshold; regions that are too short are dropped,
// the rest padded on both sides and joined when the padding meets.
//
// The model ("silero_vad.onnx") is kept in `modelPath()`; a missing file is named in the error.

#include <QList>
#include <QString>
#include <expected>
#include <memory>
#include <vector>

class SileroVADProcessor {
public:
    struct Settings {
        float threshold = 0.5f;
        float negativeThreshold = 0.35f;
        double minSpeechSeconds = 0.25;
        double minSilenceSeconds = 0.1;
        double speechPadSeconds = 0.03;
    };
    struct Region {
        double start = 0;
        double end = 0;
        bool operator==(const Region&) const = default;
    };

    explicit SileroVADProcessor(QString modelPath = QString());
    SileroVADProcessor(QString modelPath, Settings settings);
    ~SileroVADProcessor();
    static SileroVADProcessor& shared();
    static QString defaultModelPath();
    QString modelPath() const { return m_modelPath; }

    /// Opens the model when it is not open yet.
    std::expected<void, QString> loadModel();
    /// Speech probability of every 512-sample frame (32 ms).
    std::expected<std::vector<float>, QString> frameProbabilities(const std::vector<float>& samples);
    /// The speech regions of a whole recording (mono 16 kHz), in time order.
    std::expected<QList<Region>, QString> segmentAudio(const std::vector<float>& samples);
    /// Regions from frame probabilities, as segmentAudio makes them.
    static QList<Region> regionsFrom(const std::vector<float>& probabilities, size_t sampleCount, const Settings& settings);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_modelPath;
    Settings m_settings;
};
