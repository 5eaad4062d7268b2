#pragma once
// The two models behind speaker diarization: a segmentation model that says, frame by frame,
// which of a few local speakers talk in a window of audio, and an embedding model that turns a
// stretch of one voice into a fixed-length vector. The ONNX Runtime form reads a powerset
// segmentation export (16 kHz waveform [1, 1, samples] -> [1, frames, 7] logits: nobody, three
// single speakers, three pairs; any other class count is read as one sigmoid per speaker) and a
// speaker-embedding export that takes 80-bin log-mel filterbank frames [1, T, bins] and returns
// [1, width]; the bin count, the width and the input and output names come from the models.

#include <QString>
#include <expected>
#include <memory>
#include <vector>

struct SegmentationFrames {
    int frames = 0;
    int speakers = 0;
    double frameStep = 0;            ///< seconds from one frame to the next
    std::vector<float> activity;     ///< frames × speakers, 1 where that speaker talks
    std::vector<float> confidence;   ///< per frame, the probability of the decoded class
    bool active(int frame, int speaker) const { return activity[size_t(frame) * size_t(speakers) + size_t(speaker)] > 0.5f; }
};

class SpeakerModels {
public:
    virtual ~SpeakerModels() = default;
    /// The samples (16 kHz) one segmentation call covers.
    virtual int windowSamples() const = 0;
    virtual int embeddingSize() const = 0;
    /// At most `windowSamples()` samples; shorter windows are padded with silence by the caller.
    virtual std::expected<SegmentationFrames, QString> segment(const std::vector<float>& window) = 0;
    virtual std::expected<std::vector<float>, QString> embed(const std::vector<float>& samples) = 0;
};

/// Kaldi-style log-mel filterbank of 16 kHz audio: 25 ms frames every 10 ms, pre-emphasis
/// 0.97, Povey window, 512-point FFT, `bins` mel bins from 20 Hz to 8 kHz, then the mean of
/// every bin over the frames subtracted. Samples are read on the 16-bit scale. Frames × bins.
std::vector<float> logMelFilterbank(const std::vector<float>& samples, int bins, int* frameCount);

class OnnxSpeakerModels : public SpeakerModels {
public:
    static constexpr const char* segmentationFile = "segmentation.onnx";
    static constexpr const char* embeddingFile = "embedding.onnx";
    /// Opens both models of `folder`; a missing file is named in the error.
    static std::expected<std::unique_ptr<OnnxSpeakerModels>, QString> load(const QString& folder);
    ~OnnxSpeakerModels() override;

    int windowSamples() const override;
    int embeddingSize() const override;
    std::expected<SegmentationFrames, QString> segment(const std::vector<float>& window) override;
    std::expected<std::vector<float>, QString> embed(const std::vector<float>& samples) override;

private:
    OnnxSpeakerModels();
    struct Impl;
    std::unique_ptr<Impl> d;
};
